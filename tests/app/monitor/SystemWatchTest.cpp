// Runs under dbus-run-session: python3-dbusmock's NetworkManager and logind
// stand on the test's own bus in place of the system's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <chrono>
#include <thread>

#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "app/monitor/MonitorCore.h"
#include "desktop/SystemWatch.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

using test::EngineTestFrame;

const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// One python3-dbusmock template on the session bus, as long as it lives.
class MockService {
 public:
  MockService(const char* templateName, QString service, QString path)
      : service_(std::move(service)), path_(std::move(path)) {
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/bin/python3", "/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
            templateName, nullptr);
      _exit(127);
    }
    Pump([&] { return Registered(); });
  }
  ~MockService() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Registered() const {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(service_);
  }
  QDBusMessage Call(const QString& method, const QVariantList& arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, kMock, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
  }
  int CallsOf(const QString& method) const {
    const QDBusMessage reply = Call(QStringLiteral("GetMethodCalls"), {method});
    if (reply.type() != QDBusMessage::ReplyMessage) return -1;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    int calls = 0;
    list.beginArray();
    while (!list.atEnd()) {
      list.beginStructure();
      qulonglong time;
      QString name;
      QVariantList args;
      list >> time >> name >> args;
      list.endStructure();
      ++calls;
    }
    list.endArray();
    return calls;
  }

  template <class Pred>
  static bool Pump(Pred pred, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  QString service_, path_;
  pid_t pid_ = -1;
};

// A TCP service on loopback, for as long as it is open.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(NetworkOnline, NetworkManagersStateAndConnectivity) {
  struct Case {
    std::optional<uint> state, connectivity;
    std::optional<bool> online;
  };
  // States: 10 asleep, 20 disconnected, 40 connecting, 50 local, 70 global;
  // connectivity: 1 none, 3 limited, 4 full.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt}, {0, 4, std::nullopt}, {10, 0, false},
      {20, 4, false}, {40, 0, false}, {50, 3, true}, {70, 4, true}, {70, 1, false},
      {std::nullopt, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetworkOnline(c.state, c.connectivity), c.online)
        << c.state.value_or(999) << " " << c.connectivity.value_or(999);
}

class SystemWatchTest : public ::testing::Test {
 protected:
  static constexpr int kHosts = 3;

  void SetUp() override {
    if (!qEnvironmentVariableIsSet("KESTRELON_PRIVATE_BUS"))
      GTEST_SKIP() << "needs a private bus (dbus-run-session)";
    // The own link is the loopback here: it answers whatever happens.
    profile_.WriteString(kNetworkSection, kLinkTargetsKey, "127.0.0.1");
    profile_.WriteInt(kOptionsSection, kHostNumberKey, kHosts);
    for (int i = 0; i < kHosts; ++i) {
      HostRecord host;
      host.name = "127.0.0.1";
      host.verify = 1;
      host.port = listeners_[i].Port();
      host.protocol = Tcp;
      host.interval = 60;
      host.timeout = 2;
      host.audibleAlert = 1;
      host.audible.audibleSchedule = {1, 1, 100};
      host.notificationAlert = 1;
      host.notification.notificationSchedule = {1, 1, 100};
      host.messageBox.messageSchedule = host.email.emailSchedule = host.file.fileSchedule = {1, 1, 1};
      WriteHostKeys(profile_, i + 1, host);
    }
  }

  void Start() {
    ASSERT_TRUE(core_.Load());
    core_.WatchSystem(QDBusConnection::sessionBus());
    ASSERT_TRUE(MockService::Pump([&] { return LinkMetric() == "1" && AllAre(ServiceOk); }));
  }
  bool AllAre(int status) {
    for (int i = 0; i < kHosts; ++i)
      if (core_.Hosts().Get(i).status != status) return false;
    return true;
  }
  void CheckAllNow() {
    for (int i = 0; i < kHosts; ++i) core_.CheckNow(i + 1);
  }
  std::string LinkMetric() const {
    const std::string text = core_.Metrics()->Exposition();
    const std::size_t at = text.find("\nkestrelon_link_up ");
    return at == std::string::npos ? "" : text.substr(at + 19, 1);
  }
  int HostAlerts() const {
    int alerts = frame_.Beeps();
    for (const auto& shown : frame_.Notifications()) alerts += shown.request.position >= 0;
    return alerts;
  }
  std::vector<std::string> Notices() const {
    std::vector<std::string> notices;
    for (const auto& shown : frame_.Notifications())
      if (shown.request.position < 0) notices.push_back(shown.request.summary);
    return notices;
  }

  int argc_ = 1;
  char name_[10] = "test_core";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  test::TempDir dir_;
  MemoryProfile profile_;
  EngineTestFrame frame_;
  Listener listeners_[kHosts];
  MonitorCore core_{profile_, frame_, dir_.File("Kestrelon.dat"), ""};
};

TEST_F(SystemWatchTest, NetworkManagerOfflineHoldsTheHostsAlertsBackUntilItIsOnline) {
  MockService network("networkmanager", QStringLiteral("org.freedesktop.NetworkManager"),
                      QStringLiteral("/org/freedesktop/NetworkManager"));
  Start();
  const auto setState = [&](uint state) {
    network.Call(QStringLiteral("SetGlobalConnectionState"), {QVariant::fromValue(state)});
  };
  setState(20);  // disconnected
  ASSERT_TRUE(MockService::Pump([&] { return LinkMetric() == "0"; }));
  EXPECT_EQ(Notices(), std::vector<std::string>{"Network connection lost"});
  EXPECT_TRUE(core_.LinkDown());

  for (Listener& listener : listeners_) listener.Close();
  CheckAllNow();
  ASSERT_TRUE(MockService::Pump([&] { return AllAre(ServiceFailed) && core_.ChecksRunning() == 0; }));
  EXPECT_EQ(HostAlerts(), 0);

  setState(70);  // connected, global
  ASSERT_TRUE(MockService::Pump([&] { return LinkMetric() == "1"; }));
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_TRUE(Notices()[1].starts_with("Network connection back after ")) << Notices()[1];
  // Failing still once it is back: the alerts come as they always did.
  CheckAllNow();
  ASSERT_TRUE(MockService::Pump([&] { return HostAlerts() == 2 * kHosts; }));
}

TEST_F(SystemWatchTest, ASleepStopsTheChecksAndTheWakeStartsThemOnceTheLinkAnswers) {
  MockService login("logind", QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"));
  Start();
  ASSERT_TRUE(MockService::Pump([&] { return login.CallsOf(QStringLiteral("Inhibit")) == 1; }))
      << "a delay lock, so the checks stop before the machine sleeps";
  const auto prepareForSleep = [&](bool sleeping) {
    login.Call(QStringLiteral("EmitSignal"),
               {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                QStringLiteral("b"), QVariant::fromValue(QVariantList{sleeping})});
  };

  prepareForSleep(true);
  ASSERT_TRUE(MockService::Pump([&] { return core_.Asleep(); }));
  EXPECT_TRUE(core_.RunningTimers().empty());
  for (Listener& listener : listeners_) listener.Close();  // the hosts fail during the sleep
  QCoreApplication::processEvents();
  EXPECT_TRUE(AllAre(ServiceOk)) << "nothing is checked while asleep";

  prepareForSleep(false);
  ASSERT_TRUE(MockService::Pump([&] { return !core_.Asleep(); }));
  EXPECT_EQ(core_.RunningTimers().size(), static_cast<std::size_t>(kHosts));
  ASSERT_TRUE(MockService::Pump([&] { return AllAre(ServiceFailed) && HostAlerts() == 2 * kHosts; }))
      << "after the wake every host is checked at once, and really down";
  EXPECT_TRUE(Notices().empty());
  ASSERT_TRUE(MockService::Pump([&] { return login.CallsOf(QStringLiteral("Inhibit")) == 2; }))
      << "the delay lock is taken again for the next sleep";
}

}  // namespace
}  // namespace kestrelon
