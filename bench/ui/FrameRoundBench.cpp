// Prints what a user would feel of a round of 500 checks: how long the round
// takes through the real main window and engine, the longest stall of the
// user-interface event loop while the open Details window follows it, and
// how long Exit takes with 500 checks still in flight. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/CMainFrame.h"
#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "tests/support/TempDir.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon {
namespace {

constexpr int kHosts = 500;

// A UDP port that takes datagrams and never answers: each service check
// then waits its full second, so checks stay in flight.
int SilentUdpPort(int* fd) {
  *fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void WriteHosts(Profile& profile, int silentPort) {
  profile.WriteInt(kOptionsSection, kHostNumberKey, kHosts);
  for (int i = 0; i < kHosts; ++i) {
    HostRecord h;
    h.name = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    h.interval = 360;
    h.timeout = 1;
    h.packetSize = 32;
    h.retries = 0;
    h.verify = silentPort ? 1 : 0;
    h.port = silentPort;
    h.protocol = Udp;
    WriteHostKeys(profile, i + 1, h);
  }
}

bool AllRecorded(HostTable& hosts) {
  return hosts.Read([](const HostTable::Records& r, int count) {
    for (int i = 0; i < count; ++i)
      if (r[i].status == Verifying || r[i].status == NotChecked) return false;
    return true;
  });
}

// The largest gap between ticks of a 1 ms timer while it runs.
class StallMeter {
 public:
  StallMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.nsecsElapsed());
      clock_.restart();
    });
    timer_.setTimerType(Qt::PreciseTimer);
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start(1);
  }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void Round(const char* title, int silentPort) {
  test::TempDir dir;
  QtProfile profile(QString::fromStdString(dir.File("Kestrelon.conf")));
  WriteHosts(profile, silentPort);
  auto frame = std::make_unique<CMainFrame>(profile, dir.File("Kestrelon.dat"));
  auto details = std::make_unique<CDetailsDlg>(*frame);
  details->show();
  QApplication::processEvents();

  QElapsedTimer round;
  round.start();
  if (!frame->OnCreate()) {
    std::printf("%s: start-up failed (tray or ICMP)\n", title);
    return;
  }
  std::printf("%s: start-up with %d hosts (load, timers, first checks started): %.1f ms\n",
              title, kHosts, static_cast<double>(round.nsecsElapsed()) / 1e6);
  if (silentPort) {
    while (round.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer exit;
    exit.start();
    details.reset();
    frame.reset();
    std::printf("%s: Exit with 500 checks in flight: %.1f ms\n", title,
                static_cast<double>(exit.nsecsElapsed()) / 1e6);
    return;
  }
  while (!AllRecorded(frame->Hosts())) QApplication::processEvents(QEventLoop::AllEvents, 5);

  // The next round, as Refresh starts it, with the meter running.
  StallMeter stalls;
  stalls.Start();
  round.restart();
  frame->StopMonitor();
  frame->StartMonitor();
  while (AllRecorded(frame->Hosts())) QApplication::processEvents(QEventLoop::AllEvents, 1);
  while (!AllRecorded(frame->Hosts())) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double roundMs = static_cast<double>(round.nsecsElapsed()) / 1e6;
  // Let the last notifications reach the window before reading the meter.
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  details.reset();
  std::printf("%s: round of %d hosts through the main window: %.1f ms; longest event-loop "
              "stall with the Details window open: %.1f ms\n",
              title, kHosts, roundMs, stalls.LongestMs());
}

}  // namespace
}  // namespace kestrelon

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrelon::CSystemTray::SetTrayAvailableForTest(true);
  kestrelon::ScopedMessageBoxAnswers noBoxes;
  kestrelon::Round("answering loopback hosts", 0);
  int fd = -1;
  kestrelon::Round("silent UDP service", kestrelon::SilentUdpPort(&fd));
  ::close(fd);
  return 0;
}
