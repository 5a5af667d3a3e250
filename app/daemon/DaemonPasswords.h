#pragma once

#include <optional>
#include <string>

#include "engine/SmtpPasswords.h"

namespace kestrelon {

// The one mail password given to the daemon at start: the systemd credential
// "smtp-password", else the first line of the --password-file, which must be
// the user's own and private (refused otherwise, also beside a credential).
struct GivenPassword {
  std::optional<std::string> password;
  std::string source;  // where it came from, for the start-up note
  std::string error;   // why a password file was refused; then no password
};
GivenPassword ReadGivenPassword(const std::string& passwordFile);

// Where kestrelond's alert mails find the password they sign in with: the
// desktop keyring when it has one for the account, else the password given
// at start, else nowhere, with the keyring's reason.
class DaemonPasswords final : public SmtpPasswords {
 public:
  DaemonPasswords(SmtpPasswords& keyring, std::optional<std::string> given)
      : keyring_(keyring), given_(std::move(given)) {}

  void Find(const std::string& account, std::function<void(PasswordAnswer)> done) override;

 private:
  SmtpPasswords& keyring_;
  const std::optional<std::string> given_;
};

}  // namespace kestrelon
