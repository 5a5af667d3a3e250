#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/SmtpPasswords.h"
#include "model/HostTable.h"

namespace kestrelon {

// The mail passwords given to the daemon at start, each with the accounts it
// may go to, so one provider's password never reaches another's server:
//   --password-file smtp://USER@SERVER:PORT=FILE  that account's only;
//   the systemd credential "smtp-password", else --password-file FILE: the
//   one account that signs in without a password of its own above.
// Every file must be the user's own and private (refused otherwise, also
// beside a credential).
struct GivenPasswords {
  struct Bound {
    std::string password;
    std::string file;  // for the notes
  };
  std::map<std::string, Bound> bound;  // by account
  std::optional<std::string> unbound;
  std::string unboundSource;  // where it came from, for the notes
  std::string unusedFile;     // a file left aside for the credential
  std::string error;          // why a file or the command line was refused; then nothing
};
GivenPasswords ReadGivenPasswords(const std::vector<std::string>& passwordFiles);

// The accounts the hosts' alert mails sign in to.
std::set<std::string> SigningInAccounts(const HostTable& hosts);

// Why the unbound password cannot be given at start: more than one account
// could take it. Empty when it can.
std::string UnboundProblem(const GivenPasswords& given, const std::set<std::string>& accounts);

// Where passwords come from, as the start-up note says it.
std::string PasswordSourcesNote(const GivenPasswords& given,
                                const std::set<std::string>& accounts);

// Where kestrelond's alert mails find the password they sign in with: the
// desktop keyring when it has one for the account, else the password given
// at start for it, else nowhere, with the keyring's reason.
class DaemonPasswords final : public SmtpPasswords {
 public:
  DaemonPasswords(SmtpPasswords& keyring, GivenPasswords given)
      : keyring_(keyring), given_(std::move(given)) {}

  // The hosts whose accounts decide where the unbound password goes; set
  // before the first Find. Without them it goes nowhere.
  void WatchHosts(const HostTable& hosts) { hosts_ = &hosts; }

  void Find(const std::string& account, std::function<void(PasswordAnswer)> done) override;

 private:
  // What was given for account: the password, or why it is not used.
  PasswordAnswer GivenFor(const std::string& account) const;

  SmtpPasswords& keyring_;
  const GivenPasswords given_;
  const HostTable* hosts_ = nullptr;
};

}  // namespace kestrelon
