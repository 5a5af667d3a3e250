#include <gtest/gtest.h>

#include "engine/SmtpClient.h"
#include "engine/SmtpPasswords.h"

namespace kestrelon {
namespace {

TEST(SmtpAccountTest, NamesTheKeyringEntryByUserServerAndPort) {
  EXPECT_EQ(SmtpAccount("ops@example.com", "mail.example.com", 587),
            "smtp://ops@example.com@mail.example.com:587");
  EXPECT_EQ(SmtpAccount("me", "10.0.0.1", 0), "smtp://me@10.0.0.1:25");
}

TEST(MailServerOptionsTest, SigningInLeavesTheClassicExchange) {
  EmailSettings email;
  email.serverPort = 2525;
  EXPECT_TRUE(MailServerOptions(email).Classic());
  email.signIn = 1;
  email.userName = "ops";
  const SmtpOptions options = MailServerOptions(email);
  EXPECT_FALSE(options.Classic());
  EXPECT_TRUE(options.signIn);
  EXPECT_EQ(options.userName, "ops");
  EXPECT_EQ(options.port, 2525);
  EXPECT_TRUE(options.password.empty());
}

}  // namespace
}  // namespace kestrelon
