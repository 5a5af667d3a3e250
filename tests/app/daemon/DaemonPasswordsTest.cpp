// Where kestrelond's alert mails find their password: the keyring first, then
// the password given at start by a systemd credential or a private file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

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
  const std::string readable = dir.File("readable");
  write(readable, "exposed\n", 0644);

  struct Case {
    const char* what;
    const char* credential;  // nullptr: none in the folder
    std::string passwordFile;
    std::optional<std::string> password;
    std::string source;
    std::string error;
  };
  const Case cases[] = {
      {"nothing given", nullptr, "", std::nullopt, "", ""},
      {"the file", nullptr, file, "from the file", file, ""},
      {"the credential", "from systemd\n", "", "from systemd", "the systemd credential smtp-password", ""},
      {"both", "from systemd\n", file, "from systemd", "the systemd credential smtp-password", ""},
      {"a readable file", nullptr, readable, std::nullopt, "",
       readable + " can be read by others; make it private: chmod 600 " + readable},
      {"a readable file beside a credential", "from systemd\n", readable, std::nullopt, "",
       readable + " can be read by others; make it private: chmod 600 " + readable},
      {"a missing file", nullptr, dir.File("missing"), std::nullopt, "",
       dir.File("missing") + " cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(credentials + "/smtp-password");
    if (c.credential) write(credentials + "/smtp-password", c.credential, 0400);
    const ScopedCredentials given(credentials);
    const GivenPassword read = ReadGivenPassword(c.passwordFile);
    EXPECT_EQ(read.password, c.password) << c.what;
    EXPECT_EQ(read.source, c.source) << c.what;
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

TEST(DaemonPasswords, TheKeyringGoesFirstAndItsReasonStaysWhenNothingWasGiven) {
  const std::string account = "smtp://ops@mail.example.com:587";
  const std::string nothingStored = "No password is stored in the keyring for " + account + ".";
  struct Case {
    const char* what;
    PasswordAnswer keyring;
    std::optional<std::string> given;
    PasswordAnswer expected;
  };
  const Case cases[] = {
      {"the keyring's", {"in the keyring", ""}, "given", {"in the keyring", ""}},
      {"the given one", {std::nullopt, nothingStored}, "given", {"given", ""}},
      {"none", {std::nullopt, nothingStored}, std::nullopt, {std::nullopt, nothingStored}},
  };
  for (const Case& c : cases) {
    FakeKeyring keyring;
    keyring.answer = c.keyring;
    DaemonPasswords passwords(keyring, c.given);
    std::optional<PasswordAnswer> found;
    passwords.Find(account, [&](PasswordAnswer a) { found = std::move(a); });
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->password, c.expected.password) << c.what;
    EXPECT_EQ(found->problem, c.expected.problem) << c.what;
    EXPECT_EQ(keyring.asked, std::vector<std::string>{account}) << c.what;
  }
}

}  // namespace
}  // namespace kestrelon
