#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// The mail passwords from the command line, the same in both programs:
//   --set-password smtp://USER@SERVER:PORT     stores one line of standard
//                                              input in the keyring (typed
//                                              on a terminal without echo)
//   --forget-password smtp://USER@SERVER:PORT  removes it
// Neither needs a display, a running copy or the settings store.
struct PasswordCommand {
  enum class Kind { Set, Forget } kind = Kind::Set;
  std::string account;  // as the keyring keys it
};

// The account as the keyring keys it (a port without leading zeros);
// nothing, and why in error, when text is no "smtp://USER@SERVER:PORT", no
// "metrics://USER" (the metrics endpoint's password) and no "push://URL" (a
// push alert's token, the URL as PushAccount names it).
std::optional<std::string> CanonicalAccount(std::string_view text, std::string& error);

// Takes the password command's arguments out of args and leaves the others.
// Nothing when args hold none; a usage message in error when they are wrong.
std::optional<PasswordCommand> TakePasswordCommand(std::vector<std::string>& args,
                                                   std::string& error);

// The whole password command of a program's command line, on the desktop
// keyring: its messages and the exit status (0 done, 1 refused by the
// keyring or no password given, 2 a wrong command line). Nothing when args
// hold no password command (they then stay as they were).
std::optional<int> RunPasswordCommandLine(std::vector<std::string>& args, int& argc, char** argv);

}  // namespace kestrelon
