#pragma once

#include <asio/ip/address.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

// One command of a sign-in and the reply code that lets it go on.
struct SignInStep {
  std::string command;
  std::string_view expected;
};

// The commands that sign in as user with the best mechanism the server's
// EHLO lines (upper case, without their codes) offer: AUTH PLAIN, else AUTH
// LOGIN; none when it offers neither.
std::vector<SignInStep> SignInSteps(const std::vector<std::string>& extensions,
                                    std::string_view user, std::string_view password);

// Whether address is this machine's loopback, IPv4 mapped into IPv6 included:
// the one place credentials may go unencrypted.
bool IsLoopback(const asio::ip::address& address);

}  // namespace kestrelon
