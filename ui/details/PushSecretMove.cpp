/*
 * Moves a push target's keyring secret when an edit changed its account: the old secret is read,
 * stored under the new account unless one is there already, and forgotten at the old account
 * unless another target still pushes there.
 */
#include "ui/details/PushSecretMove.h"

#include <algorithm>

#include "desktop/Keyring.h"
#include "engine/PushMessage.h"

namespace kestrelon {
namespace {

bool PushesTo(const PushSettings& push, const std::string& account) {
  return PushUsesSecret(push) && PushAccount(push) == account;
}

}  // namespace

std::string MovePushSecret(const PushSettings& before, const PushSettings& after,
                           const std::vector<PushSettings>& others) {
  const std::string from = PushAccount(before);
  const std::string to = PushAccount(after);
  // Nothing moves when the account stayed the same or either side uses no secret.
  if (from == to || !PushUsesSecret(before) || !PushUsesSecret(after)) return {};
  Keyring& keyring = Keyring::Shared();
  PasswordAnswer kept = keyring.FindNow(from);
  // A missing secret is a problem only when the keyring is locked; otherwise there is nothing to
  // move.
  if (!kept.password) return kept.locked ? kept.problem : std::string();
  // A token typed for the new target, or one stored for it before, stays.
  if (!keyring.FindNow(to).password) {
    if (std::string problem = keyring.StoreNow(to, *kept.password); !problem.empty())
      return problem;
  }
  const bool stillUsed = std::any_of(others.begin(), others.end(),
                                     [&](const PushSettings& push) { return PushesTo(push, from); });
  return stillUsed ? std::string() : keyring.ForgetNow(from);
}

}  // namespace kestrelon
