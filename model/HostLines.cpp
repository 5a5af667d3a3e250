/*
 * Reads and writes the one-host-a-line text of --export and --import. ParseImportLine walks a line
 * with LineReader, a cursor over it, taking the name, then an optional PORT/proto field, an
 * optional depends-on= token and a description that runs to the line's end; any refusal leaves its
 * message in ImportLine::error. FormatImportLine writes the same fields in that order, quoting a
 * name or description only where ParseImportLine would otherwise read it as something else.
 */
#include "model/HostLines.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "model/HostListRules.h"

namespace kestrelon {
namespace {

constexpr char kQuote = '"';
constexpr std::string_view kDependsOnToken = "depends-on=";
constexpr char kEscape = '\\';
constexpr const char* kControlInLineText =
    "The line contains a tab or another control character; separate the fields by spaces.";
constexpr const char* kUnclosedQuoteText = "A double quote is not closed.";
constexpr const char* kAfterQuoteText = "Only a space may follow a closing double quote.";
constexpr const char* kAfterDescriptionText =
    "Nothing may follow the closing double quote of the description.";

bool IsDigits(std::string_view text) {
  // An empty text is not digits, so "/tcp" is not a port.
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

bool IsProtocol(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Letter case is ignored: "TCP" and "Udp" both count.
  return lower == "tcp" || lower == "udp";
}

// A word in the port field's place that means to be one: a number before a
// slash, or a protocol after it.
bool LooksLikePortField(std::string_view word) {
  const auto slash = word.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view port = word.substr(0, slash);
  // A sign is skipped so that "-80/tcp" still counts as meant for a port and ReadPortField refuses
  // it with a message, instead of it becoming the description.
  if (!port.empty() && (port.front() == '-' || port.front() == '+')) port.remove_prefix(1);
  // Either half suffices, so "80/ftp" or "web/udp" is refused as a malformed port rather than
  // taken as a description.
  return IsDigits(port) || IsProtocol(word.substr(slash + 1));
}

// Spaces are the only separator; callers check AtEnd before Peek, which reads the current
// character unchecked.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  void SkipSpaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  // With no space ahead, find gives npos, the length wraps to a huge value and substr takes the
  // rest of the line.
  std::string_view PeekWord() const { return text_.substr(pos_, text_.find(' ', pos_) - pos_); }
  std::string_view Word() {
    const std::string_view word = PeekWord();
    pos_ += word.size();
    return word;
  }
  // The rest of the line without the spaces at its end.
  std::string_view Rest() {
    std::string_view rest = text_.substr(pos_);
    pos_ = text_.size();
    // A rest of nothing but spaces gives an empty text: find_last_not_of gives npos, and npos + 1
    // wraps to 0.
    return rest.substr(0, rest.find_last_not_of(' ') + 1);
  }
  // The text in the double quotes that start here, ending at a space or the
  // line's end; nothing, with why in error, when it does not.
  std::optional<std::string> Quoted(std::string& error) {
    std::string text;
    // Starts on the opening quote, which the first ++pos_ steps over.
    for (++pos_; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      // A backslash takes the next character as it is; a backslash that ends the line is kept, and
      // the quote then stays unclosed.
      if (c == kEscape && pos_ + 1 < text_.size()) {
        text += text_[++pos_];
      } else if (c == kQuote) {
        ++pos_;
        // The closing quote must end the word: "ab"c is refused, not read as ab followed by c.
        if (AtEnd() || Peek() == ' ') return text;
        error = kAfterQuoteText;
        return std::nullopt;
      } else {
        text += c;
      }
    }
    error = kUnclosedQuoteText;
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A name or a description, quoted or not; false with the error set when not.
bool ReadText(LineReader& reader, bool toLineEnd, std::string& into, std::string& error) {
  if (reader.Peek() != kQuote) {
    // Unquoted, a name is one word while a description is the rest of the line without its
    // trailing spaces.
    into = toLineEnd ? reader.Rest() : reader.Word();
    return true;
  }
  std::optional<std::string> text = reader.Quoted(error);
  if (!text) return false;
  into = std::move(*text);
  reader.SkipSpaces();
  // Only a description must end the line; error stays empty on success, so its emptiness is the
  // result.
  if (toLineEnd && !reader.AtEnd()) error = kAfterDescriptionText;
  return error.empty();
}

bool ReadPortField(std::string_view word, ImportLine& line) {
  // Called only after LooksLikePortField, so the word holds a slash; here both halves must be
  // valid.
  const auto slash = word.find('/');
  const std::string_view port = word.substr(0, slash);
  if (!IsDigits(port) || !IsProtocol(word.substr(slash + 1))) {
    line.error = "Malformed port field \"" + std::string(word) +
                 "\": give PORT/tcp or PORT/udp, or the description in double quotes.";
    return false;
  }
  // Length is checked before stoi so it never sees more than five digits: "070000" is refused on
  // length, "65535" passes.
  if (port.size() > 5 || std::stoi(std::string(port)) > 65535) {
    line.error = RangeText(0, 65535);
    return false;
  }
  // The port is kept as written, leading zeros included.
  line.port = port;
  // The protocol is already known to be tcp or udp, so its first letter decides.
  line.udp = std::tolower(static_cast<unsigned char>(word[slash + 1])) == 'u';
  return true;
}

// Escapes quotes and backslashes so Quoted reads back the same text: a"b is written as "a\"b".
std::string Quote(std::string_view text) {
  std::string quoted(1, kQuote);
  for (char c : text) {
    if (c == kQuote || c == kEscape) quoted += kEscape;
    quoted += c;
  }
  return quoted += kQuote;
}

bool NameNeedsQuotes(std::string_view name) {
  // Unquoted, an empty name would vanish, a leading # would read as a comment, a leading quote as
  // quoted text, and a space would split it.
  return name.empty() || name.front() == '#' || name.front() == kQuote ||
         name.find(' ') != std::string_view::npos;
}

bool IsDependsOnToken(std::string_view word) { return word.starts_with(kDependsOnToken); }

// Called only with a non-empty description, as front and back require.
bool DescriptionNeedsQuotes(std::string_view description, bool portFieldMayFollow) {
  const std::string_view firstWord = description.substr(0, description.find(' '));
  // End spaces would be skipped or trimmed on reading, and a first word that looks like
  // depends-on= or a port field would be read as that field.
  return description.front() == ' ' || description.back() == ' ' ||
         description.front() == kQuote || IsDependsOnToken(firstWord) ||
         (portFieldMayFollow && LooksLikePortField(firstWord));
}

}  // namespace

ImportLine ParseImportLine(std::string_view text) {
  ImportLine line;
  // The carriage return of a CRLF file goes before the control-character check, which would refuse
  // it.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  LineReader reader(text);
  reader.SkipSpaces();
  // Blank and comment lines come back with isHost false and no error.
  if (reader.AtEnd() || reader.Peek() == '#') return line;
  line.isHost = true;
  if (HasControlCharacter(text)) {
    line.error = kControlInLineText;
    return line;
  }
  if (!ReadText(reader, false, line.name, line.error)) return line;
  reader.SkipSpaces();
  // A quoted word or a depends-on token is never taken for the port field.
  if (!reader.AtEnd() && reader.Peek() != kQuote && !IsDependsOnToken(reader.PeekWord()) &&
      LooksLikePortField(reader.PeekWord())) {
    if (!ReadPortField(reader.Word(), line)) return line;
    reader.SkipSpaces();
  }
  if (!reader.AtEnd() && IsDependsOnToken(reader.PeekWord())) {
    line.dependsOn = reader.Word().substr(kDependsOnToken.size());
    // The reader moves on, but the set error stops the description from being read.
    if (line.dependsOn.empty()) line.error = "Give the host it depends on after depends-on=.";
    reader.SkipSpaces();
  }
  if (!reader.AtEnd() && line.error.empty()) ReadText(reader, true, line.description, line.error);
  return line;
}

std::string FormatImportLine(const HostRecord& host) {
  std::string line = NameNeedsQuotes(host.name) ? Quote(host.name) : host.name;
  // Only verify 1 writes a port and protocol.
  const bool hasPort = host.verify == 1;
  if (hasPort) line += ' ' + std::to_string(host.port) + (host.protocol == Udp ? "/udp" : "/tcp");
  // A reference holds no space: names lose theirs when they enter the list.
  if (!host.dependsOn.empty()) line += ' ' + std::string(kDependsOnToken) + host.dependsOn;
  if (!host.description.empty()) {
    line += ' ';
    // The parser looks for a port field only right after the name, so only then can a
    // description's first word be mistaken for one.
    const bool portFieldMayFollow = !hasPort && host.dependsOn.empty();
    line += DescriptionNeedsQuotes(host.description, portFieldMayFollow) ? Quote(host.description)
                                                                          : host.description;
  }
  return line;
}

}  // namespace kestrelon
