#include "engine/MailText.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace kestrelon {
namespace {

// An encoded word is at most 75 bytes: "=?UTF-8?B?" + 60 base64 + "?=" = 72.
constexpr std::size_t kEncodedWordBytes = 45;
// RFC 5322 2.1.1: a line should hold at most 78 characters and must hold at
// most 998, both without its CR LF.
constexpr std::size_t kFoldAt = 78;
constexpr std::size_t kMaxLine = 998;

bool IsPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

// A header can only be folded before a blank, so a longer run of other
// characters would leave a line over the limit.
bool HasUnfoldableRun(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    run = c == ' ' || c == '\t' ? 0 : run + 1;
    if (run > kMaxLine - kFoldAt) return true;
  }
  return false;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::size_t kUtf8MaxBytes = 4;

// Where a piece of at most limit bytes from begin ends, never inside a UTF-8
// sequence. A longer run of continuation bytes is no character to keep
// whole: it is cut where the limit falls.
std::size_t PieceEnd(std::string_view text, std::size_t begin, std::size_t limit) {
  const std::size_t most = std::min(text.size(), begin + limit);
  std::size_t end = most;
  while (end < text.size() && end > begin + 1 && most - end < kUtf8MaxBytes - 1 &&
         IsUtf8Continuation(text[end]))
    --end;
  return end < text.size() && IsUtf8Continuation(text[end]) ? most : end;
}

// ASCII only, every line short enough to travel as it is.
bool IsSevenBit(std::string_view text) {
  std::size_t line = 0;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    line = c == '\r' || c == '\n' ? 0 : line + 1;
    if (line > kMaxLine) return false;
  }
  return true;
}

std::string MessageId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string id = "<";
  for (int i = 0; i < 32; ++i) id += kHex[random() & 15];
  return id + "." + std::to_string(std::time(nullptr)) + "@" + MailHostName() + ">";
}

std::string JoinRecipients(const std::vector<std::string>& recipients) {
  std::string joined;
  for (const std::string& r : recipients) {
    if (!joined.empty()) joined += ", ";
    joined += WithoutLineBreaks(r);
  }
  return joined;
}

// One line of the message as lines of at most kMaxLine bytes, a leading "."
// doubled so the server does not take it for the end of the mail.
void AppendBodyLine(std::string& out, std::string_view line) {
  std::size_t begin = 0;
  do {
    const bool dot = begin < line.size() && line[begin] == '.';
    const std::size_t end = PieceEnd(line, begin, kMaxLine - (dot ? 1 : 0));
    if (begin > 0) out += "\r\n";
    if (dot) out += '.';
    out.append(line.substr(begin, end - begin));
    begin = end;
  } while (begin < line.size());
}

// CR LF, bare LF and bare CR all end a line.
std::string BodyLines(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 16 + 8);
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(message.find_first_of("\r\n", begin), message.size());
    AppendBodyLine(out, message.substr(begin, end - begin));
    if (end == message.size()) return out;
    out += "\r\n";
    begin = end + (message.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

std::string EncodeHeaderText(std::string_view text) {
  const std::string line = WithoutLineBreaks(text);
  if (IsPlainAscii(line) && !HasUnfoldableRun(line)) return line;
  std::string out;
  for (std::size_t begin = 0; begin < line.size();) {
    const std::size_t end = PieceEnd(line, begin, kEncodedWordBytes);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(line).substr(begin, end - begin)) + "?=";
    begin = end;
  }
  return out;
}

std::string FoldHeader(std::string_view header) {
  // Lines folded already (encoded words) are folded no further.
  const std::size_t fold = header.find("\r\n");
  if (fold != std::string_view::npos)
    return FoldHeader(header.substr(0, fold)) + "\r\n" + FoldHeader(header.substr(fold + 2));
  std::string out;
  // Folding before trailing blanks would leave a line of blanks only.
  std::string_view line = header.substr(0, header.find_last_not_of(" \t") + 1);
  std::size_t lead = 0;  // the blank a cut put before line
  while (lead + line.size() > kFoldAt) {
    // Before the last blank that keeps this line short, else the first
    // blank at all; blanks leading a continuation line do not count, or the
    // line before the fold would hold nothing else.
    const std::size_t text = line.find_first_not_of(" \t");
    // Blanks that leave no room for text on their line would make a line of
    // blanks only; one of them says as much to a reader.
    if (lead + text + kUtf8MaxBytes > kMaxLine) {
      line.remove_prefix(text - 1);
      continue;
    }
    std::size_t at = line.find_last_of(" \t", kFoldAt - lead);
    if (at == std::string_view::npos || at < text) at = line.find_first_of(" \t", text + 1);
    if (at == std::string_view::npos || lead + at > kMaxLine) {
      if (lead + line.size() <= kMaxLine) break;
      // No blank in reach: cut, and the continuation starts with one.
      at = PieceEnd(line, 0, kMaxLine - lead);
      out.append(line.substr(0, at)).append("\r\n ");
      lead = 1;
    } else {
      out.append(line.substr(0, at)).append("\r\n");
      lead = 0;
    }
    line.remove_prefix(at);
  }
  return out.append(line);
}

std::string MailDate(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  const long offset = local.tm_gmtoff / 60;
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                absOffset / 60, absOffset % 60);
  return text;
}

std::string MailHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string QuotedPrintable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      column = 0;
      continue;
    }
    const bool lineEnds = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
    const bool blank = c == ' ' || c == '\t';
    const bool literal = (c > 32 && c < 127 && c != '=') || (blank && !lineEnds);
    std::string piece = literal ? std::string(1, static_cast<char>(c))
                                : std::string{'=', kHex[c >> 4], kHex[c & 15]};
    if (column + piece.size() > 75) {
      out += "=\r\n";
      column = 0;
    }
    if (column == 0 && piece == ".") piece = "=2E";
    out += piece;
    column += piece.size();
  }
  return out;
}

std::string BuildMailText(std::string_view sender, const std::vector<std::string>& recipients,
                          std::string_view subject, std::string_view message, MailStyle style) {
  const bool modern = style == MailStyle::Modern;
  const char* blank = modern ? " " : "";
  std::string text;
  text += FoldHeader("To:" + std::string(blank) + JoinRecipients(recipients)) + "\r\n";
  text += FoldHeader("Subject:" + std::string(blank) + EncodeHeaderText(subject)) + "\r\n";
  text += FoldHeader("From: " + WithoutLineBreaks(sender)) + "\r\n";
  text += "Date: " + MailDate(std::time(nullptr)) + "\r\n";
  if (modern) text += "Message-ID: " + MessageId() + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  const bool plain = IsSevenBit(message);
  if (modern)
    text += std::string("Content-Transfer-Encoding: ") + (plain ? "7bit" : "quoted-printable") +
            "\r\n";
  text += "\r\n";
  if (!modern) return text + BodyLines(message) + "\r\n\r\n.\r\n";
  return text + (plain ? BodyLines(message) : QuotedPrintable(message)) + "\r\n.\r\n";
}

}  // namespace kestrelon
