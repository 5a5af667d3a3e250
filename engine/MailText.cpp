#include "engine/MailText.h"

#include <algorithm>
#include <cstdio>

namespace kestrelon {
namespace {

// An encoded word is at most 75 bytes: "=?UTF-8?B?" + 60 base64 + "?=" = 72.
constexpr std::size_t kEncodedWordBytes = 45;

bool IsPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); });
}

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

// Never splits a UTF-8 sequence between two encoded words.
std::size_t ChunkEnd(std::string_view text, std::size_t begin) {
  std::size_t end = std::min(text.size(), begin + kEncodedWordBytes);
  while (end < text.size() && end > begin + 1 &&
         (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return end;
}

std::string JoinRecipients(const std::vector<std::string>& recipients) {
  std::string joined;
  for (const std::string& r : recipients) {
    if (!joined.empty()) joined += ", ";
    joined += WithoutLineBreaks(r);
  }
  return joined;
}

// CR LF, bare LF and bare CR all end a line; a line that starts with "."
// gets one more so the server does not take it for the end of the mail.
std::string BodyLines(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 16 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

}  // namespace

std::string WithoutLineBreaks(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

std::string EncodeHeaderText(std::string_view text) {
  const std::string line = WithoutLineBreaks(text);
  if (IsPlainAscii(line)) return line;
  std::string out;
  for (std::size_t begin = 0; begin < line.size();) {
    const std::size_t end = ChunkEnd(line, begin);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(line).substr(begin, end - begin)) + "?=";
    begin = end;
  }
  return out;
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

std::string BuildMailText(std::string_view sender, const std::vector<std::string>& recipients,
                          std::string_view subject, std::string_view message) {
  std::string text;
  text += "To:" + JoinRecipients(recipients) + "\r\n";
  text += "Subject:" + EncodeHeaderText(subject) + "\r\n";
  text += "From: " + WithoutLineBreaks(sender) + "\r\n";
  text += "Date: " + MailDate(std::time(nullptr)) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "\r\n";
  text += BodyLines(message);
  text += "\r\n\r\n.\r\n";
  return text;
}

}  // namespace kestrelon
