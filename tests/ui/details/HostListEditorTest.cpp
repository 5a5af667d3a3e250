/*
 * Tests the Details window's host commands (1008 add, 1009 edit, 1010 remove, 1012 refresh) over a
 * fake frame that keeps a host table, a settings store and a log of the calls made on it. The
 * HostEditing fixture writes hosts to both table and store, builds the window, and replaces the
 * host dialog with a runner that replays queued answers. Each test stores its hosts before the
 * window is built, issues commands, then checks the model's cells, the message boxes shown, the
 * frame's call log and the store as reopened. Two tests instead drive the program's own dialog
 * through its modal windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include "engine/CheckRecording.h"
#include "desktop/MessageBoxes.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

// The Details window over a fake main window, its host dialog answered by
// the test: each run records what it was given and returns the next answer;
// an answer the dialog refuses as a duplicate is counted, and the user then
// cancels.
class HostEditing : public ::testing::Test {
 protected:
  // Builds the window over frame_ and installs the scripted host dialog. Each run records the
  // variant and the starting record, then takes the front of answers_. An empty queue means
  // Cancel. An answer the editor's duplicate test rejects is counted in refused_ and also returned
  // as nullopt, as if the user cancelled after the refusal.
  void Open() {
    dlg_ = std::make_unique<CDetailsDlg>(frame_);
    dlg_->Editor().SetDialogRunner(
        [this](DialogVariant variant, const HostRecord& given,
               const HostListEditor::DuplicateTest& isDuplicate,
               QWidget*) -> std::optional<HostRecord> {
          shownVariants_.push_back(variant);
          given_.push_back(given);
          // With no queued answer the dialog still counts as shown, so given_ and shownVariants_
          // grow while nothing changes.
          if (answers_.empty()) return std::nullopt;
          std::optional<HostRecord> answer = answers_.front();
          answers_.erase(answers_.begin());
          // A queued nullopt is a plain Cancel and never reaches the duplicate test.
          if (answer && isDuplicate(*answer)) {
            ++refused_;
            return std::nullopt;
          }
          return answer;
        });
  }
  // Only tests that built a window have one to close; dlg_ stays null otherwise.
  void TearDown() override {
    if (dlg_) dlg_->reject();
  }
  // Clears first, so an empty vector leaves nothing selected and each call replaces the earlier
  // selection; whole rows are selected, as the list's users do.
  void Select(std::vector<int> rows) {
    QItemSelectionModel& selection = *dlg_->MonitorList().selectionModel();
    selection.clearSelection();
    for (int row : rows)
      selection.select(dlg_->MonitorModel().index(row, 0),
                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QString Cell(int row, int column) { return dlg_->MonitorModel().index(row, column).data().toString(); }
  // Drains the recorded boxes, so each call returns only those shown since the previous drain.
  std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& r : MessageBoxes::TakeShown()) texts.push_back(r.text);
    return texts;
  }
  std::vector<std::string> Names(const HostTable& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.Count(); ++i) names.push_back(table.Get(i).name);
    return names;
  }
  // The count goes under Options/Host Number and each host's keys are written with 1-based
  // numbers, so the host at index 0 is Host 1 in the store.
  void StoreHosts(const std::vector<HostRecord>& hosts) {
    frame_.AddHosts(hosts);
    frame_.Settings().WriteInt("Options", "Host Number", static_cast<int>(hosts.size()));
    for (std::size_t i = 0; i < hosts.size(); ++i)
      WriteHostKeys(frame_.Settings(), static_cast<int>(i) + 1, hosts[i]);
  }

  ScopedMessageBoxAnswers boxes_;
  FakeDetailsFrame frame_;
  std::unique_ptr<CDetailsDlg> dlg_;
  // A queue consumed from the front, one answer per dialog run.
  std::vector<std::optional<HostRecord>> answers_;
  std::vector<DialogVariant> shownVariants_;
  std::vector<HostRecord> given_;
  // Reset by a test before each command whose refusals it counts.
  int refused_ = 0;
};

// Cases run in order against the same window, and each accepted host stays for the later cases. A
// name matches regardless of case. Port and protocol count only for a host with a service check:
// "ALPHA" with no check matches "Alpha", while "alpha" with a TCP check on port 80 does not. A
// change of protocol or port is enough to make a checked host new.
TEST_F(HostEditing, AddRefusesDuplicatesByCaseInsensitiveNameAndExactPortAndProtocol) {
  StoreHosts({MakeHost("Alpha"), MakeHost("web", 1, 80, Tcp)});
  Open();
  struct Case {
    HostRecord added;
    bool duplicate;
  };
  const Case cases[] = {
      {MakeHost("alpha"), true},
      {MakeHost("ALPHA", 0, 443, Udp), true},  // no service check: port and protocol read N/A
      {MakeHost("alpha", 1, 80, Tcp), false},
      {MakeHost("WEB", 1, 80, Tcp), true},
      {MakeHost("web", 1, 80, Udp), false},
      {MakeHost("web", 1, 8080, Tcp), false},
  };
  // Starts at the two stored hosts and gains one per accepted case: 2 + 3 = 5 at the end.
  int rows = 2;
  for (const Case& c : cases) {
    answers_ = {c.added};
    refused_ = 0;
    dlg_->OnCommand(1008);
    EXPECT_EQ(refused_, c.duplicate ? 1 : 0) << c.added.name;
    // The refusal happens inside the dialog runner, so the Details window itself shows no box.
    EXPECT_TRUE(Shown().empty()) << c.added.name;
    if (!c.duplicate) ++rows;
    EXPECT_EQ(dlg_->MonitorModel().rowCount(), rows) << c.added.name;
    EXPECT_EQ(frame_.hosts.Count(), rows);
  }
  // The store ends up with all five hosts, not just the two written at the start.
  EXPECT_EQ(frame_.LoadedHosts()->Count(), rows);
}

// The program's own dialog: OK on a duplicate says so and leaves everything
// typed in place, so the user can change the name and OK again.
TEST_F(HostEditing, AddOfADuplicateKeepsTheDialogOpenWithWhatWasTyped) {
  StoreHosts({MakeHost("alpha")});
  // No Open here: the program's own host dialog runs and OnNextModal fills it in.
  dlg_ = std::make_unique<CDetailsDlg>(frame_);
  bool stayedOpen = false;
  // The first accept is refused because "ALPHA" matches the stored "alpha". stayedOpen records
  // that the accept left the dialog visible and not Accepted. Renaming to "beta" then lets the
  // second accept close it.
  test::OnNextModal([&](QDialog* dialog) {
    test::Control<QLineEdit>(dialog, 1018)->setText("ALPHA");
    test::Control<QLineEdit>(dialog, 1025)->setText("42");
    test::Control<QLineEdit>(dialog, 1024)->setText("typed");
    dialog->accept();
    stayedOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
    EXPECT_EQ(Shown(), std::vector<std::string>{"This host already exists in the list."});
    EXPECT_EQ(test::Control<QLineEdit>(dialog, 1025)->text(), "42");
    EXPECT_EQ(test::Control<QLineEdit>(dialog, 1024)->text(), "typed");
    // Focus goes back to the name field, 1018, so the user can retype it.
    EXPECT_EQ(dialog->focusWidget(), test::Control<QLineEdit>(dialog, 1018));
    test::Control<QLineEdit>(dialog, 1018)->setText("beta");
    dialog->accept();
  });
  dlg_->OnCommand(1008);
  EXPECT_TRUE(stayedOpen);
  // The stored alpha plus beta. Interval 42 and the description come from fields 1025 and 1024,
  // typed before the refusal.
  ASSERT_EQ(frame_.hosts.Count(), 2);
  EXPECT_EQ(frame_.hosts.Get(1).name, "beta");
  EXPECT_EQ(frame_.hosts.Get(1).interval, 42);
  EXPECT_EQ(frame_.hosts.Get(1).description, "typed");
}

TEST_F(HostEditing, AddStartsFromTheDefaultsAndTheFixedValuesAndStoresTheHost) {
  Open();
  // The window's own defaults are changed before Add, so the starting record must pick them up
  // rather than any stored options.
  dlg_->Defaults().timeout = 9;  // as an options page applies it
  dlg_->Defaults().email.server = "mail.example";
  dlg_->Defaults().messageBox.sec = 45;
  dlg_->Defaults().recovery = {1, 1};
  dlg_->Defaults().emailAlert = 1;
  // With monitoring on, a new host is checked at once and gets a timer. The call log numbers hosts
  // from 1.
  frame_.monitoring = true;
  HostRecord added = MakeHost("gw", 0, 25, Udp);  // port and protocol unused without a check
  added.description = "router";
  added.recovery = {0, 1};
  answers_ = {added};
  dlg_->OnCommand(1008);

  // One dialog ran. Its starting record mixes the window's defaults (timeout, mail server, message
  // box seconds, recovery, e-mail alert) with fixed values: interval 10, port 0, no check, audible
  // alert on, message and file alerts off, address family 0.
  ASSERT_EQ(given_.size(), 1u);
  EXPECT_EQ(shownVariants_[0], DialogVariant::Add);
  const HostRecord& start = given_[0];
  EXPECT_EQ(start.timeout, 9);
  EXPECT_EQ(start.email.server, "mail.example");
  EXPECT_EQ(start.messageBox.sec, 45);
  EXPECT_EQ(start.recovery, (RecoverySettings{1, 1}));
  EXPECT_EQ(start.interval, 10);
  EXPECT_EQ(start.port, 0);
  EXPECT_EQ(start.verify, 0);
  EXPECT_EQ(start.audibleAlert, 1);
  EXPECT_EQ(start.messageAlert + start.fileAlert, 0);
  EXPECT_EQ(start.emailAlert, 1) << "switched on by the defaults";
  EXPECT_EQ(start.addressFamily, 0) << "factory default: any IP version";

  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"CheckNow 1", "SetHostTimer 1"}));
  EXPECT_EQ(Cell(0, 0), "gw");
  // A new host has no result yet, so its status cell is blank and its status is NotChecked.
  EXPECT_EQ(Cell(0, 4), "");
  const HostRecord entry = frame_.hosts.Get(0);
  EXPECT_EQ(entry.status, NotChecked);
  // Without a service check the port answered as 25 is kept as 0, while the protocol is kept, both
  // in the table and in the store.
  EXPECT_EQ(entry.port, 0);
  EXPECT_EQ(entry.protocol, Udp);

  const auto loaded = frame_.LoadedHosts();
  ASSERT_EQ(loaded->Count(), 1);
  HostRecord expected = added;
  expected.port = 0;
  EXPECT_EQ(loaded->Get(0), expected);
}

// Hosts go only into the table, yet after one add the store's count reads kMaxHosts. So the add
// writes the count from the whole table.
TEST_F(HostEditing, The500thHostIsAddedAndThe501stRefusedBeforeTheDialogOpens) {
  std::vector<HostRecord> hosts;
  for (int i = 0; i < kMaxHosts - 1; ++i) hosts.push_back(MakeHost("h" + std::to_string(i)));
  frame_.AddHosts(hosts);
  Open();
  answers_ = {MakeHost("last"), MakeHost("too many")};
  dlg_->OnCommand(1008);
  EXPECT_EQ(frame_.hosts.Count(), kMaxHosts);
  EXPECT_TRUE(Shown().empty());
  // At the limit the command stops before the dialog. given_ stays at the one earlier run and a
  // single MB_OK box reports the limit.
  dlg_->OnCommand(1008);
  EXPECT_EQ(given_.size(), 1u) << "the dialog must not open";
  const std::vector<MessageBoxRequest> shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Unable to add host. The maximum number of hosts is 500.");
  EXPECT_EQ(shown[0].style, MB_OK);
  EXPECT_EQ(frame_.hosts.Count(), kMaxHosts);
  EXPECT_EQ(frame_.Reopened().GetInt("Options", "Host Number", 0), kMaxHosts);
}

// One edit: a label, the host before, a function that makes the dialog's answer from it, and the
// status expected afterwards.
struct EditCase {
  const char* what;
  HostRecord before;
  void (*change)(HostRecord&);
  int statusAfter;
};

class EditHost : public HostEditing, public ::testing::WithParamInterface<EditCase> {};

// An edit that leaves the host's identity alone keeps its Alive status; a change of name (even of
// case only) or of port resets it to NotChecked. In every case the since text is kept and the
// alert counters are cleared. The row's status cells keep the old text until the next result
// arrives. The timer is killed, the host checked and the timer set again.
TEST_P(EditHost, KeepsTheResultUnlessTheIdentityChanged) {
  const EditCase& c = GetParam();
  HostRecord before = c.before;
  before.status = Alive;
  before.since = "since";
  before.counters.failures = 4;
  before.counters.audibleAlertsGiven = 2;
  before.email.server = "mail.example";
  // "other" comes first, so the edited host is row 1 and Host 2 in both the call log and the
  // store.
  StoreHosts({MakeHost("other"), before});
  frame_.monitoring = true;
  Open();
  Select({1});
  HostRecord after = before;
  c.change(after);
  answers_ = {after};
  dlg_->OnCommand(1009);

  ASSERT_EQ(given_.size(), 1u);
  EXPECT_EQ(shownVariants_[0], DialogVariant::Edit);
  // The edit dialog starts from the stored entry, alert settings included.
  EXPECT_EQ(given_[0].email.server, "mail.example") << "alert settings come from the entry";
  EXPECT_EQ(given_[0].name, before.name);
  EXPECT_EQ(given_[0].verify, before.verify);
  const HostRecord entry = frame_.hosts.Get(1);
  EXPECT_EQ(entry.status, c.statusAfter);
  EXPECT_EQ(entry.since, "since");
  // Counters are cleared even when the status stays.
  EXPECT_EQ(entry.counters, AlertCounters{});
  EXPECT_EQ(entry.name, after.name);
  EXPECT_EQ(Cell(1, 4), "Host is alive") << "the row keeps its result until the next one";
  EXPECT_EQ(Cell(1, 5), "since");
  EXPECT_EQ(frame_.calls,
            (std::vector<std::string>{"KillHostTimer 2", "CheckNow 2", "SetHostTimer 2"}));
  const auto loaded = frame_.LoadedHosts();
  EXPECT_EQ(loaded->Get(1).name, after.name);
  EXPECT_EQ(loaded->Get(1).description, after.description);
  EXPECT_EQ(loaded->Get(1).verify, after.verify);
  EXPECT_EQ(loaded->Get(1).recovery, after.recovery);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EditHost,
    ::testing::Values(
        EditCase{"description", MakeHost("alpha"),
                 [](HostRecord& h) {
                   // Description and recovery are outside the host's identity, so this case keeps
                   // Alive.
                   h.description = "new";
                   h.recovery = {1, 1};
                 },
                 Alive},
        EditCase{"name case", MakeHost("alpha"), [](HostRecord& h) { h.name = "Alpha"; }, NotChecked},
        EditCase{"port", MakeHost("web", 1, 80), [](HostRecord& h) { h.port = 81; }, NotChecked},
        EditCase{"verify off on port 0 TCP", MakeHost("web", 1, 0, Tcp),
                 [](HostRecord& h) { h.verify = 0; }, Alive}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::to_string(info.index); });

// Three refusals in a row, after each of which both hosts keep their names. First, a rename to
// "ALPHA" duplicates row 0. Second, the timer cannot be killed: the dialog still ran (given_
// reaches 2), but the rename to gamma is not applied. Third, two selected rows open no dialog at
// all.
TEST_F(HostEditing, EditRefusalsChangeNothing) {
  StoreHosts({MakeHost("alpha"), MakeHost("beta")});
  frame_.monitoring = true;
  Open();
  Select({1});
  answers_ = {MakeHost("ALPHA")};
  dlg_->OnCommand(1009);
  EXPECT_EQ(refused_, 1);
  frame_.killTimerOk = false;
  HostRecord renamed = MakeHost("gamma");
  answers_ = {renamed};
  dlg_->OnCommand(1009);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Unable to kill timer!"});
  EXPECT_EQ(Names(frame_.hosts), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(Cell(1, 0), "beta");
  Select({0, 1});
  dlg_->OnCommand(1009);
  EXPECT_EQ(given_.size(), 2u) << "two rows selected: no dialog";
}

// Removing b and c confirms once with a Yes/No question, then stops and restarts the monitor. d
// moves from index 3 to 1 and keeps its status and counters. The store is rewritten: count 3, no
// keys left for Hosts 4 and 5, and the Program Status key written above gone. d's pause moves with
// it to Host 2.
TEST_F(HostEditing, RemoveTwoOfFiveRewritesTheStoreAndRestartsTheMonitor) {
  std::vector<HostRecord> hosts;
  for (const char* name : {"a", "b", "c", "d", "e"}) hosts.push_back(MakeHost(name));
  hosts[3].status = ServiceOk;
  hosts[3].since = "since d";
  hosts[3].counters.failures = 2;
  hosts[3].pausedUntil = kPausedUntilResumed;
  StoreHosts(hosts);
  frame_.Settings().WriteInt("Options", "Program Status", 1);
  frame_.monitoring = true;
  Open();
  Select({1, 2});
  MessageBoxes::PushAnswer(IDYES);
  dlg_->OnCommand(1010);

  const std::vector<MessageBoxRequest> shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Are you sure you wish to remove these hosts?");
  EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"StopMonitor", "StartMonitor"}));
  EXPECT_EQ(Names(frame_.hosts), (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(frame_.hosts.Get(1).status, ServiceOk);
  EXPECT_EQ(frame_.hosts.Get(1).counters.failures, 2u);
  // Read exposes the raw slots past the count. Slots 3 and 4, which held d and e, must be blanked
  // so that a check begun for them finds no name to record against.
  frame_.hosts.Read([](const HostTable::Records& r, int) {
    EXPECT_EQ(r[3].name, "") << "a check of a moved host must not record";
    EXPECT_EQ(r[4].name, "");
  });

  QtProfile stored = frame_.Reopened();
  EXPECT_EQ(stored.GetInt("Options", "Host Number", 0), 3);
  EXPECT_FALSE(stored.Settings().contains("Options/Host 4 Name"));
  EXPECT_FALSE(stored.Settings().contains("Options/Host 5 Name"));
  EXPECT_FALSE(stored.Settings().contains("Options/Program Status"));
  EXPECT_EQ(Names(*frame_.LoadedHosts()), (std::vector<std::string>{"a", "d", "e"}));
  // d was Host 4 with kPausedUntilResumed, stored as "-1"; it is now Host 2. e, now Host 3, was
  // never paused.
  EXPECT_EQ(stored.GetString(kOptionsSection, "Host 2 Paused Until"), "-1") << "moved with d";
  EXPECT_EQ(stored.GetString(kOptionsSection, "Host 3 Paused Until"), "0");
  dlg_->reject();
  dlg_.reset();
  // Closing and destroying the window leaves the Timeout option in the store.
  EXPECT_TRUE(frame_.Reopened().Settings().contains("Options/Timeout"));
}

// Removing gate empties web's dependsOn and names the change in a second box. app's link to web
// stays. After the removal web and app sit at indexes 0 and 1, and the store is rewritten to
// match.
TEST_F(HostEditing, RemovingAParentClearsItsDependentsLinksAndSaysSo) {
  std::vector<HostRecord> hosts = {MakeHost("gate"), MakeHost("web"), MakeHost("app")};
  hosts[1].dependsOn = "gate";
  hosts[2].dependsOn = "web";
  StoreHosts(hosts);
  Open();
  Select({0});
  MessageBoxes::PushAnswer(IDYES);
  dlg_->OnCommand(1010);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Are you sure you wish to remove this host?",
                                               "web no longer depends on gate, which was removed."}));
  EXPECT_EQ(frame_.hosts.Get(0).dependsOn, "");
  EXPECT_EQ(frame_.hosts.Get(1).dependsOn, "web");
  QtProfile stored = frame_.Reopened();
  EXPECT_EQ(stored.GetString(kOptionsSection, "Host 1 Depends On"), "");
  EXPECT_EQ(stored.GetString(kOptionsSection, "Host 2 Depends On"), "web");
}

// An edit that would close a circle of parents is refused and changes nothing.
TEST_F(HostEditing, AParentThatClosesACircleIsRefused) {
  // web already depends on gate, so making gate depend on web would close the circle gate → web →
  // gate.
  std::vector<HostRecord> hosts = {MakeHost("gate"), MakeHost("web")};
  hosts[1].dependsOn = "gate";
  StoreHosts(hosts);
  Open();
  HostRecord circular = hosts[0];
  circular.dependsOn = "web";
  answers_ = {circular};
  Select({0});
  dlg_->OnCommand(1009);
  // The refusal comes after the dialog, and neither the table nor the store changes.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Hosts cannot depend on each other in a circle."}));
  EXPECT_EQ(frame_.hosts.Get(0).dependsOn, "");
  EXPECT_EQ(frame_.Reopened().GetString(kOptionsSection, "Host 1 Depends On"), "");
}

// A check under way keeps its host's position and name; the removal of
// another host must still keep its stale result out of the table and the log.
TEST_F(HostEditing, RemovalWhileAHostIsCheckedDropsThatCheck) {
  // A check of a, at index 0, is begun and reported as Verifying. Then c, at index 2, is removed.
  // a keeps its index, yet its status returns to NotChecked. Recording the earlier check then
  // fails, and the log file is never created. So a removal drops the checks under way even for
  // hosts that did not move.
  StoreHosts({MakeHost("a"), MakeHost("b"), MakeHost("c")});
  frame_.monitoring = true;
  Open();
  const std::optional<CheckStart> check = BeginCheck(frame_.hosts, 0, "t0");
  ASSERT_TRUE(check);
  frame_.sink(WM_HOST_STATUS, 0, Verifying);
  ASSERT_EQ(Cell(0, 4), "Verifying host...");
  Select({2});
  MessageBoxes::PushAnswer(IDYES);
  dlg_->OnCommand(1010);

  EXPECT_EQ(Names(frame_.hosts), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(frame_.hosts.Get(0).status, NotChecked);
  TempDir dir;
  EventLog log(dir.File("Kestrelon.dat"));
  EXPECT_FALSE(RecordResult(frame_.hosts, log, 0, *check, NoAnswer, "t1"));
  EXPECT_EQ(frame_.hosts.Get(0).status, NotChecked);
  EXPECT_FALSE(std::filesystem::exists(log.Path())) << "no line for a dropped result";
}

// No at the question removes nothing. After Yes, a monitor that will not stop gets a second box,
// and both hosts and rows stay.
TEST_F(HostEditing, RemoveAsksAndStopsWhenTheAnswerIsNoOrTheMonitorWillNotStop) {
  StoreHosts({MakeHost("a"), MakeHost("b")});
  frame_.monitoring = true;
  Open();
  Select({0});
  MessageBoxes::PushAnswer(IDNO);
  dlg_->OnCommand(1010);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Are you sure you wish to remove this host?"});
  frame_.stopMonitorOk = false;
  MessageBoxes::PushAnswer(IDYES);
  dlg_->OnCommand(1010);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Are you sure you wish to remove this host?",
                                               "Unable to stop monitor!"}));
  EXPECT_EQ(Names(frame_.hosts), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dlg_->MonitorModel().rowCount(), 2);
}

// A failed timer after the add and a failed restart after the removal are reported, but the store
// still holds the result of both changes: b and c.
TEST_F(HostEditing, TimerAndRestartFailuresAreReportedAndTheChangeStays) {
  StoreHosts({MakeHost("a"), MakeHost("b")});
  frame_.monitoring = true;
  frame_.setTimerOk = false;
  frame_.startMonitorOk = false;
  Open();
  answers_ = {MakeHost("c")};
  dlg_->OnCommand(1008);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Unable to set timer!"});
  Select({0});
  MessageBoxes::PushAnswer(IDYES);
  dlg_->OnCommand(1010);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Are you sure you wish to remove this host?",
                                               "Unable to start monitor!"}));
  EXPECT_EQ(Names(*frame_.LoadedHosts()), (std::vector<std::string>{"b", "c"}));
}

// Removing the last hosts sets the tray icon from failed back to running and gives the window the
// same icon. Monitoring is off in the fake frame, so no monitor calls are made.
TEST_F(HostEditing, RemovingEveryHostShowsTheRunningIconOnTrayAndWindow) {
  StoreHosts({MakeHost("a"), MakeHost("b")});
  frame_.trayIcon = IDI_HOST_FAILED;
  Open();
  Select({0, 1});
  MessageBoxes::PushAnswer(IDYES);
  dlg_->OnCommand(1010);
  EXPECT_EQ(frame_.trayIcon, IDI_MONITOR_RUNNING);
  EXPECT_EQ(dlg_->windowIcon().pixmap(32).toImage(),
            CSystemTray::LoadIcon(IDI_MONITOR_RUNNING).pixmap(32).toImage());
  EXPECT_EQ(frame_.hosts.Count(), 0);
  EXPECT_TRUE(frame_.calls.empty()) << "monitoring is stopped";
  EXPECT_EQ(frame_.LoadedHosts()->Count(), 0);
}

// Answers the host dialog once it is up: object name 104 (Add) or 105 (Edit).
void WhenDialogOpens(const QString& dialogId, std::function<void(QDialog&)> answer) {
  // Polls every 5 ms for the active modal widget, because the dialog only appears inside
  // OnCommand's modal loop. The timer stops and is scheduled for deletion before answer runs, so
  // each answer runs once. The dialogs are told apart by object name.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, dialogId, answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != dialogId) return;
    poll->stop();
    poll->deleteLater();
    answer(*dialog);
  });
  poll->start();
}

// The name typed as " g w " is stored as "gw": spaces are dropped inside the name as well as
// around it. The new host takes timeout 7 from the window's defaults and the fixed interval of 10.
TEST_F(HostEditing, TheHostDialogOfTheProgramAddsAndEdits) {
  dlg_ = std::make_unique<CDetailsDlg>(frame_);
  dlg_->Defaults().timeout = 7;
  WhenDialogOpens(QStringLiteral("104"), [](QDialog& add) {
    add.findChild<QLineEdit*>(QStringLiteral("1018"))->setText(QStringLiteral(" g w "));
    add.findChild<QLineEdit*>(QStringLiteral("1024"))->setText(QStringLiteral("router"));
    add.accept();
  });
  dlg_->OnCommand(1008);
  ASSERT_EQ(frame_.hosts.Count(), 1);
  EXPECT_EQ(frame_.hosts.Get(0).name, "gw");
  EXPECT_EQ(frame_.hosts.Get(0).timeout, 7);
  EXPECT_EQ(frame_.hosts.Get(0).interval, 10);
  EXPECT_EQ(Cell(0, 3), "router");

  Select({0});
  QString shownHost;
  // The Edit dialog shows the host's name in field 1092 and takes the description from field 1098.
  WhenDialogOpens(QStringLiteral("105"), [&](QDialog& edit) {
    shownHost = edit.findChild<QLineEdit*>(QStringLiteral("1092"))->text();
    edit.findChild<QLineEdit*>(QStringLiteral("1098"))->setText(QStringLiteral("core router"));
    edit.accept();
  });
  dlg_->OnCommand(1009);
  EXPECT_EQ(shownHost, "gw");
  EXPECT_EQ(frame_.hosts.Get(0).description, "core router");
  EXPECT_EQ(frame_.LoadedHosts()->Get(0).description, "core router");
}

// Refresh (1012) stops and starts the monitor only when it is running; otherwise it makes no
// calls.
TEST_F(HostEditing, RefreshRestartsARunningMonitorOnly) {
  Open();
  dlg_->OnCommand(1012);
  EXPECT_TRUE(frame_.calls.empty());
  frame_.monitoring = true;
  dlg_->OnCommand(1012);
  EXPECT_EQ(frame_.calls, (std::vector<std::string>{"StopMonitor", "StartMonitor"}));
}

}  // namespace
}  // namespace kestrelon::test

namespace kestrelon::test {
namespace {

// A host of the hosts file between two stored ones: it is neither edited nor
// removed here, and the stored ones keep their numbers in the store.
TEST_F(HostEditing, HostsOfTheHostsFileAreChangedOnlyThereAndNeverStored) {
  // a is Host 1 in the store, while f exists only in the table with fromFile set.
  StoreHosts({MakeHost("a")});
  HostRecord fromFile = MakeHost("f");
  fromFile.fromFile = true;
  frame_.AddHosts({fromFile});
  Open();
  answers_ = {MakeHost("b")};
  // b is appended after f in the table, but it becomes Host 2 in the store because hosts from the
  // hosts file take no store numbers.
  dlg_->OnCommand(1008);
  ASSERT_EQ(Names(frame_.hosts), (std::vector<std::string>{"a", "f", "b"}));
  EXPECT_EQ(Names(*frame_.LoadedHosts()), (std::vector<std::string>{"a", "b"}))
      << "the added host is the store's second";

  const std::string refusal = "f comes from the hosts file; it is changed there.";
  Select({1});
  // Editing f is refused with a box before any dialog; shownVariants_ still holds only the Add.
  dlg_->OnCommand(1009);
  EXPECT_EQ(Shown(), std::vector<std::string>{refusal});
  EXPECT_TRUE(shownVariants_.size() == 1) << "no Edit dialog";
  Select({0, 1});
  // A selection that includes f is refused whole: no question is asked and a stays.
  dlg_->OnCommand(1010);
  EXPECT_EQ(Shown(), std::vector<std::string>{refusal}) << "nothing asked, nothing removed";
  EXPECT_EQ(Names(frame_.hosts), (std::vector<std::string>{"a", "f", "b"}));

  Select({0});
  MessageBoxes::PushAnswer(IDYES);
  // Removing a alone goes through. The store then holds only b, now renumbered as Host 1 with a
  // count of 1.
  dlg_->OnCommand(1010);
  // Drains the confirmation question so it does not carry into later checks.
  Shown();
  EXPECT_EQ(Names(frame_.hosts), (std::vector<std::string>{"f", "b"}));
  EXPECT_EQ(Names(*frame_.LoadedHosts()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(frame_.Reopened().GetInt("Options", "Host Number", 0), 1);
}

}  // namespace
}  // namespace kestrelon::test
