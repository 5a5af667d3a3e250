/*
 * Builds the keyring account name a sign-in password is kept under; a port of 0 counts as 25.
 */
#include "engine/SmtpPasswords.h"

namespace kestrelon {

std::string SmtpAccount(std::string_view user, std::string_view server, std::uint16_t port) {
  const std::uint16_t effective = port != 0 ? port : 25;
  std::string account = "smtp://";
  account.append(user).append("@").append(server);
  return account + ":" + std::to_string(effective);
}

}  // namespace kestrelon
