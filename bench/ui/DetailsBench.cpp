// Prints how long the Details window takes to load and sort a long event
// log, and the longest stall of its event loop while 500 hosts report a
// round of checks. Run with QT_QPA_PLATFORM=offscreen on a quiet machine.
#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/FrameServices.h"
#include "eventlog/EventLog.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon {
namespace {

constexpr int kLogLines = 100000;

// The log starts with a start-up header, then one event per line; the hosts appear in scattered
// order, since 7919 and 500 share no factor and so each run of 500 lines names every host once.
void WriteLog(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "Kestrelon started at 12/01/26 10:00:00\n\n";
  const char* statuses[] = {"Host is alive", "No answer from host", "Service OK", "Service failed"};
  for (int i = 0; i < kLogLines; ++i) {
    out << "Time: 12/01/26 10:" << (i / 60) % 60 << ':' << i % 60 << " Host: host-"
        << (i * 7919) % 500 << ".example Port: 80 Protocol: TCP Description: server "
        << i % 37 << " Status: " << statuses[i % 4] << '\n';
  }
}

// The widget is repainted at once and pending events are then handled, so the time taken includes
// the paint and any queued work it set off.
void Paint(QWidget& w) {
  w.repaint();
  QApplication::processEvents();
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void BenchEventsList() {
  test::TempDir dir;
  // Working in the temporary directory makes the log that WriteLog writes under kEventLogFile the
  // one the dialog reads.
  test::ScopedCwd cwd(dir.Path());
  WriteLog(kEventLogFile);
  test::FakeDetailsFrame frame;
  CDetailsDlg dlg(frame);
  dlg.show();
  Paint(dlg);

  QElapsedTimer t;
  t.start();
  dlg.findChild<QTabBar*>(QStringLiteral("1006"))->setCurrentIndex(1);  // loads the log
  Paint(dlg);
  std::printf("events list: load %d lines and paint: %.1f ms (%d rows)\n", kLogLines, Ms(t),
              dlg.EventsList().Model().rowCount());
  t.restart();
  // The first click on column 1 sorts by Host; the same click again reverses that order.
  dlg.EventsList().OnHeaderClick(1);
  Paint(dlg);
  std::printf("events list: sort by Host and paint: %.1f ms\n", Ms(t));
  t.restart();
  dlg.EventsList().OnHeaderClick(1);
  Paint(dlg);
  std::printf("events list: reverse by Host and paint: %.1f ms\n", Ms(t));
  dlg.reject();
}

void BenchStatusRound() {
  test::TempDir dir;
  test::ScopedCwd cwd(dir.Path());
  test::FakeDetailsFrame frame;
  frame.monitoring = true;
  std::vector<HostRecord> hosts;
  for (int i = 0; i < kMaxHosts; ++i) hosts.push_back(test::MakeHost("host-" + std::to_string(i)));
  frame.AddHosts(hosts);
  CDetailsDlg dlg(frame);
  dlg.resize(1200, 900);
  dlg.show();
  Paint(dlg);

  // The engine's side: every check marks its host, posts, records, posts.
  int handled = 0;
  // The sink runs on the application's thread through the queued call, so only that thread touches
  // handled; a missing sink still counts the post as handled.
  const auto post = [&](int index, int status) {
    QMetaObject::invokeMethod(qApp, [&, index, status] {
      if (frame.sink) frame.sink(WM_HOST_STATUS, index, status);
      ++handled;
    }, Qt::QueuedConnection);
  };
  QElapsedTimer t;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer ticker;
  // A zero-interval timer ticks each time the event loop is free, so the longest gap between ticks
  // is the longest stall.
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = t.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  t.start();
  ticker.start();
  // Two passes over the hosts, first marking each as checking and then recording its result, post
  // 2 × kMaxHosts times; the loop below runs until all of them are handled.
  std::thread engine([&] {
    for (int i = 0; i < kMaxHosts; ++i) {
      frame.hosts.Edit([&](HostTable::Records& r, int&) {
        r[i].status = Verifying;
        r[i].checkStarted = "12/01/26 10:00:00";
      });
      post(i, Verifying);
    }
    for (int i = 0; i < kMaxHosts; ++i) {
      frame.hosts.Edit([&](HostTable::Records& r, int&) {
        r[i].status = i % 5 ? Alive : NoAnswer;
        r[i].since = "12/01/26 10:00:02";
      });
      post(i, i % 5 ? Alive : NoAnswer);
    }
  });
  while (handled < 2 * kMaxHosts) QApplication::processEvents(QEventLoop::AllEvents, 5);
  // The engine thread can finish its posts before they are all handled; joining here, after the
  // loop, is what keeps its captures alive until it is done.
  engine.join();
  // The final paint is inside the timed span.
  Paint(dlg);
  ticker.stop();
  std::printf("monitor list: %d notifications absorbed and painted in %.1f ms; longest event-loop stall %.1f ms\n",
              2 * kMaxHosts, Ms(t), static_cast<double>(longest) / 1e6);
  dlg.reject();
}

}  // namespace
}  // namespace kestrelon

int main(int argc, char** argv) {
  // An offscreen platform is set only when none is given, so a value chosen by the caller is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  kestrelon::BenchEventsList();
  kestrelon::BenchStatusRound();
  return 0;
}
