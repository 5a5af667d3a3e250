#include "app/daemon/DaemonPasswords.h"

#include "platform/SecretFile.h"

namespace kestrelon {

GivenPassword ReadGivenPassword(const std::string& passwordFile) {
  GivenPassword given;
  const Secret secret = ReadGivenSecret("smtp-password", passwordFile, &given.source);
  if (!secret.error.empty()) return {std::nullopt, {}, secret.error};
  if (!secret.value.empty()) given.password = secret.value;
  return given;
}

void DaemonPasswords::Find(const std::string& account, std::function<void(PasswordAnswer)> done) {
  keyring_.Find(account, [given = given_, done = std::move(done)](PasswordAnswer answer) {
    if (!answer.password && given) answer = {given, {}};
    done(std::move(answer));
  });
}

}  // namespace kestrelon
