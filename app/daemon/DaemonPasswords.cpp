/*
 * Reads the --password-file options into one GivenPasswords, refusing the whole set at the first
 * bad, duplicate or unreadable entry. It also decides which signing-in accounts the single unbound
 * password may reach, judged from a host table at start and after each reload. PasswordSourcesNote
 * words the result for the start-up line. DaemonPasswords::Find asks the keyring first and falls
 * back to what was given, weighed against the hosts as they are at the call.
 */
#include "app/daemon/DaemonPasswords.h"

#include <string_view>
#include <utility>

#include "app/commands/PasswordCommands.h"
#include "platform/SecretFile.h"

namespace kestrelon {
namespace {

constexpr std::string_view kMailScheme = "smtp://";
const std::string kBindHint = "--password-file smtp://USER@SERVER:PORT=FILE";

GivenPasswords Refused(std::string why) {
  GivenPasswords refused;
  refused.error = std::move(why);
  return refused;
}

// The account and the file of "smtp://USER@SERVER:PORT=FILE"; a user name
// may hold "=" too, so the first split that leaves an account counts.
std::optional<std::pair<std::string, std::string>> Binding(const std::string& option) {
  if (!option.starts_with(kMailScheme)) return std::nullopt;
  for (auto at = option.find('='); at != std::string::npos; at = option.find('=', at + 1)) {
    std::string ignored;
    if (const auto account = CanonicalAccount(std::string_view(option).substr(0, at), ignored))
      return std::pair{*account, option.substr(at + 1)};
  }
  return std::nullopt;
}

// The accounts the unbound password may go to: those without their own.
std::set<std::string> Candidates(const GivenPasswords& given, std::set<std::string> accounts) {
  std::erase_if(accounts,
                [&](const std::string& account) { return given.bound.contains(account); });
  return accounts;
}

std::string Listed(const std::set<std::string>& accounts) {
  std::string list;
  for (const std::string& account : accounts) list += (list.empty() ? "" : ", ") + account;
  return list;
}

}  // namespace

GivenPasswords ReadGivenPasswords(const std::vector<std::string>& passwordFiles) {
  GivenPasswords given;
  std::string unboundFile;
  for (const std::string& option : passwordFiles) {
    if (const auto binding = Binding(option)) {
      const auto& [account, file] = *binding;
      // Any refusal returns a result holding only the error, which drops passwords already read.
      if (file.empty()) return Refused(option + " names no file: give " + kBindHint + ".");
      if (given.bound.contains(account))
        return Refused("--password-file gives a password for " + account + " twice.");
      const Secret secret = ReadPrivateSecret(file);
      if (!secret.error.empty()) return Refused(secret.error);
      given.bound[account] = {secret.value, file};
    } else if (option.starts_with(kMailScheme)) {
      return Refused(option + " names no mail account: give " + kBindHint + ", or a file alone.");
    } else if (!unboundFile.empty()) {
      return Refused("--password-file is given twice without an account: bind each file to its "
                     "account with " + kBindHint + ".");
    } else {
      unboundFile = option;
    }
  }
  // ReadGivenSecret weighs the credential against the unbound file and reports where the value
  // came from. A file it passed over is kept in unusedFile for the note.
  const Secret secret = ReadGivenSecret("smtp-password", unboundFile, &given.unboundSource);
  if (!secret.error.empty()) return Refused(secret.error);
  // An empty secret leaves unbound unset, as if none were given.
  if (!secret.value.empty()) given.unbound = secret.value;
  if (!unboundFile.empty() && given.unboundSource != unboundFile) given.unusedFile = unboundFile;
  return given;
}

std::set<std::string> SigningInAccounts(const HostTable& hosts) {
  return hosts.Read([](const HostTable::Records& records, int count) {
    std::set<std::string> accounts;
    for (int i = 0; i < count; ++i) {
      const HostRecord& host = records[i];
      // Only hosts that mail alerts and sign in count. The set keeps an account shared by several
      // hosts only once.
      if (host.emailAlert != 0 && host.email.signIn != 0)
        accounts.insert(SmtpAccount(host.email.userName, host.email.server,
                                    static_cast<std::uint16_t>(host.email.serverPort)));
    }
    return accounts;
  });
}

std::string UnboundProblem(const GivenPasswords& given, const std::set<std::string>& accounts) {
  const std::set<std::string> candidates = Candidates(given, accounts);
  // Example: accounts A, B and C with a bound password for A leave candidates B and C. That is
  // two, so the problem is reported; with only B left, the password goes to B.
  if (!given.unbound || candidates.size() <= 1) return {};
  return "The password from " + given.unboundSource + " is for one mail account, but " +
         std::to_string(candidates.size()) + " sign in without their own (" + Listed(candidates) +
         "): give each its own with " + kBindHint + ".";
}

std::string PasswordSourcesNote(const GivenPasswords& given,
                                const std::set<std::string>& accounts) {
  std::string note = "mail passwords from the desktop keyring";
  // The sources are listed in the order Find falls back through them: keyring, bound files, then
  // the unbound source.
  if (given.bound.empty() && !given.unbound)
    return note + " only (no systemd credential smtp-password, no --password-file).";
  for (const auto& [account, bound] : given.bound)
    note += ", else from " + bound.file + " for " + account;
  if (given.unbound) {
    note += ", else from " + given.unboundSource;
    if (const auto candidates = Candidates(given, accounts); candidates.size() == 1)
      note += " for " + *candidates.begin();
  }
  if (!given.unusedFile.empty()) note += " (" + given.unusedFile + " is not used beside it)";
  return note + ".";
}

PasswordAnswer DaemonPasswords::GivenFor(const std::string& account) const {
  // A bound password goes to its account whatever the hosts are now.
  if (const auto bound = given_.bound.find(account); bound != given_.bound.end())
    return {bound->second.password, {}};
  if (!given_.unbound) return {};
  // Candidates come from the hosts at call time, so a reload can move or withdraw the unbound
  // password. Without WatchHosts the set is empty, and the reason then counts 0.
  const auto candidates =
      Candidates(given_, hosts_ ? SigningInAccounts(*hosts_) : std::set<std::string>{});
  if (candidates == std::set<std::string>{account}) return {given_.unbound, {}};
  return {std::nullopt, " The password from " + given_.unboundSource +
                            " goes only to the one mail account that signs in without its own, "
                            "and " + std::to_string(candidates.size()) + " do now."};
}

// What was given is looked at now, on the caller's thread, while the hosts
// are there; the keyring may answer after they are gone.
void DaemonPasswords::Find(const std::string& account, std::function<void(PasswordAnswer)> done) {
  auto withGiven = [given = GivenFor(account), done = std::move(done)](PasswordAnswer answer) {
    // The keyring's password wins, then the given one. When both fail, the given reason, which
    // starts with its own space, is appended to the keyring's.
    if (given.password && !answer.password) answer = given;
    else if (!answer.password) answer.problem += given.problem;
    done(std::move(answer));
  };
  keyring_.Find(account, std::move(withGiven));
}

}  // namespace kestrelon
