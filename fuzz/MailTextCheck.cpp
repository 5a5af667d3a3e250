// The mail text built from what users type: whatever the texts hold, the
// mail keeps its own headers, its lines and its end.
#include <array>
#include <string>
#include <vector>

#include "engine/MailText.h"
#include "engine/SmtpClient.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/Require.h"

namespace kestrelon::fuzz {
namespace {

constexpr std::size_t kMaxLineOctets = 998;  // RFC 5321 4.5.3.1.6, without CR LF

// The headers a mail of ours may carry; each at most once.
constexpr std::array<std::string_view, 8> kOwnHeaders = {
    "To", "Subject", "From", "Date", "MIME-Version", "Content-Type",
    "Content-Transfer-Encoding", "Message-ID"};

std::vector<std::string_view> CrLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = text.find("\r\n", begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

void RequireOnlyCrLf(std::string_view mail) {
  for (std::size_t i = 0; i < mail.size(); ++i) {
    if (mail[i] == '\r') Require(i + 1 < mail.size() && mail[i + 1] == '\n', "no bare CR", mail);
    if (mail[i] == '\n') Require(i > 0 && mail[i - 1] == '\r', "no bare LF", mail);
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Every header line starts one of our headers or continues the one above.
void RequireOwnHeaders(const std::vector<std::string_view>& headers) {
  std::array<int, kOwnHeaders.size()> seen{};
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string_view line = headers[i];
    if (IsBlank(line.front())) {
      Require(i > 0, "the first header is no continuation", line);
      Require(line.find_first_not_of(" \t") != std::string_view::npos,
              "no header line of blanks only", line);
      continue;
    }
    const std::string_view name = line.substr(0, line.find(':'));
    Require(name.size() < line.size(), "a header line has a name and a colon", line);
    std::size_t k = 0;
    while (k < kOwnHeaders.size() && kOwnHeaders[k] != name) ++k;
    Require(k < kOwnHeaders.size(), "no header of a user's text", line);
    Require(++seen[k] == 1, "each header once", line);
  }
  for (std::size_t k = 0; k < 4; ++k) Require(seen[k] == 1, "To, Subject, From and Date are there");
}

// The body as the server gives it back: leading dots taken off again, line
// ends dropped (long lines are broken, so only the characters are compared).
std::string Unstuffed(const std::vector<std::string_view>& body) {
  std::string text;
  for (std::string_view line : body) {
    if (!line.empty() && line.front() == '.') {
      Require(line.size() > 1 && line[1] == '.', "a leading dot is doubled", line);
      line.remove_prefix(1);
    }
    text.append(line);
  }
  return text;
}

std::string WithoutLineEnds(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

void CheckMailText(std::string_view input) {
  FuzzInput in(input);
  const std::string sender = in.Text();
  std::vector<std::string> recipients;
  if (in.Bool()) {
    recipients = SmtpClient::SplitRecipients(in.Text());
  } else {
    for (std::size_t n = in.Pick(4); n > 0; --n) recipients.push_back(in.Text());
  }
  const std::string subject = in.Text();
  const std::string message = in.Rest();

  const std::string mail = BuildMailText(sender, recipients, subject, message);
  RequireOnlyCrLf(mail);
  Require(mail.ends_with("\r\n.\r\n"), "the mail ends with its own \".\" line", mail);
  const std::vector<std::string_view> lines = CrLfLines(mail);
  for (std::string_view line : lines)
    Require(line.size() <= kMaxLineOctets, "no line over 998 octets", line.substr(0, 120));

  std::size_t empty = 0;
  while (empty < lines.size() && !lines[empty].empty()) ++empty;
  Require(empty > 0 && empty < lines.size(), "headers, an empty line, then the body", mail);
  RequireOwnHeaders({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(empty)});

  const std::vector<std::string_view> body(lines.begin() + static_cast<std::ptrdiff_t>(empty) + 1,
                                           lines.end() - 1);
  for (std::string_view line : body) Require(line != ".", "the body never ends the mail early");
  Require(Unstuffed(body) == WithoutLineEnds(message), "the body carries the message whole");
}

}  // namespace kestrelon::fuzz
