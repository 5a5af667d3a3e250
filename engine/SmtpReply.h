#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// One complete reply of an SMTP server: its lines without their line ends,
// continuation lines ("250-...") first, the final line last.
struct SmtpReply {
  std::vector<std::string> lines;

  // The first three characters of the final line (fewer when it is shorter).
  std::string_view Code() const;
  // The text after the code and its separator, for each line.
  std::vector<std::string_view> Texts() const;
};

// Puts replies together from the bytes a server sends, in whatever pieces
// they come. A server that sends more than any real one would (a line or
// a reply too long) makes the reader fail rather than read on forever.
class SmtpReplyReader {
 public:
  static constexpr std::size_t kMaxLineBytes = 4096;
  static constexpr std::size_t kMaxLines = 100;

  void Feed(std::string_view bytes);
  // The next complete reply, taken out of what was fed; nothing while it is
  // incomplete or after the reader failed.
  std::optional<SmtpReply> Next();
  bool Failed() const { return failed_; }
  // Bytes fed and not yet part of a complete reply.
  bool HasPartialReply() const { return !pending_.empty() || !lines_.empty(); }

 private:
  std::string pending_;             // bytes after the last complete line
  std::vector<std::string> lines_;  // continuation lines of the reply being read
  bool failed_ = false;
};

}  // namespace kestrelon
