// Alert mail that signs in: the password comes from a source the engine
// asks, answering on a thread of its own as a keyring does.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/Alerts.h"
#include "tests/engine/AlertsFixture.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// Stands in for a keyring: records each account asked for, then either answers from a new thread
// per lookup or holds the callback until Release.
class FakePasswords : public SmtpPasswords {
 public:
  // answer: given from another thread; none: never answered until Release.
  explicit FakePasswords(std::optional<PasswordAnswer> answer) : answer_(std::move(answer)) {}
  // Joins every answering thread, so none can call back after the object is gone.
  ~FakePasswords() override {
    for (std::thread& thread : threads_) thread.join();
  }

  void Find(const std::string& account, std::function<void(PasswordAnswer)> done) override {
    std::lock_guard lock(mutex_);
    accounts_.push_back(account);
    // With no answer given, the callback is kept unanswered; the engine must give up on its own.
    if (!answer_) {
      held_.push_back(std::move(done));
      return;
    }
    // Each look-up gets its own copy of the answer and its own thread, mirroring a keyring that
    // answers asynchronously.
    threads_.emplace_back([answer = *answer_, done = std::move(done)] { done(answer); });
  }
  // Answers the held look-ups now, late.
  void Release() {
    std::lock_guard lock(mutex_);
    // Held callbacks are called on the caller's thread while the lock is held.
    for (auto& done : held_) done({"late", ""});
    held_.clear();
  }
  std::vector<std::string> Accounts() {
    std::lock_guard lock(mutex_);
    return accounts_;
  }

 private:
  std::optional<PasswordAnswer> answer_;
  std::mutex mutex_;
  std::vector<std::string> accounts_;
  std::vector<std::function<void(PasswordAnswer)>> held_;
  std::vector<std::thread> threads_;
};

class AlertsSignInTest : public AlertsFixture<test::EngineTestFrame> {
 protected:
  // Replaces the fixture's six 2 s limits with a 300 ms first limit and 10 s for the rest.
  AlertsSignInTest() { smtp_ = SmtpOptions::Waiting({300ms, 10s, 10s, 10s, 10s, 10s}); }
  // One failed check of a host whose mail signs in as ops to server.
  void Fail(SmtpPasswords* passwords, const std::string& server, std::uint16_t port,
            int security) {
    Configure([&](HostRecord& host) {
      // A whole new record per call, so counters and the previous case's settings do not carry
      // over.
      host = HostRecord{};
      host.name = "server1";
      host.emailAlert = host.fileAlert = 1;
      host.email = {server, "monitor@example.com", "ops@example.com", "", "", {1, 1, 1}};
      host.email.serverPort = port;
      host.email.security = security;
      host.email.signIn = 1;
      host.email.userName = "ops";
      host.file = {"/bin/true", "", "", 0, {1, 1, 1}};
    });
    // A null pointer means there is no password source at all.
    context_.passwords = passwords;
    // The fixture's single failed check, with its default NoAnswer result.
    AlertsFixture::Fail();
  }
};

// Without a password no connection is made; the failure is reported and
// counted like any mail failure, and the file alert still follows.
struct ProblemCase {
  const char* name;
  bool source;
  std::optional<PasswordAnswer> answer;
  const char* message;
};

TEST_F(AlertsSignInTest, NoPasswordIsReportedAndCounted) {
  // The fourth case gives a source with no answer, so FakePasswords holds the look-up and the
  // engine reports a timeout.
  const ProblemCase cases[] = {
      {"no keyring", false, std::nullopt,
       "No keyring is reachable, so the password for signing in to the SMTP server could not be "
       "read!"},
      {"the source's own words", true, PasswordAnswer{std::nullopt, "The keyring is locked."},
       "The keyring is locked."},
      {"nothing stored", true, PasswordAnswer{},
       "No password is stored for signing in to the SMTP server!"},
      {"no answer in time", true, std::nullopt,
       "The keyring did not answer in time, so the password for signing in to the SMTP server "
       "could not be read!"},
  };
  for (const ProblemCase& c : cases) {
    // This server only greets; a connection would leave received data behind.
    test::ScriptedSmtpServer server({"220 hi\r\n"});
    FakePasswords passwords(c.answer);
    // A null source gives the "no keyring" case.
    Fail(c.source ? &passwords : nullptr, "127.0.0.1", server.Port(), SecurityNone);
    EXPECT_EQ(frame_.Boxes(), std::vector<std::string>{c.message}) << c.name;
    // A mail that never left is still counted as given, as any failed mail is.
    EXPECT_EQ(Counters().emailAlertsGiven, 1u) << c.name;
    EXPECT_EQ(Counters().fileAlertsGiven, 1u) << c.name;
    // Proves no connection was made without a password.
    EXPECT_TRUE(server.Received().empty()) << c.name;
    passwords.Release();  // after the alert and its executor are gone
    // Empties the frame's record so the next case sees only its own boxes.
    frame_.Clear();
  }
}

TEST_F(AlertsSignInTest, MailSignsInWithThePasswordOfItsAccount) {
  test::Certificates certificates(dir_.Path());
  ASSERT_TRUE(certificates.Made());
  test::RealSmtpServer server(dir_.Path(), 0,
                              {"--tls", certificates.Path("server.pem"),
                               certificates.Path("server.key"), "--auth", "ops:s3cret"});
  ASSERT_NE(server.Port(), 0) << server.Problem();
  // The account asked for is built from the user name, the server and its port.
  const std::string account = "smtp://ops@127.0.0.1:" + std::to_string(server.Port());

  // A wrong password reaches the server, which refuses it: one box, and the alert still counts.
  FakePasswords wrong(PasswordAnswer{"guess", ""});
  Fail(&wrong, "127.0.0.1", server.Port(), SecurityTls);
  EXPECT_EQ(wrong.Accounts(), std::vector<std::string>{account});
  EXPECT_EQ(frame_.Boxes(),
            std::vector<std::string>{"The SMTP server refused the user name or password!"});
  EXPECT_EQ(Counters().emailAlertsGiven, 1u);
  frame_.Clear();

  FakePasswords right(PasswordAnswer{"s3cret", ""});
  Fail(&right, "127.0.0.1", server.Port(), SecurityTls);
  // No boxes at all: with the right password, sign-in and delivery both succeed.
  EXPECT_EQ(frame_.Boxes(), std::vector<std::string>{});
  EXPECT_EQ(server.WaitForMail(1).from, "monitor@example.com");
}

}  // namespace
}  // namespace kestrelon
