// Where kestrelond's alert mails find their password: the keyring first, then
// the password given at start for the account by a private file, or by a
// systemd credential or a private file for the one account that signs in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>

#include "app/daemon/DaemonPasswords.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// The credentials folder systemd would give, for the life of the object.
class ScopedCredentials {
 public:
  explicit ScopedCredentials(const std::string& folder) {
    setenv("CREDENTIALS_DIRECTORY", folder.c_str(), 1);
  }
  ~ScopedCredentials() { unsetenv("CREDENTIALS_DIRECTORY"); }
};

TEST(DaemonPasswords, TheCredentialGoesBeforeTheFileAndAFileOthersCanReadIsRefused) {
  test::TempDir dir;
  const std::string credentials = dir.File("credentials");
  std::filesystem::create_directory(credentials);
  const auto write = [](const std::string& path, const char* text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
  };
  const std::string file = dir.File("smtp-password");
  write(file, "from the file\nsecond line\n", 0600);
  const std::string other = dir.File("other");
  write(other, "the other's\n", 0600);
  const std::string readable = dir.File("readable");
  write(readable, "exposed\n", 0644);
  const std::string account = "smtp://ops@mail.example.com:587";
  const std::string bindHint = "--password-file smtp://USER@SERVER:PORT=FILE";
  const std::string credential = "the systemd credential smtp-password";

  struct Case {
    const char* what;
    const char* credential;  // nullptr: none in the folder
    std::vector<std::string> passwordFiles;
    std::optional<std::string> unbound;
    std::string source;
    std::map<std::string, std::string> bound;  // account: password
    std::string unusedFile;
    std::string error;
  };
  const Case cases[] = {
      {"nothing given", nullptr, {}, std::nullopt, "", {}, "", ""},
      {"the file", nullptr, {file}, "from the file", file, {}, "", ""},
      {"the credential", "from systemd\n", {}, "from systemd", credential, {}, "", ""},
      {"both", "from systemd\n", {file}, "from systemd", credential, {}, file, ""},
      {"a file for an account, written as typed", nullptr,
       {"smtp://ops@mail.example.com:0587=" + file}, std::nullopt, "",
       {{account, "from the file"}}, "", ""},
      {"an account's file beside the credential", "from systemd\n",
       {"smtp://me=you@[::1]:25=" + other, file}, "from systemd", credential,
       {{"smtp://me=you@::1:25", "the other's"}}, file, ""},
      {"a readable file", nullptr, {readable}, std::nullopt, "", {}, "",
       readable + " can be read by others; make it private: chmod 600 " + readable},
      {"a readable file beside a credential", "from systemd\n", {readable}, std::nullopt, "", {},
       "", readable + " can be read by others; make it private: chmod 600 " + readable},
      {"an account's readable file", nullptr, {account + "=" + readable}, std::nullopt, "", {}, "",
       readable + " can be read by others; make it private: chmod 600 " + readable},
      {"a missing file", nullptr, {dir.File("missing")}, std::nullopt, "", {}, "",
       dir.File("missing") + " cannot be read: No such file or directory"},
      {"two files without an account", nullptr, {file, other}, std::nullopt, "", {}, "",
       "--password-file is given twice without an account: bind each file to its account with " +
           bindHint + "."},
      {"one account twice", nullptr, {account + "=" + file, account + "=" + other}, std::nullopt,
       "", {}, "", "--password-file gives a password for " + account + " twice."},
      {"no account", nullptr, {"smtp://mail.example.com:587=" + file}, std::nullopt, "", {}, "",
       "smtp://mail.example.com:587=" + file + " names no mail account: give " + bindHint +
           ", or a file alone."},
      {"no file", nullptr, {account + "="}, std::nullopt, "", {}, "",
       account + "= names no file: give " + bindHint + "."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(credentials + "/smtp-password");
    if (c.credential) write(credentials + "/smtp-password", c.credential, 0400);
    const ScopedCredentials given(credentials);
    const GivenPasswords read = ReadGivenPasswords(c.passwordFiles);
    EXPECT_EQ(read.unbound, c.unbound) << c.what;
    EXPECT_EQ(read.unboundSource, c.source) << c.what;
    std::map<std::string, std::string> bound;
    for (const auto& [name, password] : read.bound) bound[name] = password.password;
    EXPECT_EQ(bound, c.bound) << c.what;
    EXPECT_EQ(read.unusedFile, c.unusedFile) << c.what;
    EXPECT_EQ(read.error, c.error) << c.what;
  }
}

class FakeKeyring : public SmtpPasswords {
 public:
  void Find(const std::string& account, std::function<void(PasswordAnswer)> done) override {
    asked.push_back(account);
    done(answer);
  }
  PasswordAnswer answer;
  std::vector<std::string> asked;
};

// Hosts whose alert mails sign in as ops to each server.
std::unique_ptr<HostTable> SigningInTo(const std::vector<std::string>& servers) {
  auto table = std::make_unique<HostTable>();
  table->Edit([&](HostTable::Records& records, int& count) {
    for (const std::string& server : servers) {
      HostRecord& host = records[count++];
      host.name = "host-" + std::to_string(count);
      host.emailAlert = 1;
      host.email.server = server;
      host.email.serverPort = 587;
      host.email.signIn = 1;
      host.email.userName = "ops";
    }
    HostRecord& quiet = records[count++];  // signs in, but sends no mail
    quiet.email = records[0].email;
    quiet.email.server = "quiet.example.com";
  });
  return table;
}

TEST(DaemonPasswords, AGivenPasswordGoesOnlyToItsOwnAccount) {
  const std::string first = "smtp://ops@mail.example.com:587";
  const std::string second = "smtp://ops@other.example.net:587";
  const std::string nothingStored = "No password is stored in the keyring for " + first + ".";
  GivenPasswords unbound;
  unbound.unbound = "given";
  unbound.unboundSource = "/etc/kestrelon/smtp-password";
  GivenPasswords bound;
  bound.bound[second] = {"the second's", "/etc/kestrelon/second"};
  GivenPasswords both = bound;
  both.unbound = unbound.unbound;
  both.unboundSource = unbound.unboundSource;
  const std::string notUsed =
      " The password from /etc/kestrelon/smtp-password goes only to the one mail account that "
      "signs in without its own, and 2 do now.";
  struct Case {
    const char* what;
    PasswordAnswer keyring;
    const GivenPasswords& given;
    std::vector<std::string> servers;
    PasswordAnswer expected;
  };
  const Case cases[] = {
      {"the keyring's", {"in the keyring", ""}, unbound, {"mail.example.com"},
       {"in the keyring", ""}},
      {"the one account's", {std::nullopt, nothingStored}, unbound, {"mail.example.com"},
       {"given", ""}},
      {"one of two accounts", {std::nullopt, nothingStored}, unbound,
       {"mail.example.com", "other.example.net"}, {std::nullopt, nothingStored + notUsed}},
      {"the other has its own", {std::nullopt, nothingStored}, both,
       {"mail.example.com", "other.example.net"}, {"given", ""}},
      {"bound to another", {std::nullopt, nothingStored}, bound, {"mail.example.com"},
       {std::nullopt, nothingStored}},
      {"none", {std::nullopt, nothingStored}, GivenPasswords{}, {"mail.example.com"},
       {std::nullopt, nothingStored}},
  };
  for (const Case& c : cases) {
    FakeKeyring keyring;
    keyring.answer = c.keyring;
    const auto hosts = SigningInTo(c.servers);
    DaemonPasswords passwords(keyring, c.given);
    passwords.WatchHosts(*hosts);
    std::optional<PasswordAnswer> found;
    passwords.Find(first, [&](PasswordAnswer a) { found = std::move(a); });
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->password, c.expected.password) << c.what;
    EXPECT_EQ(found->problem, c.expected.problem) << c.what;
    EXPECT_EQ(keyring.asked, std::vector<std::string>{first}) << c.what;
  }
  FakeKeyring keyring;
  keyring.answer = {std::nullopt, "none"};
  DaemonPasswords passwords(keyring, both);
  std::optional<PasswordAnswer> found;
  passwords.Find(second, [&](PasswordAnswer a) { found = std::move(a); });
  EXPECT_EQ(found->password, "the second's");
}

TEST(DaemonPasswords, ThePasswordForOneAccountIsRefusedWhereSeveralWouldTakeIt) {
  GivenPasswords given;
  given.unbound = "given";
  given.unboundSource = "the systemd credential smtp-password";
  const std::set<std::string> two = SigningInAccounts(*SigningInTo({"b.example", "a.example"}));
  ASSERT_EQ(two, (std::set<std::string>{"smtp://ops@a.example:587", "smtp://ops@b.example:587"}));
  EXPECT_EQ(UnboundProblem(given, two),
            "The password from the systemd credential smtp-password is for one mail account, but "
            "2 sign in without their own (smtp://ops@a.example:587, smtp://ops@b.example:587): "
            "give each its own with --password-file smtp://USER@SERVER:PORT=FILE.");
  EXPECT_EQ(PasswordSourcesNote(given, two),
            "mail passwords from the desktop keyring, else from the systemd credential "
            "smtp-password.");
  given.bound["smtp://ops@a.example:587"] = {"a's", "/etc/a"};
  given.unusedFile = "/etc/any";
  EXPECT_EQ(UnboundProblem(given, two), "");
  EXPECT_EQ(PasswordSourcesNote(given, two),
            "mail passwords from the desktop keyring, else from /etc/a for "
            "smtp://ops@a.example:587, else from the systemd credential smtp-password for "
            "smtp://ops@b.example:587 (/etc/any is not used beside it).");
  EXPECT_EQ(PasswordSourcesNote(GivenPasswords{}, two),
            "mail passwords from the desktop keyring only (no systemd credential smtp-password, "
            "no --password-file).");
}

}  // namespace
}  // namespace kestrelon
