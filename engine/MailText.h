#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// The text as one line: line breaks would end an SMTP command or a header
// early and start another one.
std::string WithoutLineBreaks(std::string_view text);

// RFC 4648 base64, padded, on one line.
std::string Base64(std::string_view bytes);

// Header text as it may travel: unchanged when plain printable ASCII that
// can be folded, else RFC 2047 encoded words (UTF-8, base64) of at most 75
// bytes each, one a line.
std::string EncodeHeaderText(std::string_view text);

// A header ("Name:value") folded before blanks so its lines keep to 78
// characters where they can and never exceed 998; lines it already has stay.
std::string FoldHeader(std::string_view line);

// An RFC 5322 date of the local time, in English whatever the locale.
std::string MailDate(std::time_t when);

// This machine's name as EHLO and Message-ID give it.
std::string MailHostName();

// The message as the first version wrote it (To and Subject, the text as it
// is), or as mail systems expect it today: with a Message-ID, and a text that
// is not plain ASCII in quoted-printable, which survives 7-bit relays.
enum class MailStyle { Classic, Modern };

// Quoted-printable (RFC 2045 6.7) with CR LF line ends; no line starts with
// "." or exceeds 76 characters.
std::string QuotedPrintable(std::string_view text);

// The text sent after DATA up to the terminating "." line: the headers, then
// the message with CR LF line ends, lines over 998 bytes broken and a
// leading "." doubled.
std::string BuildMailText(std::string_view sender, const std::vector<std::string>& recipients,
                          std::string_view subject, std::string_view message,
                          MailStyle style = MailStyle::Classic);

}  // namespace kestrelon
