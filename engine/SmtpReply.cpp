/*
 * Assembles SMTP replies from bytes that arrive in any pieces: Feed appends to a buffer, and Next
 * cuts whole lines off its front, returning one reply per call once a line is not marked as
 * continued. Failure is sticky: after it, Feed drops bytes and Next gives nothing.
 */
#include "engine/SmtpReply.h"

#include <algorithm>

namespace kestrelon {

std::string_view SmtpReply::Code() const {
  if (lines.empty()) return {};
  // A final line "250 OK" gives "250".
  return std::string_view(lines.back()).substr(0, 3);
}

std::vector<std::string_view> SmtpReply::Texts() const {
  std::vector<std::string_view> texts;
  for (const std::string& line : lines)
    texts.push_back(std::string_view(line).substr(std::min<std::size_t>(4, line.size())));
  return texts;
}

void SmtpReplyReader::Feed(std::string_view bytes) {
  if (failed_) return;
  pending_.append(bytes);
}

std::optional<SmtpReply> SmtpReplyReader::Next() {
  std::size_t begin = 0;
  std::optional<SmtpReply> reply;
  while (!failed_ && !reply) {
    const std::size_t end = pending_.find('\n', begin);
    const std::size_t lineBytes = (end == std::string::npos ? pending_.size() : end) - begin;
    // The length is measured before a line feed arrives too, so 4097 bytes with no line end yet
    // already fail the reader.
    if (lineBytes > kMaxLineBytes) failed_ = true;
    if (failed_ || end == std::string::npos) break;
    std::string line = pending_.substr(begin, lineBytes);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    begin = end + 1;
    const bool continued = line.size() >= 4 && line[3] == '-';
    lines_.push_back(std::move(line));
    if (!continued) {
      reply = SmtpReply{std::move(lines_)};
      lines_.clear();
    } else if (lines_.size() >= kMaxLines) {
      failed_ = true;
    }
  }
  pending_.erase(0, begin);
  if (failed_) return std::nullopt;
  return reply;
}

}  // namespace kestrelon
