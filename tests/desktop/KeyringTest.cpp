// The desktop keyring against a real Secret Service (gnome-keyring).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/Keyring.h"
#include "tests/support/KeyringDaemon.h"

namespace kestrelon {
namespace {

using KeyringService = test::KeyringTest;

// Asked from another thread, as the engine asks: the answer comes while this
// thread runs its event loop, and the asking thread never waits for it.
PasswordAnswer FindFromAnotherThread(Keyring& keyring, const std::string& account) {
  std::mutex mutex;
  std::optional<PasswordAnswer> answer;
  std::thread engine([&] {
    keyring.Find(account, [&](PasswordAnswer given) {
      std::lock_guard lock(mutex);
      answer = std::move(given);
    });
  });
  engine.join();
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (answer || waited.elapsed() > 20000) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return answer.value_or(PasswordAnswer{std::nullopt, "no answer"});
}

TEST_F(KeyringService, StoresFindsAndForgetsOneEntryPerAccount) {
  Keyring keyring;
  const std::string account = SmtpAccount("me@example.com", "mail.example.com", 587);
  const std::string other = SmtpAccount("me@example.com", "mail.example.com", 465);
  EXPECT_EQ(keyring.StoreNow(account, "pässwörd with blanks "), "");
  EXPECT_EQ(test::StoredPassword(account), "pässwörd with blanks ") << "as other programs read it";

  const PasswordAnswer found = FindFromAnotherThread(keyring, account);
  EXPECT_EQ(found.password, "pässwörd with blanks ");
  EXPECT_EQ(found.problem, "");
  const PasswordAnswer missing = keyring.FindNow(other);
  EXPECT_EQ(missing.password, std::nullopt);
  EXPECT_EQ(missing.problem,
            "No password is stored in the keyring for smtp://me@example.com@mail.example.com:465.");

  EXPECT_EQ(keyring.StoreNow(account, "second"), "");
  EXPECT_EQ(keyring.FindNow(account).password, "second") << "a new password replaces the old";
  EXPECT_EQ(keyring.ForgetNow(account), "");
  EXPECT_EQ(test::StoredPassword(account), "");
  EXPECT_EQ(keyring.FindNow(account).password, std::nullopt);
  EXPECT_EQ(keyring.ForgetNow(account), "") << "nothing stored is as good as forgotten";
}

// The engine relies on one answer per question, whatever happens to the keyring.
TEST_F(KeyringService, AQuestionLeftWhenTheKeyringGoesIsStillAnswered) {
  auto keyring = std::make_unique<Keyring>();
  std::atomic<int> answers = 0;
  PasswordAnswer last{"not answered", ""};
  keyring->Find(SmtpAccount("me", "mail.example.com", 25), [&](PasswordAnswer answer) {
    last = std::move(answer);
    ++answers;
  });
  keyring.reset();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last.password, std::nullopt);
  EXPECT_EQ(last.problem, "The keyring closed before it answered.");
}

// libsecret keeps its session with the first Secret Service it met; a keyring
// that restarts (KeePassXC closed and opened again) is still found.
TEST(KeyringRestart, AKeyringThatRestartsIsFoundAgain) {
  if (!test::KeyringDaemon::OnPrivateBus()) GTEST_SKIP() << "needs a private session bus";
  test::TempDir folder;
  Keyring keyring;
  const std::string account = SmtpAccount("me", "restart.example", 587);
  {
    test::KeyringDaemon first(folder.Path());
    ASSERT_TRUE(first.Running()) << first.Problem();
    ASSERT_EQ(keyring.StoreNow(account, "kept"), "");
  }
  test::KeyringDaemon second(folder.Path());
  ASSERT_TRUE(second.Running()) << second.Problem();
  EXPECT_EQ(keyring.FindNow(account).password, "kept") << keyring.FindNow(account).problem;
  EXPECT_EQ(keyring.StoreNow(account, "new"), "");
  EXPECT_EQ(keyring.FindNow(account).password, "new");
}

// A locked keyring says so, also where it holds the entry asked for: "no
// password stored" would send the user to store one again.
TEST(KeyringLocked, ALockedKeyringIsReportedAsLocked) {
  if (!test::KeyringDaemon::OnPrivateBus()) GTEST_SKIP() << "needs a private session bus";
  test::TempDir folder;
  test::KeyringDaemon daemon(folder.Path());
  ASSERT_TRUE(daemon.Running()) << daemon.Problem();
  Keyring keyring;
  const std::string stored = "metrics://prom", other = "metrics://nobody";
  ASSERT_EQ(keyring.StoreNow(stored, "kept"), "");
  QDBusMessage lock = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
  lock << QVariant::fromValue(QList<QDBusObjectPath>{
      QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
  ASSERT_EQ(QDBusConnection::sessionBus().call(lock).type(), QDBusMessage::ReplyMessage);

  const PasswordAnswer locked = keyring.FindNow(stored);
  EXPECT_EQ(locked.password, std::nullopt);
  EXPECT_EQ(locked.problem, "The keyring is locked, so the password for metrics://prom was not read.");
  EXPECT_TRUE(locked.locked);
  const PasswordAnswer missing = keyring.FindNow(other);
  EXPECT_EQ(missing.problem, "No password is stored in the keyring for metrics://nobody.");
  EXPECT_FALSE(missing.locked);
}

}  // namespace
}  // namespace kestrelon
