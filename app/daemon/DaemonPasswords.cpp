#include "app/daemon/DaemonPasswords.h"

#include "platform/SecretFile.h"

namespace kestrelon {

// A password file given is checked even when the credential goes first, so
// a file others can read is never left in place unnoticed.
GivenPassword ReadGivenPassword(const std::string& passwordFile) {
  const Secret file = passwordFile.empty() ? Secret{} : ReadPrivateSecret(passwordFile);
  if (!file.error.empty()) return {std::nullopt, {}, file.error};
  const Secret credential = ReadCredential("smtp-password");
  if (!credential.error.empty()) return {std::nullopt, {}, credential.error};
  if (!credential.value.empty()) return {credential.value, "the systemd credential smtp-password", {}};
  if (!file.value.empty()) return {file.value, passwordFile, {}};
  return {};
}

void DaemonPasswords::Find(const std::string& account, std::function<void(PasswordAnswer)> done) {
  keyring_.Find(account, [given = given_, done = std::move(done)](PasswordAnswer answer) {
    if (!answer.password && given) answer = {given, {}};
    done(std::move(answer));
  });
}

}  // namespace kestrelon
