/*
 * Builds the sign-in commands from the AUTH mechanisms a server's EHLO lines list, preferring
 * PLAIN to LOGIN when both appear. It also tells which addresses are this machine's loopback.
 */
#include "engine/SmtpSignIn.h"

#include <algorithm>
#include <sstream>

#include "engine/MailText.h"

namespace kestrelon {
namespace {

// The mechanisms of the "AUTH ..." line, or of the "AUTH=..." form that
// older servers still send.
std::vector<std::string> OfferedMechanisms(const std::vector<std::string>& extensions) {
  std::vector<std::string> mechanisms;
  for (const std::string& line : extensions) {
    if (!line.starts_with("AUTH ") && !line.starts_with("AUTH=")) continue;
    // Both prefixes are five characters long, so substr(5) leaves just the mechanism names, split
    // at whitespace.
    std::istringstream words(line.substr(5));
    for (std::string word; words >> word;) mechanisms.push_back(word);
  }
  return mechanisms;
}

}  // namespace

std::vector<SignInStep> SignInSteps(const std::vector<std::string>& extensions,
                                    std::string_view user, std::string_view password) {
  const std::vector<std::string> offered = OfferedMechanisms(extensions);
  const auto offers = [&](std::string_view name) {
    return std::find(offered.begin(), offered.end(), name) != offered.end();
  };
  if (offers("PLAIN")) {
    std::string identity;
    // The PLAIN identity is an empty authorization name, a NUL, the user, a NUL and the password,
    // all Base64-encoded in a single command.
    identity.append(1, '\0').append(user).append(1, '\0').append(password);
    return {{"AUTH PLAIN " + Base64(identity) + "\r\n", "235"}};
  }
  if (offers("LOGIN")) {
    return {{"AUTH LOGIN\r\n", "334"},
            {Base64(user) + "\r\n", "334"},
            {Base64(password) + "\r\n", "235"}};
  }
  return {};
}

bool IsLoopback(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback();
  return v6.is_loopback();
}

}  // namespace kestrelon
