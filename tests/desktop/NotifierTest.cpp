// Runs under dbus-run-session: the session bus is the test's own, and the
// notification service on it is python3-dbusmock's notification daemon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusMetaType>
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
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// The notification daemon of python3-dbusmock, logging every call it takes.
class MockNotificationService {
 public:
  explicit MockNotificationService(const std::string& log) : log_(log) {
    pid_ = fork();
    if (pid_ == 0) {
      // The full path as argv[0] too, or Python takes the prefix of whichever is first on PATH.
      execl("/usr/bin/python3", "/usr/bin/python3", "-m", "dbusmock", "--template",
            "notification_daemon", "-l", log.c_str(), nullptr);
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
    Emit(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
         {QVariant::fromValue(QDBusVariant(id)), QVariant::fromValue(QDBusVariant(action))});
  }
  // The user closed notification id (reason 2, dismissed).
  void Dismiss(uint id) {
    Emit(QStringLiteral("NotificationClosed"), QStringLiteral("uu"),
         {QVariant::fromValue(QDBusVariant(id)), QVariant::fromValue(QDBusVariant(2u))});
  }
  // The arguments of each call of method the service took, with the types
  // they had on the bus.
  static std::vector<QVariantList> Calls(const QString& method) {
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kMockInterface,
                                                      QStringLiteral("GetMethodCalls"));
    get << method;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    std::vector<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage) return calls;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      qulonglong time = 0;
      QVariantList args;
      list.beginStructure();
      list >> time >> args;
      list.endStructure();
      calls.push_back(args);
    }
    list.endArray();
    return calls;
  }
  static bool CallsReach(const QString& method, std::size_t count) {
    return QTest::qWaitFor([&] { return Calls(method).size() >= count; }, 10000);
  }

 private:
  static void Emit(const QString& signal, const QString& signature, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMockInterface,
                                                       QStringLiteral("EmitSignal"));
    call << kService << signal << signature << args;
    QDBusConnection::sessionBus().call(call);
  }

  std::string log_;
  pid_t pid_ = -1;
};

// Counts the service's NotificationClosed signals as they reach this
// process; made after the notifier, the notifier has seen each one first.
class ClosedSignals : public QObject {
  Q_OBJECT

 public:
  ClosedSignals() {
    QDBusConnection::sessionBus().connect(kService, kPath, kService,
                                          QStringLiteral("NotificationClosed"), this,
                                          SLOT(OnClosed(uint, uint)));
  }
  int count = 0;

 public slots:
  void OnClosed(uint, uint) { ++count; }
};

// What one Notify call carried: replaces_id, app_icon, summary, hints.
uint ReplacesId(const QVariantList& notify) { return notify.at(1).toUInt(); }
QVariantMap Hints(const QVariantList& notify) { return qdbus_cast<QVariantMap>(notify.at(6)); }

class Notifier : public ::testing::Test {
 protected:
  static NotificationRequest Request(bool critical = true, int position = 3,
                                     const std::string& host = "web") {
    return {position, host, "Kestrelon - " + host + " [port 80] - Service failed",
            "Time: t\nHost: " + host, critical};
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
  ASSERT_TRUE(service.CallsReach(QStringLiteral("Notify"), 1));
  const std::string log = service.Log();
  EXPECT_NE(log.find("Notify \"Kestrelon\" 0 \"example.kestrelon.Kestrelon\" "
                     "\"Kestrelon - web [port 80] - Service failed\" \"Time: t\nHost: web\" "
                     "[\"details\", \"Details\", \"pause-1h\", \"Pause 1 hour\"] "
                     "{\"desktop-entry\": \"example.kestrelon.Kestrelon\", \"urgency\": 2} -1"),
            std::string::npos)
      << log;
  notifier_.Show(Request(false, 4, "db"));
  // Each asked for again: the second goes out once the service's id for
  // the first is in, so both ids (1 and 2) are known before the actions come.
  notifier_.Show(Request());
  notifier_.Show(Request(false, 4, "db"));
  ASSERT_TRUE(service.CallsReach(QStringLiteral("Notify"), 4));
  // The notification service reads the urgency hint only as a D-Bus byte.
  const std::vector<QVariantList> calls = service.Calls(QStringLiteral("Notify"));
  for (const auto& [call, urgency] : {std::pair{calls[0], 2}, {calls[1], 1}}) {
    const QVariant sent = Hints(call).value(QStringLiteral("urgency"));
    EXPECT_STREQ(sent.typeName(), "uchar") << "D-Bus byte";
    EXPECT_EQ(sent.toInt(), urgency) << "a recovery notice is of normal urgency";
  }

  service.InvokeAction(1, QStringLiteral("pause-1h"));
  service.InvokeAction(2, QStringLiteral("details"));
  service.InvokeAction(77, QStringLiteral("details"));  // another program's
  service.InvokeAction(1, QStringLiteral("details"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return actions_.size() >= 3; }, 10000));
  EXPECT_EQ(actions_, (std::vector<std::pair<std::string, QString>>{
                          {"web", "pause-1h"}, {"db", "details"}, {"web", "details"}}));
  EXPECT_TRUE(fallbacks_.empty());
}

// One notification per host on the desktop: the next one about it takes its
// place, a withdrawn or dismissed one makes room for a new one.
TEST_F(Notifier, AHostsNotificationIsReplacedInPlaceAndWithdrawn) {
  MockNotificationService service(dir_.File("calls.log"));
  ASSERT_TRUE(service.Registered()) << "needs python3-dbusmock under /usr/bin/python3";
  ClosedSignals closed;
  const QString notify = QStringLiteral("Notify");
  const QString close = QStringLiteral("CloseNotification");
  notifier_.Show(Request());  // web: id 1
  ASSERT_TRUE(service.CallsReach(notify, 1));
  notifier_.Show(Request());
  ASSERT_TRUE(service.CallsReach(notify, 2));
  notifier_.Show(Request(true, 4, "db"));  // id 2
  ASSERT_TRUE(service.CallsReach(notify, 3));
  notifier_.Show(Request(false));
  ASSERT_TRUE(service.CallsReach(notify, 4));
  notifier_.Withdraw(4, "db");
  ASSERT_TRUE(service.CallsReach(close, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count == 1; }, 10000));
  notifier_.Show(Request(true, 4, "db"));  // id 3
  ASSERT_TRUE(service.CallsReach(notify, 5));
  service.Dismiss(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count == 2; }, 10000));
  notifier_.Show(Request());  // id 4
  ASSERT_TRUE(service.CallsReach(notify, 6));
  // Asked again and withdrawn before the service answered: the last word counts.
  notifier_.Show(Request(true, 5, "mx"));  // id 5
  notifier_.Show(Request(true, 5, "mx"));
  notifier_.Withdraw(5, "mx");
  ASSERT_TRUE(service.CallsReach(close, 2));

  std::vector<uint> replaced;
  for (const QVariantList& call : service.Calls(notify)) replaced.push_back(ReplacesId(call));
  EXPECT_EQ(replaced, (std::vector<uint>{0, 1, 0, 1, 0, 0, 0}));
  std::vector<uint> withdrawn;
  for (const QVariantList& call : service.Calls(close)) withdrawn.push_back(call.at(0).toUInt());
  EXPECT_EQ(withdrawn, (std::vector<uint>{2, 5}));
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
  EXPECT_EQ(fallbacks_, std::vector<std::string>{"Kestrelon - web [port 80] - Service failed"});
}

}  // namespace
}  // namespace kestrelon

#include "NotifierTest.moc"
