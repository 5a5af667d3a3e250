// Signing in to mail servers: real ones started by the test, scripted ones
// for the exact bytes, and one in a network of the test's own.
#include <gtest/gtest.h>

#include "engine/MailText.h"
#include "engine/SendTestEmail.h"
#include "engine/SmtpClient.h"
#include "engine/SmtpPasswords.h"
#include "engine/SmtpSignIn.h"
#include "tests/engine/NetnsLab.h"
#include "tests/engine/SmtpOneMail.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// The password the real servers accept through "--auth ops:s3cret"; ExpectNoPassword searches for
// it in shown texts.
constexpr const char* kPassword = "s3cret";

// Sign-in is on for user ops, with 10-s timeouts; each case picks the security and the password.
SmtpOptions SignInOptions(std::uint16_t port, int security, const std::string& password) {
  SmtpOptions options;
  options.port = port;
  options.timeouts = {10s, 10s, 10s, 10s, 10s, 10s};
  options.security = security;
  options.signIn = true;
  options.userName = "ops";
  options.password = password;
  return options;
}

// Nothing the user reads may carry the password, plain or as sent.
void ExpectNoPassword(const std::string& text) {
  EXPECT_EQ(text.find(kPassword), std::string::npos) << "password shown";
  // The Base64 form is checked as well, since that is how the AUTH commands carry it.
  EXPECT_EQ(text.find(Base64(kPassword)), std::string::npos) << "password shown";
}

TEST(SmtpAccountTest, NamesTheKeyringEntryByUserServerAndPort) {
  EXPECT_EQ(SmtpAccount("ops@example.com", "mail.example.com", 587),
            "smtp://ops@example.com@mail.example.com:587");
  // Port 0 is shown as 25.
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
  // MailServerOptions fills in no password from the settings.
  EXPECT_TRUE(options.password.empty());
}

TEST(SmtpSignInTest, OnlyLoopbackCountsAsThisMachine) {
  // Any 127.x address, ::1 and IPv4-mapped loopback count as loopback; unspecified addresses and
  // other networks do not.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},         {"127.8.9.10", true}, {"::1", true},
      {"::ffff:127.0.0.1", true},  {"198.18.1.2", false}, {"::ffff:198.18.1.2", false},
      {"0.0.0.0", false},          {"::", false},         {"2001:db8:1::2", false},
  };
  for (const auto& [text, loopback] : cases)
    EXPECT_EQ(IsLoopback(asio::ip::make_address(text)), loopback) << text;
}

// A real server that requires the sign-in.
struct RealCase {
  const char* name;
  std::vector<std::string> listen;  // the sink's options besides --auth
  int security;
  const char* password;
  // Expected connect result, one of the Connect codes.
  int connect;
};

class SmtpAuthRealTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(SmtpAuthRealTest, SignsInOrSaysWhyNot) {
  const RealCase& c = GetParam();
  test::TempDir dir;
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made()) << "openssl could not make the test certificates";
  std::vector<std::string> options;
  // CERT and KEY stand for the generated certificate and key files; any other option passes
  // through unchanged.
  for (const std::string& option : c.listen)
    options.push_back(option == "CERT" ? certificates.Path("server.pem")
                      : option == "KEY" ? certificates.Path("server.key")
                                        : option);
  test::RealSmtpServer server(dir.Path(), 0, options);
  ASSERT_NE(server.Port(), 0) << server.Problem();

  // Sent to the name localhost, which reaches the server over loopback; PlainToLoopback relies on
  // this to sign in without encryption.
  const auto outcome = test::SendOneMail(
      "localhost", SignInOptions(server.Port(), c.security, c.password), "Host down");
  EXPECT_EQ(outcome.connect, c.connect) << outcome.problem;
  // Checked in every case, including when the sign-in is refused.
  ExpectNoPassword(outcome.problem);
  if (c.connect == ConnectOk) {
    EXPECT_EQ(outcome.send, SendMailOk);
    const auto mail = server.WaitForMail(1);
    EXPECT_EQ(mail.from, "monitor@example.com");
    EXPECT_EQ(mail.subject, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(mail.body, "Host down\r\n");
  } else {
    // Only two failures occur in these cases: a refused password and a server offering no usable
    // method.
    EXPECT_EQ(outcome.problem, c.connect == ConnectAuthRefused
                                   ? "The SMTP server refused the user name or password!"
                                   : "The SMTP server offers no sign-in method Kestrelon can use "
                                     "(AUTH PLAIN or AUTH LOGIN)!");
  }
  // QUIT succeeds in every case, so a failed sign-in still ends the session.
  EXPECT_EQ(outcome.quit, QuitOk);
}

// Options for the test sink: --starttls or --tls with a certificate and key, and --auth with the
// user and password it accepts.
const std::vector<std::string> kStartTls = {"--starttls", "CERT", "KEY", "--auth", "ops:s3cret"};
const std::vector<std::string> kTls = {"--tls", "CERT", "KEY", "--auth", "ops:s3cret"};
// Both lists are taken by value and joined, so the constants passed in stay unchanged.
std::vector<std::string> Plus(std::vector<std::string> base, std::vector<std::string> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// A wrong password ends in ConnectAuthRefused. A TLS server without --auth offers no method. Only
// the loopback case signs in with SecurityNone.
INSTANTIATE_TEST_SUITE_P(
    Servers, SmtpAuthRealTest,
    ::testing::Values(
        RealCase{"StartTls", kStartTls, SecurityStartTls, kPassword, ConnectOk},
        RealCase{"StartTlsWrongPassword", kStartTls, SecurityStartTls, "guess", ConnectAuthRefused},
        RealCase{"Tls", kTls, SecurityTls, kPassword, ConnectOk},
        RealCase{"TlsWrongPassword", kTls, SecurityTls, "guess", ConnectAuthRefused},
        RealCase{"LoginOnly", Plus(kTls, {"--auth-only", "LOGIN"}), SecurityTls, kPassword,
                 ConnectOk},
        RealCase{"LoginOnlyWrongPassword", Plus(kTls, {"--auth-only", "LOGIN"}), SecurityTls,
                 "guess", ConnectAuthRefused},
        RealCase{"NoSignInOffered", {"--tls", "CERT", "KEY"}, SecurityTls, kPassword,
                 ConnectNoAuthMethod},
        RealCase{"PlainToLoopback", {"--auth", "ops:s3cret", "--auth-unencrypted"}, SecurityNone,
                 kPassword, ConnectOk}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact commands, from a server on loopback, where credentials may go
// unencrypted.
struct ScriptCase {
  const char* name;
  const char* extensions;  // the EHLO reply
  std::vector<std::string> answers;
  std::vector<std::string> sent;  // after EHLO
  int connect;
  const char* problem;
};

class SmtpAuthScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SmtpAuthScriptTest, SendsTheMechanismsCommands) {
  const ScriptCase& c = GetParam();
  // The greeting and the case's EHLO reply come first, followed by the case's answers in order.
  std::vector<std::string> script = {"220 hi\r\n", c.extensions};
  script.insert(script.end(), c.answers.begin(), c.answers.end());
  test::ScriptedSmtpServer server(script);
  SmtpOptions options = SignInOptions(server.Port(), SecurityNone, kPassword);
  const auto outcome = test::SendOneMail("127.0.0.1", options, "x");
  EXPECT_EQ(outcome.connect, c.connect);
  EXPECT_EQ(outcome.problem, c.problem);
  auto sent = server.Received();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "EHLO " + MailHostName() + "\r\n");
  // EHLO is always first and carries this machine's mail host name; it is removed so each case
  // lists only what follows it.
  sent.erase(sent.begin());
  EXPECT_EQ(sent, c.sent);
}

const std::string kQuit = "QUIT\r\n";
const std::string kBye = "221 bye\r\n";

// PlainBeforeLogin: with both offered, PLAIN is chosen and sent in one line. OldFormLogin: the
// lower-case "auth=" form is understood; LOGIN sends one line after each 334 prompt, and a 4xx
// reply gives ConnectAuthFailed with its code. UnknownMechanismsOnly: no AUTH line goes out, only
// QUIT.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, SmtpAuthScriptTest,
    ::testing::Values(
        ScriptCase{"PlainBeforeLogin", "250-hi\r\n250 AUTH LOGIN PLAIN\r\n",
                   {"535 5.7.8 no\r\n", kBye},
                   {"AUTH PLAIN AG9wcwBzM2NyZXQ=\r\n", kQuit}, ConnectAuthRefused,
                   "The SMTP server refused the user name or password!"},
        ScriptCase{"OldFormLogin", "250-hi\r\n250 auth=login\r\n",
                   {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "454 4.7.0 later\r\n", kBye},
                   {"AUTH LOGIN\r\n", "b3Bz\r\n", "czNjcmV0\r\n", kQuit}, ConnectAuthFailed,
                   "The SMTP server did not accept the sign-in!\n\nReply code: 454"},
        ScriptCase{"UnknownMechanismsOnly", "250-hi\r\n250 AUTH CRAM-MD5 XOAUTH2\r\n", {kBye},
                   {kQuit}, ConnectNoAuthMethod,
                   "The SMTP server offers no sign-in method Kestrelon can use (AUTH PLAIN or "
                   "AUTH LOGIN)!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmtpAuthNoPasswordTest, NothingIsSentWithoutAPassword) {
  test::ScriptedSmtpServer server({"220 hi\r\n", "250-hi\r\n250 AUTH PLAIN\r\n", kBye});
  const auto outcome =
      test::SendOneMail("127.0.0.1", SignInOptions(server.Port(), SecurityNone, ""), "x");
  // Without a password no connection is opened: the server receives nothing and quit stays -1.
  EXPECT_EQ(outcome.connect, ConnectNoPassword);
  EXPECT_EQ(outcome.problem, "No password is stored for signing in to the SMTP server!");
  EXPECT_EQ(outcome.quit, -1) << "no connection to end";
  EXPECT_TRUE(server.Received().empty());
}

// Records what the dialog would show and focus.
class RecordingView : public TestEmailView {
 public:
  // The style is dropped and only the text is kept.
  void ShowMessage(const std::string& text, unsigned) override { events.push_back(text); }
  void FocusField(EmailField field) override {
    // Named in EmailField order, here all six fields including those of the sign-in.
    static const char* kNames[] = {"server", "sender",    "recipient",
                                   "security", "user name", "password"};
    events.push_back(std::string("focus: ") + kNames[static_cast<int>(field)]);
  }
  std::vector<std::string> events;
};

// A mail server that would take the password unencrypted, on a host of a
// network of the test's own: the Test sends it nothing of the credentials.
TEST(SmtpAuthLabTest, CredentialsNeverGoUnencryptedToAnotherHost) {
  test::NetnsLab& lab = test::SharedLab();
  // h holds the server at kLabHost and c holds the client. The test skips when the lab cannot be
  // built.
  if (!lab.Ready()) GTEST_SKIP() << lab.Why();
  // Optional, so the server can be built inside the block that enters h and still be used after
  // it.
  std::optional<test::ScriptedSmtpServer> server;
  {
    test::InNamespace host(lab.Name("h"));
    ASSERT_TRUE(host.Entered());
    const std::vector<std::string> script = {"220 hi\r\n", "250-hi\r\n250 AUTH PLAIN LOGIN\r\n",
                                             kBye};
    server.emplace(script, AF_INET, test::kLabHost);
  }
  test::InNamespace client(lab.Name("c"));
  ASSERT_TRUE(client.Entered());
  RecordingView view;
  SmtpOptions options = SignInOptions(server->Port(), SecurityNone, kPassword);
  SendTestEmail(view, {test::kLabHost, "monitor@example.com", "ops@example.com", "", ""}, options);
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"The connection to the SMTP server is not encrypted, so the "
                                      "user name and password were not sent! Choose STARTTLS or "
                                      "SSL/TLS.",
                                      "focus: security"}));
  // Only EHLO and QUIT arrive: the AUTH offer is seen, but no credentials are sent.
  EXPECT_EQ(server->Received(),
            (std::vector<std::string>{"EHLO " + MailHostName() + "\r\n", kQuit}));
}

// The same rule without a network of the test's own, so it runs unprivileged
// too: with only 127.0.0.1 counting as this machine, 127.0.0.2 stands for
// another host.
bool OnlyFirstLoopbackIsThisMachine(const asio::ip::address& address) {
  return address == asio::ip::make_address("127.0.0.1");
}

TEST(SmtpAuthThisMachineTest, CredentialsGoUnencryptedOnlyToThisMachine) {
  struct Case {
    const char* server;
    std::vector<std::string> answers;  // after the EHLO reply
    std::vector<std::string> events;
    std::vector<std::string> received;
  };
  const std::string ehlo = "EHLO " + MailHostName() + "\r\n";
  const Case cases[] = {
      {"127.0.0.2",
       {kBye},
       {"The connection to the SMTP server is not encrypted, so the user name and password were "
        "not sent! Choose STARTTLS or SSL/TLS.",
        "focus: security"},
       {ehlo, kQuit}},
      {"127.0.0.1",
       {"535 no\r\n", kBye},
       {"The SMTP server refused the user name or password!", "focus: password"},
       {ehlo, "AUTH PLAIN AG9wcwBzM2NyZXQ=\r\n", kQuit}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> script = {"220 hi\r\n", "250-hi\r\n250 AUTH PLAIN LOGIN\r\n"};
    script.insert(script.end(), c.answers.begin(), c.answers.end());
    // Each case's server listens on IPv4 at the case's address.
    test::ScriptedSmtpServer server(script, AF_INET, c.server);
    SmtpOptions options = SignInOptions(server.Port(), SecurityNone, kPassword);
    options.isThisMachine = OnlyFirstLoopbackIsThisMachine;
    RecordingView view;
    SendTestEmail(view, {c.server, "monitor@example.com", "ops@example.com", "", ""}, options);
    EXPECT_EQ(view.events, c.events) << c.server;
    EXPECT_EQ(server.Received(), c.received) << c.server;
  }
}

// The Test's messages for the sign-in, and the field it leads the user to.
struct TestCase {
  const char* name;
  std::vector<std::string> script;
  const char* password;
  std::vector<std::string> events;
};

class SendTestEmailSignInTest : public ::testing::TestWithParam<TestCase> {};

TEST_P(SendTestEmailSignInTest, FocusesTheFieldAtFault) {
  const TestCase& c = GetParam();
  test::ScriptedSmtpServer server(c.script);
  RecordingView view;
  SendTestEmail(view, {"127.0.0.1", "monitor@example.com", "ops@example.com", "", ""},
                SignInOptions(server.Port(), SecurityNone, c.password));
  EXPECT_EQ(view.events, c.events);
}

// WrongPassword and SignedIn run a full PLAIN exchange. NoPassword scripts only a greeting because
// nothing is exchanged without a password. NoSignInOffered gives an EHLO reply without AUTH and
// focuses security.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SendTestEmailSignInTest,
    ::testing::Values(
        TestCase{"WrongPassword",
                 {"220 hi\r\n", "250-hi\r\n250 AUTH PLAIN\r\n", "535 no\r\n", kBye},
                 "guess",
                 {"The SMTP server refused the user name or password!", "focus: password"}},
        TestCase{"NoPassword",
                 {"220 hi\r\n"},
                 "",
                 {"No password is stored for signing in to the SMTP server!", "focus: password"}},
        TestCase{"NoSignInOffered",
                 {"220 hi\r\n", "250 8BITMIME\r\n", kBye},
                 kPassword,
                 {"The SMTP server offers no sign-in method Kestrelon can use (AUTH PLAIN or AUTH "
                  "LOGIN)!",
                  "focus: security"}},
        TestCase{"SignedIn",
                 {"220 hi\r\n", "250-hi\r\n250 AUTH PLAIN\r\n", "235 ok\r\n", "250 ok\r\n",
                  "250 ok\r\n", "354 go\r\n", "250 ok\r\n", kBye},
                 kPassword,
                 {"The test e-mail will appear in the inbox of the specified recipient."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrelon
