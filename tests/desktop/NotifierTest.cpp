// Runs under dbus-run-session: the session bus is the test's own, and the
// notification service on it is python3-dbusmock's notification daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <fstream>
#include <sstream>

#include "desktop/DesktopNotifier.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The notification daemon of python3-dbusmock, logging every call it takes.
class MockNotificationService {
 public:
  explicit MockNotificationService(const std::string& log) : log_(log) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/bin/python3", "python3", "-m", "dbusmock", "--template", "notification_daemon",
            "-l", log.c_str(), nullptr);
      _exit(127);
    }
    QTest::qWaitFor([] { return Registered(); }, 20000);
  }
  ~MockNotificationService() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    QTest::qWaitFor([] { return !Registered(); }, 5000);
  }
  static bool Registered() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The daemon says that the user chose action on notification id.
  void InvokeAction(uint id, const QString& action) {
    QDBusMessage invoke = QDBusMessage::createMethodCall(kService, kPath,
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("EmitSignal"));
    invoke << kService << QStringLiteral("ActionInvoked") << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(QDBusVariant(id)),
                         QVariant::fromValue(QDBusVariant(action))};
    QDBusConnection::sessionBus().call(invoke);
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

class Notifier : public ::testing::Test {
 protected:
  NotificationRequest Request(bool critical = true) {
    return {3, "web", "web [port 80] - Service failed", "Time: t\nHost: web", critical};
  }

  void SetUp() override {
    if (!getenv("KESTRELON_PRIVATE_BUS")) GTEST_SKIP() << "needs a private session bus";
  }

  test::TempDir dir_;
  std::vector<std::string> fallbacks_;
  std::vector<std::pair<std::string, QString>> actions_;
  DesktopNotifier notifier_{
      DesktopNotifier::Actions::DetailsAndPause,
      [this](const NotificationRequest& r) { fallbacks_.push_back(r.summary); },
      [this](const NotificationRequest& r, const QString& a) { actions_.emplace_back(r.hostName, a); }};
};

TEST_F(Notifier, ShowsNotificationsThroughTheDesktopServiceAndReportsTheirActions) {
  MockNotificationService service(dir_.File("calls.log"));
  ASSERT_TRUE(service.Registered()) << "needs python3-dbusmock under /usr/bin/python3";
  notifier_.Show(Request());
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.Log().find("Notify") != std::string::npos; },
                              10000));
  const std::string log = service.Log();
  EXPECT_NE(log.find("Notify \"Kestrelon\" 0 \"kestrelon\" \"web [port 80] - Service failed\" "
                     "\"Time: t\nHost: web\" [\"details\", \"Details\", \"pause-1h\", "
                     "\"Pause 1 hour\"] {\"desktop-entry\": \"kestrelon\", \"urgency\": 2} -1"),
            std::string::npos)
      << log;
  notifier_.Show(Request(false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.Log().find("\"urgency\": 1") != std::string::npos; },
                              10000))
      << "a recovery notice is of normal urgency";

  QTest::qWait(100);  // both replies in: ids 1 and 2 are ours
  service.InvokeAction(1, QStringLiteral("pause-1h"));
  service.InvokeAction(2, QStringLiteral("details"));
  service.InvokeAction(77, QStringLiteral("details"));  // another program's
  ASSERT_TRUE(QTest::qWaitFor([&] { return actions_.size() >= 2; }, 10000));
  QTest::qWait(200);
  EXPECT_EQ(actions_, (std::vector<std::pair<std::string, QString>>{{"web", "pause-1h"},
                                                                     {"web", "details"}}));
  EXPECT_TRUE(fallbacks_.empty());
}

TEST_F(Notifier, AProgramWithoutAWindowOffersThePauseOnly) {
  MockNotificationService service(dir_.File("calls.log"));
  ASSERT_TRUE(service.Registered()) << "needs python3-dbusmock under /usr/bin/python3";
  DesktopNotifier windowless(
      DesktopNotifier::Actions::PauseOnly, [](const NotificationRequest&) {},
      [](const NotificationRequest&, const QString&) {});
  windowless.Show(Request());
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.Log().find("Notify") != std::string::npos; },
                              10000));
  EXPECT_NE(service.Log().find("[\"pause-1h\", \"Pause 1 hour\"] {"), std::string::npos)
      << service.Log();
}

TEST_F(Notifier, WithoutANotificationServiceTheFallbackShowsIt) {
  MockNotificationService service(dir_.File("calls.log"));
  service.Stop();
  notifier_.Show(Request());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fallbacks_.empty(); }, 30000));
  EXPECT_EQ(fallbacks_, std::vector<std::string>{"web [port 80] - Service failed"});
}

}  // namespace
}  // namespace kestrelon
