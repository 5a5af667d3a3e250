/*
 * Turns the --set-password and --forget-password options into a keyring call. TakePasswordCommand
 * pulls the option and its account out of the argument list. CanonicalAccount checks the account
 * text and rewrites it as the keyring's key for the mail, metrics or push form.
 * RunPasswordCommandLine makes sure a QCoreApplication exists, then Run forgets a password or
 * stores one read from standard input. Exit statuses are 2 for a wrong command line, 1 when the
 * keyring or the typed input is refused, and 0 when done.
 */
#include "app/commands/PasswordCommands.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <iostream>

#include "app/web/MetricsServer.h"
#include "desktop/Keyring.h"
#include "engine/PushMessage.h"
#include "engine/SmtpPasswords.h"
#include "platform/SecretFile.h"

namespace kestrelon {
namespace {

constexpr std::string_view kScheme = "smtp://";
constexpr std::string_view kMetricsScheme = "metrics://";
constexpr std::string_view kPushScheme = "push://";

// The C0 controls and DEL count as control characters; bytes of 0x80 and above pass, so UTF-8 text
// is not refused here.
bool HasControlCharacter(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool HasBlankOrControl(std::string_view text) {
  return HasControlCharacter(text) || text.find(' ') != std::string_view::npos;
}

// The bytes of the UTF-8 sequence lead begins; 0 for a byte no sequence
// begins with, and for NUL.
std::size_t SequenceLength(unsigned char lead) {
  if (lead == 0) return 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0xF5 and above would give code
  // points past 0x10FFFF, so these get 0 just like the continuation bytes 0x80 to 0xBF.
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

// Well-formed UTF-8 without NUL: the keyring keeps text, so other bytes
// would be stored as something else than what was typed.
bool IsStorableText(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0 || i + length > bytes.size()) return false;
    // The lead keeps only its payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four. For C3 A9, code starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms by the smallest code point each length may carry (E0 80 80 decodes to
    // 0, below 0x800), and refuses UTF-16 surrogates, which UTF-8 must not encode.
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// An IPv6 server may be written as in a URL, in brackets; the settings and
// the alerts name it without them.
std::string_view WithoutBrackets(std::string_view server) {
  // The size test leaves "[]" as it is, so the caller's bracket check refuses it; "[::1]" becomes
  // "::1".
  if (server.size() > 2 && server.front() == '[' && server.back() == ']')
    return server.substr(1, server.size() - 2);
  return server;
}

std::optional<int> Port(std::string_view digits) {
  // Allowing at most five digits keeps stoi from overflowing. The int drops leading zeros, so
  // "0587" and "587" give the same account, while "0" and "65536" are refused.
  if (digits.empty() || digits.size() > 5 ||
      !std::ranges::all_of(digits, [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int port = std::stoi(std::string(digits));
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

int Run(const PasswordCommand& command) {
  Keyring keyring;
  if (command.kind == PasswordCommand::Kind::Forget) {
    const std::string problem = keyring.ForgetNow(command.account);
    // The comma operator prints the keyring's message and then returns 1.
    if (!problem.empty()) return std::cerr << problem << '\n', 1;
    std::cout << "The password for " << command.account << " is no longer in the keyring.\n";
    return 0;
  }
  const Secret typed = ReadTypedSecret(STDIN_FILENO, "Password for " + command.account + ": ");
  if (!typed.error.empty()) return std::cerr << typed.error << " Nothing was stored.\n", 1;
  // Checked after reading and before any keyring call, so bytes the keyring would alter never
  // reach it.
  if (!IsStorableText(typed.value))
    return std::cerr << "The password is not UTF-8 text, which the keyring keeps exactly. "
                        "Nothing was stored.\n",
           1;
  const std::string problem = keyring.StoreNow(command.account, typed.value);
  if (!problem.empty()) return std::cerr << problem << '\n', 1;
  std::cout << "The password for " << command.account << " is stored in the keyring.\n";
  return 0;
}

}  // namespace

std::optional<std::string> CanonicalAccount(std::string_view text, std::string& error) {
  if (text.starts_with(kMetricsScheme)) {
    const std::string_view user = text.substr(kMetricsScheme.size());
    // Basic authentication ends the user at the first colon.
    if (!user.empty() && !HasBlankOrControl(user) && user.find(':') == std::string_view::npos)
      return MetricsAccount(user);
    error = std::string(text) + " is no metrics account: give metrics://USER with the user "
            "scrapers sign in as (kestrelon unless the key User says otherwise; no colon).";
    return std::nullopt;
  }
  if (text.starts_with(kPushScheme)) {
    // Also with the URL's scheme, as it was copied from the push settings.
    PushSettings push;
    push.url = std::string(text.substr(kPushScheme.size()));
    std::string account = PushAccount(push);
    // Accepted when PushAccount gives more than the bare scheme and the result holds no blank or
    // control character.
    if (account.size() > kPushScheme.size() && !HasBlankOrControl(account)) return account;
    error = std::string(text) + " is no push account: give push:// and the push settings' URL "
            "without its https://, as their Test names it.";
    return std::nullopt;
  }
  // The error is set before the mail form is parsed, so every early return below carries it; it is
  // cleared only on success.
  error = std::string(text) +
          " is no mail account: give smtp://USER@SERVER:PORT as the e-mail settings show it.";
  if (!text.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = text.substr(kScheme.size());
  // The last '@' splits the text, so a user name that itself holds '@' stays whole. The last ':'
  // splits off the port, so a bracketed IPv6 server keeps its colons.
  const auto at = rest.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view user = rest.substr(0, at);
  const std::string_view address = rest.substr(at + 1);
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view server = WithoutBrackets(address.substr(0, colon));
  const auto port = Port(address.substr(colon + 1));
  // The user may hold spaces but the server may not, and brackets may only wrap the server.
  if (user.empty() || HasControlCharacter(user) || server.empty() || HasBlankOrControl(server) ||
      server.find_first_of("[]") != std::string_view::npos || !port)
    return std::nullopt;
  error.clear();
  return SmtpAccount(user, server, static_cast<std::uint16_t>(*port));
}

std::optional<PasswordCommand> TakePasswordCommand(std::vector<std::string>& args,
                                                   std::string& error) {
  std::optional<PasswordCommand> command;
  std::vector<std::string> others;
  // The loop stops at the first error. A second password option is refused, and an account is
  // consumed by advancing i past it.
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const bool set = args[i] == "--set-password";
    if (!set && args[i] != "--forget-password") {
      others.push_back(args[i]);
      continue;
    }
    if (command)
      error = "Give one of --set-password and --forget-password.";
    else if (i + 1 >= args.size())
      error = args[i] + " needs an account, smtp://USER@SERVER:PORT.";
    else if (const auto account = CanonicalAccount(args[++i], error))
      command = PasswordCommand{set ? PasswordCommand::Kind::Set : PasswordCommand::Kind::Forget,
                                *account};
  }
  // args are rewritten only when a command was found without error, so otherwise they stay as
  // given.
  if (!error.empty()) return std::nullopt;
  if (command) args = std::move(others);
  return command;
}

std::optional<int> RunPasswordCommandLine(std::vector<std::string>& args, int& argc, char** argv) {
  std::string error;
  const std::optional<PasswordCommand> command = TakePasswordCommand(args, error);
  if (!error.empty()) return std::cerr << error << '\n', 2;
  if (!command) return std::nullopt;
  // Any argument left beside a password command is refused with exit status 2.
  if (!args.empty()) return std::cerr << "Unknown option " << args.front() << ".\n", 2;
  // The keyring answers through an event loop; no display is needed for it.
  std::optional<QCoreApplication> application;
  // An application created here lives until the return, after Run has finished; an existing one is
  // used as it is.
  if (!QCoreApplication::instance()) application.emplace(argc, argv);
  return Run(*command);
}

}  // namespace kestrelon
