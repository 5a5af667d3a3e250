#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon {

// The keyring entry one mail account's password is kept under,
// "smtp://USER@SERVER:PORT", shared by every host that signs in with it.
// port is the one the mail goes to; 0 (none stored) counts as 25.
std::string SmtpAccount(std::string_view user, std::string_view server, std::uint16_t port);

// What a password look-up found: the password, or why there is none in words
// the user reads (no keyring reachable, nothing stored for the account).
struct PasswordAnswer {
  std::optional<std::string> password;
  std::string problem;
  bool locked = false;  // the keyring holds the entry but is locked
};

// Where the engine finds the passwords it signs in with.
class SmtpPasswords {
 public:
  virtual ~SmtpPasswords() = default;
  // done runs exactly once, on any thread, possibly before Find returns.
  virtual void Find(const std::string& account, std::function<void(PasswordAnswer)> done) = 0;
};

}  // namespace kestrelon
