/*
 * Looks up a push's secret when its service can use one, then hands the push to SendPush. A
 * missing secret stops the send only for services that need one or for a webhook whose headers ask
 * for it. The look-up's refusal is reworded for push targets rather than mail servers.
 */
#include "engine/PushDelivery.h"

#include "engine/PasswordLookup.h"
#include "engine/PushSender.h"
#include "engine/SmtpClient.h"

namespace kestrelon {
namespace {

// In the push's words: the look-up speaks of mail servers.
std::string SecretProblem(const PasswordAnswer& answer, const std::string& account) {
  // Locked is checked before problem, so a locked keyring reads as locked whatever problem text
  // came with it.
  if (answer.locked)
    return "The keyring is locked, so the token or password of " + account +
           " could not be read.";
  if (answer.problem == kSmtpNoKeyring)
    return "No keyring is reachable, so the token or password of " + account +
           " could not be read.";
  if (answer.problem == kSmtpNoPassword)
    return "No token or password is stored for " + account + ": kestrelon --set-password " +
           account;
  return "The token or password of " + account + " could not be read: " + answer.problem;
}

}  // namespace

asio::awaitable<HttpReply> DeliverPush(SmtpPasswords* passwords, PushSettings push,
                                       PushContent content,
                                       std::chrono::milliseconds lookUpWithin,
                                       HttpLimits limits) {
  std::optional<std::string> secret;
  if (PushUsesSecret(push)) {
    const std::string account = PushAccount(push);
    PasswordAnswer answer = co_await LookUpPassword(passwords, account, lookUpWithin);
    if (answer.password) {
      secret = std::move(answer.password);
    } else if (PushNeedsSecret(push) || push.service == "webhook") {
      // A reply with only problem set stands for a push that never went out.
      HttpReply refused;
      refused.problem = SecretProblem(answer, account);
      co_return refused;
    }
  }
  HttpReply reply = co_await SendPush(std::move(push), std::move(content), std::move(secret), limits);
  co_return reply;
}

}  // namespace kestrelon
