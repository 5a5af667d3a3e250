/*
 * Tests the monitor list model of the Details window. The tests cover the text and status picture
 * of each column, the rereading of a row when the frame's sink reports a host's status, and the
 * pictures and tips for hosts behind a failed parent or running slow. They also cover the echo
 * columns, and how the selection enables buttons, menu items and pausing. Each test builds a
 * FakeDetailsFrame with hosts, constructs CDetailsDlg over it, and changes the table through
 * frame.hosts.Edit before notifying the sink, as the monitor would.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QTreeView>

#include "tests/ui/details/FakeDetailsFrame.h"
#include "ui/details/CDetailsDlg.h"
#include "model/SettingsKeys.h"
#include "ui/details/StatusImages.h"
#include "tests/support/Mnemonics.h"

namespace kestrelon::test {
namespace {

QString Cell(CDetailsDlg& dlg, int row, int column) {
  return dlg.MonitorModel().index(row, column).data().toString();
}

// A picture of -1 means no picture: the image must exist, so the room is kept, but every pixel
// must be fully transparent. Any other value is compared pixel for pixel with StatusImage of that
// status.
bool ShowsPicture(CDetailsDlg& dlg, int row, int picture) {
  const QIcon shown = dlg.MonitorModel().index(row, 0).data(Qt::DecorationRole).value<QIcon>();
  const QImage image = shown.pixmap(kStatusImageSize).toImage();
  if (picture >= 0) return image == StatusImage(picture).pixmap(kStatusImageSize).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return false;
  return !image.isNull();  // room kept, nothing drawn
}

void Select(CDetailsDlg& dlg, const std::vector<int>& rows) {
  QItemSelectionModel& selection = *dlg.MonitorList().selectionModel();
  selection.clearSelection();
  for (int row : rows)
    selection.select(dlg.MonitorModel().index(row, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Columns 0 to 17 read: name, port, protocol, description, status, time, interval in minutes,
// timeout in seconds, packet size, retries, the four alert flags as Yes/No, and the four echo
// columns. A host without a service check shows N/A for port and protocol. MakeHost's defaults
// show as 10 min, 5 sec, 32 bytes and 3 retries.
TEST(MonitorList, FillShowsEverySettingInWords) {
  FakeDetailsFrame frame;
  HostRecord plain = MakeHost("alpha");
  plain.description = "gateway";
  plain.interval = 5;
  plain.timeout = 2;
  HostRecord dns = MakeHost("ns1", 1, 53, Udp);
  dns.audibleAlert = 0;
  dns.messageAlert = dns.emailAlert = dns.fileAlert = 1;
  dns.retries = 0;
  frame.AddHosts({plain, dns, MakeHost("web", 1, 80, Tcp)});
  CDetailsDlg dlg(frame);
  const std::vector<QStringList> expected = {
      {"alpha", "N/A", "N/A", "gateway", "", "", "5 min", "2 sec", "32 bytes", "3", "Yes", "No",
       "No", "No", "", "", "", ""},
      {"ns1", "53", "UDP", "", "", "", "10 min", "5 sec", "32 bytes", "0", "No", "Yes", "Yes",
       "Yes", "", "", "", ""},
      {"web", "80", "TCP", "", "", "", "10 min", "5 sec", "32 bytes", "3", "Yes", "No", "No",
       "No", "", "", "", ""}};
  ASSERT_EQ(dlg.MonitorModel().rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < expected[row].size(); ++column)
      EXPECT_EQ(Cell(dlg, row, column), expected[row][column]) << row << "," << column;
    EXPECT_TRUE(ShowsPicture(dlg, row, -1)) << "not checked yet: no picture";
  }
  EXPECT_EQ(dlg.MonitorModel().headerData(8, Qt::Horizontal, Qt::DisplayRole), "Packet size");
  dlg.reject();
}

// Verifying shows its text, and in place of since the time the check started, only while
// monitoring. Without monitoring the cells are blank, but the Verifying picture is still drawn.
// NotChecked shows neither text nor picture.
TEST(MonitorList, FillShowsStatusAndTimeAndAVerifyingHostOnlyWhileMonitoring) {
  struct Case {
    int status;
    bool monitoring;
    QString text;
    QString time;
  };
  const Case cases[] = {
      {Alive, false, "Host is alive", "since"},
      {ServiceFailed, true, "Service failed", "since"},
      {Verifying, true, "Verifying host...", "started"},
      {Verifying, false, "", ""},
      {NotChecked, true, "", ""},
  };
  for (const Case& c : cases) {
    FakeDetailsFrame frame;
    frame.monitoring = c.monitoring;
    HostRecord h = MakeHost("alpha");
    h.status = c.status;
    h.since = "since";
    h.checkStarted = "started";
    frame.AddHosts({h});
    CDetailsDlg dlg(frame);
    EXPECT_EQ(Cell(dlg, 0, 4), c.text) << c.status << c.monitoring;
    EXPECT_EQ(Cell(dlg, 0, 5), c.time) << c.status << c.monitoring;
    EXPECT_TRUE(ShowsPicture(dlg, 0, c.status == NotChecked ? -1 : c.status));
    dlg.reject();
  }
}

// The window rereads row 1 from the table when the notification arrives, so the table is changed
// first. A row number beyond the table is ignored.
TEST(MonitorList, StatusNotificationReadsTheTextsFromTheTableWhenItArrives) {
  FakeDetailsFrame frame;
  frame.monitoring = true;
  frame.AddHosts({MakeHost("alpha"), MakeHost("beta")});
  CDetailsDlg dlg(frame);
  ASSERT_TRUE(frame.sink);

  frame.hosts.Edit([](HostTable::Records& r, int&) {
    r[1].status = Verifying;
    r[1].checkStarted = "12/01/26 10:00:00";
  });
  frame.sink(WM_HOST_STATUS, 1, Verifying);
  EXPECT_EQ(Cell(dlg, 1, 4), "Verifying host...");
  EXPECT_EQ(Cell(dlg, 1, 5), "12/01/26 10:00:00");
  EXPECT_TRUE(ShowsPicture(dlg, 1, Verifying));

  frame.hosts.Edit([](HostTable::Records& r, int&) {
    r[1].status = NoAnswer;
    r[1].since = "12/01/26 10:00:07";
  });
  frame.sink(WM_HOST_STATUS, 1, NoAnswer);
  EXPECT_EQ(Cell(dlg, 1, 4), "No answer from host");
  EXPECT_EQ(Cell(dlg, 1, 5), "12/01/26 10:00:07");
  EXPECT_TRUE(ShowsPicture(dlg, 1, NoAnswer));
  EXPECT_EQ(Cell(dlg, 0, 4), "") << "the other row is untouched";

  frame.sink(WM_HOST_STATUS, 7, Alive);  // a row that is gone: nothing happens
  dlg.reject();
}

// A failing host behind a failed parent has a picture of its own and a tip
// that names the parent; the parent's return gives the row its own picture back.
TEST(MonitorList, AFailingHostBehindAFailedParentShowsItAndNamesTheParent) {
  // web depends on gate. web's failure shows its own picture until gate also fails. gate's
  // notification alone then gives web the ParentDown picture and a tip naming gate. A good result
  // for web shows Alive. When gate comes back, web returns to its own NoAnswer picture and loses
  // the tip.
  FakeDetailsFrame frame;
  frame.monitoring = true;
  HostRecord web = MakeHost("web");
  web.dependsOn = "gate";
  frame.AddHosts({MakeHost("gate"), web});
  CDetailsDlg dlg(frame);
  const auto result = [&](int row, int status) {
    // Sets both the status and the last result, then notifies the sink, as a finished check would.
    frame.hosts.Edit([&](HostTable::Records& r, int&) { r[row].status = r[row].lastResult = status; });
    frame.sink(WM_HOST_STATUS, row, status);
  };
  const auto image = [&](int row) {
    return dlg.MonitorModel().index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(
        kStatusImageSize).toImage();
  };
  const auto tip = [&](int row) {
    return dlg.MonitorModel().index(row, 0).data(Qt::ToolTipRole).toString();
  };
  const QImage held = ParentDownImage().pixmap(kStatusImageSize).toImage();
  result(1, NoAnswer);
  EXPECT_TRUE(ShowsPicture(dlg, 1, NoAnswer)) << "gate has not failed";
  result(0, NoAnswer);
  EXPECT_EQ(image(1), held) << "the parent's result reaches the row behind it";
  EXPECT_EQ(tip(1), "Alerts held back: gate, which this host depends on, is down");
  EXPECT_TRUE(ShowsPicture(dlg, 0, NoAnswer));
  EXPECT_EQ(tip(0), "");
  result(1, Alive);
  EXPECT_TRUE(ShowsPicture(dlg, 1, Alive)) << "a good host shows its result";
  result(1, NoAnswer);
  result(0, Alive);
  EXPECT_TRUE(ShowsPicture(dlg, 1, NoAnswer));
  EXPECT_EQ(tip(1), "");
  dlg.reject();
}

// Slow keeps the host's own picture while its checks fail: the failure says more.
TEST(MonitorList, ASlowHostShowsItsPictureAndTheLastCheckInTheTip) {
  // Each result adds a check of four echoes: 150 ms, lost, 160 ms and 140 ms. The median of the
  // three answers is 150 ms and one of four lost is 25 %. With the slow flag on an Alive host, the
  // row shows the Slow picture and these figures in its tip. A failed check shows its failure
  // picture with no tip even while still slow, and clearing the flag restores Alive.
  FakeDetailsFrame frame;
  frame.monitoring = true;
  frame.AddHosts({MakeHost("wan")});
  CDetailsDlg dlg(frame);
  const auto result = [&](int status, bool slow) {
    frame.hosts.Edit([&](HostTable::Records& r, int&) {
      r[0].status = r[0].lastResult = status;
      r[0].episode.slow = slow;
      r[0].echo.Add(SummariseEchoes({std::chrono::milliseconds(150), std::nullopt,
                                     std::chrono::milliseconds(160), std::chrono::milliseconds(140)}));
    });
    frame.sink(WM_HOST_STATUS, 0, status);
  };
  const auto tip = [&] {
    return dlg.MonitorModel().index(0, 0).data(Qt::ToolTipRole).toString();
  };
  const QImage slow = SlowImage().pixmap(kStatusImageSize).toImage();
  ASSERT_FALSE(slow.isNull()) << "the picture is among the resources";
  result(Alive, true);
  EXPECT_EQ(dlg.MonitorModel().index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(
                kStatusImageSize).toImage(),
            slow);
  EXPECT_EQ(tip(), "Slow (median 150 ms, loss 25 %)");
  result(NoAnswer, true);
  EXPECT_TRUE(ShowsPicture(dlg, 0, NoAnswer));
  EXPECT_EQ(tip(), "");
  result(Alive, false);
  EXPECT_TRUE(ShowsPicture(dlg, 0, Alive));
  EXPECT_EQ(tip(), "");
  dlg.reject();
}

TEST(MonitorList, EchoColumnsShowTheLastCheckLive) {
  FakeDetailsFrame frame;
  frame.monitoring = true;
  HostRecord checked = MakeHost("gw");
  checked.echo.address = "2001:db8::1";
  checked.echo.Add(SummariseEchoes({std::chrono::microseconds(42)}));
  frame.AddHosts({checked, MakeHost("beta")});
  CDetailsDlg dlg(frame);
  const QStringList titles = {"Address", "RTT", "Avg RTT", "Loss"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(dlg.MonitorModel().headerData(14 + i, Qt::Horizontal, Qt::DisplayRole), titles[i]);
  const auto tip = [&](int column) {
    return dlg.MonitorModel().headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
  };
  EXPECT_EQ(tip(15), "Median round trip of the last check's echoes");
  EXPECT_EQ(tip(16), "Average round trip over the last 20 checks since monitoring started");
  EXPECT_EQ(tip(17), "Echoes unanswered over the last 20 checks since monitoring started");
  EXPECT_EQ(tip(14), "");
  EXPECT_EQ(Cell(dlg, 0, 14), "2001:db8::1") << "filled from the table";
  EXPECT_EQ(Cell(dlg, 0, 15), "0.042 ms");

  frame.hosts.Edit([](HostTable::Records& r, int&) {
    r[1].status = Alive;
    r[1].echo.address = "198.18.1.2";
    r[1].echo.Add(SummariseEchoes({std::nullopt}));
    r[1].echo.Add(SummariseEchoes({std::chrono::microseconds(12'340)}));
    r[1].echo.Add(SummariseEchoes({std::chrono::microseconds(1'204'000)}));
  });
  frame.sink(WM_HOST_STATUS, 1, Alive);
  EXPECT_EQ(Cell(dlg, 1, 14), "198.18.1.2");
  EXPECT_EQ(Cell(dlg, 1, 15), "1204 ms");
  EXPECT_EQ(Cell(dlg, 1, 16), "608 ms");
  EXPECT_EQ(Cell(dlg, 1, 17), "33 %");

  frame.hosts.Edit([](HostTable::Records& r, int&) {
    r[1].status = NoAnswer;
    r[1].echo.Add(SummariseEchoes({std::nullopt}));
  });
  frame.sink(WM_HOST_STATUS, 1, NoAnswer);
  EXPECT_EQ(Cell(dlg, 1, 15), "") << "the last echo went unanswered";
  EXPECT_EQ(Cell(dlg, 1, 17), "50 %");
  dlg.reject();
}

// Edit needs exactly one selected row; Remove needs at least one. Clearing the selection disables
// both again.
TEST(MonitorList, SelectionEnablesEditAndRemove) {
  FakeDetailsFrame frame;
  frame.AddHosts({MakeHost("a"), MakeHost("b"), MakeHost("c")});
  CDetailsDlg dlg(frame);
  auto* edit = dlg.findChild<QWidget*>(QStringLiteral("1009"));
  auto* remove = dlg.findChild<QWidget*>(QStringLiteral("1010"));
  struct Case {
    std::vector<int> rows;
    bool edit;
    bool remove;
  };
  for (const Case& c : {Case{{}, false, false}, Case{{1}, true, true}, Case{{0, 2}, false, true},
                        Case{{}, false, false}}) {
    Select(dlg, c.rows);
    EXPECT_EQ(edit->isEnabled(), c.edit) << c.rows.size();
    EXPECT_EQ(remove->isEnabled(), c.remove) << c.rows.size();
  }
  dlg.reject();
}

// A fixed clock replaces utcNow so the pause end is known. "1 hour" (1431) pauses a and b until
// now + 3600, shown as "until" with the local short time and written to the store. An Alive host
// shows the Paused picture, and the unchecked host c stays blank. 1433 pauses b until resumed, and
// Resume (1434) clears only b, whose Alive picture returns. Moving the clock to exactly now + 3600
// ends a's pause.
TEST(MonitorList, SelectedHostsArePausedAndResumedFromTheContextMenu) {
  const std::int64_t now = 1'800'000'000;
  FakeDetailsFrame frame;
  frame.AddHosts({MakeHost("a"), MakeHost("b"), MakeHost("c")});
  frame.hosts.Edit([](HostTable::Records& r, int) { r[1].status = Alive; });
  CDetailsDlg dlg(frame);
  dlg.MonitorModel().utcNow = [&] { return now; };
  EXPECT_EQ(dlg.MonitorModel().headerData(20, Qt::Horizontal, Qt::DisplayRole), "Paused");
  Select(dlg, {});
  std::unique_ptr<QMenu> menu = dlg.MonitorContextMenu();
  // With nothing selected, the pause and resume items are disabled.
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("1431"))->isEnabled());
  EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("1434"))->isEnabled());

  Select(dlg, {0, 1});
  menu = dlg.MonitorContextMenu();
  QAction* hour = menu->findChild<QAction*>(QStringLiteral("1431"));
  ASSERT_TRUE(hour && hour->isEnabled());
  EXPECT_EQ(hour->text(), "&1 hour");
  EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("1434"))->text(), "Res&ume Alerts");
  // SharedMnemonics returns the shared keys; empty means no two items use the same key.
  EXPECT_EQ(test::SharedMnemonics(*menu), "") << "each item has a key of its own";
  dlg.OnCommand(1431);
  const QString until =
      "until " + QLocale().toString(QDateTime::fromSecsSinceEpoch(now + 3600).time(),
                                    QLocale::ShortFormat);
  EXPECT_EQ(Cell(dlg, 0, 20), until);
  EXPECT_EQ(Cell(dlg, 1, 20), until);
  EXPECT_EQ(Cell(dlg, 2, 20), "");
  const auto image = [&](int row) {
    return dlg.MonitorModel().index(row, 0).data(Qt::DecorationRole).value<QIcon>()
        .pixmap(kStatusImageSize).toImage();
  };
  EXPECT_EQ(image(1), PausedImage().pixmap(kStatusImageSize).toImage());
  EXPECT_TRUE(ShowsPicture(dlg, 2, -1));
  EXPECT_EQ(frame.Reopened().GetString(kOptionsSection, "Host 2 Paused Until"),
            std::to_string(now + 3600));

  Select(dlg, {1});
  dlg.OnCommand(1433);
  EXPECT_EQ(Cell(dlg, 1, 20), "until resumed");
  dlg.OnCommand(1434);
  EXPECT_EQ(Cell(dlg, 1, 20), "");
  EXPECT_TRUE(ShowsPicture(dlg, 1, Alive));
  EXPECT_EQ(frame.hosts.Get(0).pausedUntil, now + 3600) << "only the selected host resumed";
  dlg.MonitorModel().utcNow = [&] { return now + 3600; };
  EXPECT_EQ(Cell(dlg, 0, 20), "") << "the pause has run out";
  dlg.reject();
}

// Edit needs a single row and Remove at least one. Item 1011 follows only whether the frame
// reports sound playing, even with no selection. Items 1008, 1012, 1013 and 2 are enabled in every
// case.
TEST(MonitorList, ContextMenuEnabling) {
  struct Case {
    std::vector<int> rows;
    bool sound;
    bool edit;
    bool remove;
  };
  const Case cases[] = {{{}, false, false, false},
                        {{0}, false, true, true},
                        {{0, 1}, true, false, true},
                        {{}, true, false, false}};
  for (const Case& c : cases) {
    FakeDetailsFrame frame;
    frame.soundPlaying = c.sound;
    frame.AddHosts({MakeHost("a"), MakeHost("b")});
    CDetailsDlg dlg(frame);
    Select(dlg, c.rows);
    std::unique_ptr<QMenu> menu = dlg.MonitorContextMenu();
    const auto enabled = [&](int id) {
      QAction* a = menu->findChild<QAction*>(QString::number(id));
      // A missing action counts as disabled.
      return a && a->isEnabled();
    };
    EXPECT_EQ(enabled(1009), c.edit);
    EXPECT_EQ(enabled(1010), c.remove);
    EXPECT_EQ(enabled(1011), c.sound);
    for (int always : {1008, 1012, 1013, 2}) EXPECT_TRUE(enabled(always)) << always;
    dlg.reject();
  }
}

}  // namespace
}  // namespace kestrelon::test
