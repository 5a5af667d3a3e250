#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/SecretFile.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

struct SecretCase {
  const char* what;
  std::string content;
  mode_t mode;
  uid_t owner;             // as the file's owner, after the process's own
  std::string value;       // when read
  std::string errorPart;   // when refused
};

TEST(SecretFile, OnlyAPrivateFileOfTheUserIsRead) {
  test::TempDir dir;
  const uid_t me = geteuid();
  const std::vector<SecretCase> cases = {
      {"private", "s3cret\nsecond line\n", 0600, me, "s3cret", ""},
      {"read only", "s3cret\r\n", 0400, me, "s3cret", ""},
      {"group readable", "s3cret\n", 0640, me, "", "can be read by others; make it private: chmod 600"},
      {"world readable", "s3cret\n", 0604, me, "", "can be read by others"},
      {"another user's", "s3cret\n", 0600, me + 4242, "", "must belong to the user who runs Kestrelon"},
      {"empty", "", 0600, me, "", "holds no password"},
  };
  for (const SecretCase& c : cases) {
    const std::string path = dir.File(c.what);
    std::ofstream(path) << c.content;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.owner != me) {
      if (me != 0) continue;  // only root can give a file away
      ASSERT_EQ(chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    const Secret secret = ReadPrivateSecret(path);
    EXPECT_EQ(secret.value, c.value) << c.what;
    if (c.errorPart.empty()) EXPECT_EQ(secret.error, "") << c.what;
    else EXPECT_NE(secret.error.find(c.errorPart), std::string::npos) << c.what << ": " << secret.error;
  }
  EXPECT_NE(ReadPrivateSecret(dir.File("missing")).error, "");
  std::filesystem::create_symlink(dir.File("private"), dir.File("link"));
  EXPECT_NE(ReadPrivateSecret(dir.File("link")).error, "") << "a link is not followed";
}

TEST(SecretFile, SystemdCredentialsComeFromTheirFolder) {
  test::TempDir dir;
  std::ofstream(dir.File("metrics-password")) << "from systemd\n";
  unsetenv("CREDENTIALS_DIRECTORY");
  EXPECT_EQ(ReadCredential("metrics-password").value, "");
  setenv("CREDENTIALS_DIRECTORY", dir.Path().c_str(), 1);
  EXPECT_EQ(ReadCredential("metrics-password").value, "from systemd");
  const Secret none = ReadCredential("smtp-password");
  EXPECT_EQ(none.value, "");
  EXPECT_EQ(none.error, "") << "no such credential is no error";
  unsetenv("CREDENTIALS_DIRECTORY");
}

}  // namespace
}  // namespace kestrelon
