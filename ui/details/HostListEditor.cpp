/*
 * Carries out adding, editing and removing monitored hosts for the Details window. Each command
 * treats the list's row texts as the shown settings and asks through runDialog_, which tests can
 * replace. It then changes the shared host table inside HostTable::Edit, restarts the host's check
 * and timer while monitoring runs, and writes the settings store. Store numbers count only hosts
 * that are not from the hosts file, so a removal rewrites the whole options section. Hosts from
 * the hosts file are refused for editing and removal.
 */
#include "ui/details/HostListEditor.h"

#include <algorithm>
#include <memory>
#include <span>

#include "model/AlertKinds.h"
#include "model/HostListRules.h"
#include "model/HostParents.h"
#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "engine/FrameServices.h"
#include "desktop/MessageBoxes.h"
#include "desktop/Modal.h"
#include "ui/details/PushSecretMove.h"
#include "ui/dialogs/HostDialog.h"

namespace kestrelon {
namespace {

constexpr const char* kNotVerified = "N/A";

// Only the exact text "Yes" turns a switch on; any other text, including an empty one, reads as
// off.
bool IsYes(const std::string& text) { return text == "Yes"; }

int ShowBox(const QString& text, unsigned style, QWidget* parent) {
  MessageBoxRequest request;
  request.text = text.toStdString();
  request.style = style;
  return MessageBoxes::Show(request, parent);
}

// The settings the list's texts hold, read back the way every command does:
// numbers from the start of their texts, switches from "Yes".
void TakeNumbersAndSwitches(HostRecord& host, const HostRowTexts& texts) {
  // Columns 6 to 9 of the row texts hold interval, timeout, packet size and retries.
  host.interval = NumberAtStart(texts[6]);
  host.timeout = NumberAtStart(texts[7]);
  host.packetSize = NumberAtStart(texts[8]);
  host.retries = static_cast<std::uint32_t>(NumberAtStart(texts[9]));
  for (const AlertKind& kind : AlertKinds())
    if (kind.listColumn >= 0) host.*kind.on = IsYes(texts[static_cast<std::size_t>(kind.listColumn)]);
}

// Status a remaining host keeps after a removal, by its row's status text. A
// host shown as being checked becomes NotChecked: the check under way then
// records nothing, and the restart checks it afresh.
int StatusAfterRemoval(const std::string& text, int own) {
  if (text == StatusText(Verifying)) return NotChecked;
  // The scan relies on the statuses from Alive to ServiceFailed being consecutive numbers; a text
  // that matches none keeps own.
  for (int s = Alive; s <= ServiceFailed; ++s)
    if (text == StatusText(s)) return s;
  return own;
}

void RebuildFromRow(HostRecord& host, const HostRowTexts& texts) {
  host.name = texts[0];
  host.description = texts[3];
  // With "N/A" in the port column, verify is cleared and the record's old port and protocol stay.
  // Here any protocol text other than "TCP" reads as UDP.
  if (texts[1] != kNotVerified) {
    host.verify = 1;
    host.port = NumberAtStart(texts[1]);
    host.protocol = texts[2] == "TCP" ? Tcp : Udp;
  } else {
    host.verify = 0;
  }
  host.status = StatusAfterRemoval(texts[kStatusColumn], host.status);
  TakeNumbersAndSwitches(host, texts);
}

// Settings of the dialog into the entry; the run-time part stays the entry's.
void TakeSettings(HostRecord& entry, const HostRecord& values, const HostRowTexts& texts) {
  // Name, port and description come from the formatted texts, so the entry matches what the list
  // shows.
  entry.name = texts[0];
  entry.addressFamily = values.addressFamily;
  entry.verify = values.verify;
  entry.port = NumberAtStart(texts[1]);
  entry.protocol = values.protocol;
  entry.description = texts[3];
  TakeNumbersAndSwitches(entry, texts);
  for (const AlertKind& kind : AlertKinds()) {
    // A switch without a list column has only the dialog's value.
    if (kind.listColumn < 0) entry.*kind.on = values.*kind.on;
    // Runs for every kind, so each kind's further settings follow the dialog's values.
    kind.copySettings(values, entry);
  }
  entry.recovery = values.recovery;
  entry.dependsOn = values.dependsOn;
  entry.ResetCounters();
}

// The host's number in the store: hosts of the hosts file are not stored,
// and a host added after them stands behind them in the table.
int StoreNumber(HostTable& hosts, int row) {
  return hosts.Read([&](const HostTable::Records& records, int) {
    // One-based count of stored hosts up to the row: with rows 0 and 1 from the file and row 2
    // stored, row 3 gets 1 + 1 = 2.
    return 1 + static_cast<int>(std::count_if(records.begin(), records.begin() + row,
                                              [](const HostRecord& h) { return !h.fromFile; }));
  });
}

}  // namespace

std::optional<HostRecord> RunHostDialog(DialogVariant variant, const HostRecord& values,
                                        const HostListEditor::DuplicateTest& isDuplicate,
                                        QWidget* parent, std::vector<HostRecord> hosts,
                                        std::size_t position) {
  std::unique_ptr<HostDialog> dialog;
  if (variant == DialogVariant::Add)
    dialog = std::make_unique<CMonitorAddDlg>(parent);
  else
    dialog = std::make_unique<CMonitorEditDlg>(parent);
  dialog->SetValues(values);
  dialog->SetDuplicateTest(isDuplicate);
  dialog->SetHostList(std::move(hosts), position);
  // Anything but Accepted, including a closed window, counts as Cancel and yields no values.
  if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
  return dialog->Values();
}

HostListEditor::HostListEditor(DetailsFrame& frame, MonitorListModel& list,
                               const HostDefaults& defaults, QWidget* parent)
    : frame_(frame), list_(list), defaults_(defaults), parent_(parent) {
  // The default runner reads dialogPosition_ when it runs, so callers set it first. The lambda
  // captures this, so the runner must not outlive the editor.
  runDialog_ = [this](DialogVariant variant, const HostRecord& values,
                      const DuplicateTest& isDuplicate, QWidget* owner) {
    return RunHostDialog(variant, values, isDuplicate, owner, HostList(), dialogPosition_);
  };
}

std::vector<HostRecord> HostListEditor::HostList() const {
  std::vector<HostRecord> hosts;
  // One record per list row, built by EditValues: the row's texts laid over the table's record at
  // the same position.
  for (int row = 0; row < list_.RowCount(); ++row) hosts.push_back(EditValues(row));
  return hosts;
}

bool HostListEditor::RefusesParent(const HostRecord& values, std::size_t position) const {
  const std::string problem = DependencyProblem(HostList(), position, values);
  // Only these two problem texts refuse the values; any other result lets them through.
  if (problem != kDependsOnSelfText && problem != kDependsInCircleText) return false;
  ShowBox(QString::fromStdString(problem), MB_OK, parent_);
  return true;
}

bool HostListEditor::IsDuplicate(const HostRecord& host, int excludedRow) const {
  const HostIdentity identity = IdentityOf(host);
  for (int row = 0; row < list_.RowCount(); ++row) {
    const HostRowTexts& texts = list_.Row(row).texts;
    // Hosts are compared by columns 0 to 2. excludedRow -1 checks every row, and editing passes
    // the host's own row so an unchanged identity is not a duplicate.
    if (row != excludedRow && IsSameHost({texts[0], texts[1], texts[2]}, identity)) return true;
  }
  return false;
}

HostRecord HostListEditor::EditValues(int row) const {
  const HostRowTexts& texts = list_.Row(row).texts;
  HostRecord host = frame_.Hosts().Get(row);  // the alert settings
  host.name = texts[0];
  host.port = NumberAtStart(texts[1]);
  // Here any protocol text other than "UDP" reads as TCP.
  host.protocol = texts[2] == "UDP" ? Udp : Tcp;
  host.verify = texts[1] != kNotVerified;
  host.description = texts[3];
  TakeNumbersAndSwitches(host, texts);
  return host;
}

void HostListEditor::StartChecking(int row) {
  // While monitoring is off, nothing is checked or timed.
  if (!frame_.Monitoring()) return;
  // Timer and check ids are the position plus 1, so row 0 is id 1.
  frame_.CheckNow(row + 1);
  if (!frame_.SetHostTimer(row + 1)) MessageBoxes::Error(tr("Unable to set timer!"), parent_);
}

void HostListEditor::AddHost() {
  // The limit is checked before the dialog opens, so no values are asked for a host that cannot be
  // added.
  if (list_.RowCount() >= kMaxHosts) {
    ShowBox(QString::fromStdString(MaxHostsText()), MB_OK, parent_);
    return;
  }
  // A new host takes the position after the last row.
  dialogPosition_ = static_cast<std::size_t>(list_.RowCount());
  const std::optional<HostRecord> values =
      runDialog_(DialogVariant::Add, NewHostValues(defaults_),
                 [this](const HostRecord& host) { return IsDuplicate(host, -1); }, parent_);
  if (!values || RefusesParent(*values, dialogPosition_)) return;
  const HostRowTexts texts = FormatHostRow(*values);
  // The list row is appended first, and the table record at the same index is then set with count
  // raised to row + 1, so list and table keep equal lengths.
  const int row = list_.AppendRow(texts);
  const int number = StoreNumber(frame_.Hosts(), row);
  HostRecord entry;
  TakeSettings(entry, *values, texts);
  entry.status = NotChecked;
  frame_.Hosts().Edit([&](HostTable::Records& records, int& count) {
    records[row] = entry;
    count = row + 1;
  });
  StartChecking(row);
  Profile& settings = frame_.Settings();
  // A new host is stored last, so its store number is also the new count of stored hosts.
  settings.WriteInt(kOptionsSection, kHostNumberKey, number);
  WriteHostKeys(settings, number, entry);
}

void HostListEditor::EditHost(const std::vector<int>& selectedRows) {
  // Nothing happens when no row or several rows are selected.
  if (selectedRows.size() != 1) return;
  const int row = selectedRows.front();
  if (RefuseFileHosts(selectedRows)) return;
  const HostRecord old = EditValues(row);
  dialogPosition_ = static_cast<std::size_t>(row);
  const std::optional<HostRecord> values = runDialog_(
      DialogVariant::Edit, old, [this, row](const HostRecord& host) { return IsDuplicate(host, row); },
      parent_);
  if (!values || RefusesParent(*values, dialogPosition_)) return;
  // When the old timer cannot be killed, the list, table and store all stay unchanged.
  if (frame_.Monitoring() && !frame_.KillHostTimer(row + 1)) {
    MessageBoxes::Error(tr("Unable to kill timer!"), parent_);
    return;
  }
  const HostRowTexts texts = FormatHostRow(*values);
  list_.SetSettingTexts(row, texts);
  // Edit returns a copy of the entry, so the store is written after the table's edit is done.
  const HostRecord entry = frame_.Hosts().Edit([&](HostTable::Records& records, int&) {
    HostRecord& e = records[row];
    TakeSettings(e, *values, texts);
    // A check still running for the old identity must not record into the new one.
    if (e.name != old.name || e.port != old.port || e.protocol != old.protocol)
      e.status = NotChecked;
    // This run's echo figures belong to the addresses the host had.
    if (e.name != old.name || e.addressFamily != old.addressFamily) e.echo = {};
    return e;
  });
  StartChecking(row);
  // The store number is taken again from the table, which still holds the host at row.
  WriteHostKeys(frame_.Settings(), StoreNumber(frame_.Hosts(), row), entry);
  CarryPushSecret(old.push, entry.push, row);
}

void HostListEditor::CarryPushSecret(const PushSettings& before, const PushSettings& after,
                                     int row) {
  // The secret is checked against the defaults' push settings and every other host's, skipping the
  // edited row.
  std::vector<PushSettings> others{defaults_.push};
  const HostTable& hosts = frame_.Hosts();
  for (int i = 0; i < hosts.Count(); ++i)
    if (i != row) others.push_back(hosts.Get(i).push);
  const std::string problem = MovePushSecret(before, after, others);
  // A non-empty text from MovePushSecret is a problem and is shown as an error; the edit itself
  // has already been saved.
  if (!problem.empty()) MessageBoxes::Error(QString::fromStdString(problem), parent_);
}

bool HostListEditor::RefuseFileHosts(const std::vector<int>& rows) {
  for (int row : rows) {
    const HostRecord host = frame_.Hosts().Get(row);
    if (!host.fromFile) continue;
    ShowBox(tr("%1 comes from the hosts file; it is changed there.")
                .arg(QString::fromStdString(host.name)),
            MB_OK | MB_ICONINFORMATION, parent_);
    return true;
  }
  return false;
}

void HostListEditor::RemoveHosts(const std::vector<int>& selectedRows) {
  // One hosts-file host in the selection refuses the whole removal.
  if (selectedRows.empty() || RefuseFileHosts(selectedRows)) return;
  const QString question = selectedRows.size() == 1
                               ? tr("Are you sure you wish to remove this host?")
                               : tr("Are you sure you wish to remove these hosts?");
  if (ShowBox(question, MB_YESNO | MB_ICONQUESTION, parent_) != IDYES) return;
  const bool monitoring = frame_.Monitoring();
  // When stopping fails, nothing is removed; the monitor is restarted at the end only if it was
  // running before.
  if (monitoring && !frame_.StopMonitor()) {
    MessageBoxes::Error(tr("Unable to stop monitor!"), parent_);
    return;
  }

  // The flags are built before RemoveRows changes the row count. Out-of-range rows are ignored,
  // and a row selected twice is marked once.
  std::vector<bool> removed(static_cast<std::size_t>(list_.RowCount()), false);
  for (int row : selectedRows)
    if (row >= 0 && row < list_.RowCount()) removed[static_cast<std::size_t>(row)] = true;
  std::vector<int> kept;  // old positions of the rows that stay, in order
  // With 4 rows and row 1 removed, kept is {0, 2, 3}.
  for (int row = 0; row < list_.RowCount(); ++row)
    if (!removed[static_cast<std::size_t>(row)]) kept.push_back(row);
  list_.RemoveRows(selectedRows);

  const std::vector<std::string> unlinked = frame_.Hosts().Edit([&](HostTable::Records& records, int& count) {
    // The copies hold the old records, so records can be overwritten in place while old positions
    // are still read.
    const std::vector<HostRecord> copies(records.begin(), records.begin() + count);
    std::vector<HostRecord> gone;
    for (int row = 0; row < count; ++row)
      if (removed[static_cast<std::size_t>(row)]) gone.push_back(copies[static_cast<std::size_t>(row)]);
    // Every old name goes first: a check still running for a removed or moved
    // host then fails its recording test instead of writing into another host.
    for (int i = 0; i < count; ++i) records[i].name.clear();
    count = static_cast<int>(kept.size());
    for (int k = 0; k < count; ++k) {
      // Record k takes the old record kept[k] and is then rebuilt from list row k. This needs
      // RemoveRows to leave the remaining rows in their old order.
      records[k] = copies[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])];
      RebuildFromRow(records[k], list_.Row(k).texts);
    }
    // The lines returned here are shown to the user once the store has been rewritten.
    return ClearLinksToRemoved(std::span(records.data(), static_cast<std::size_t>(count)), gone);
  });
  if (kept.empty()) {
    // With no host left, the tray shows the running icon and onAllRemoved is called when set.
    frame_.SetTrayIcon(IDI_MONITOR_RUNNING);
    if (onAllRemoved) onAllRemoved();
  }
  if (monitoring && !frame_.StartMonitor())
    MessageBoxes::Error(tr("Unable to start monitor!"), parent_);
  // Positions have shifted and so have store numbers, so every stored host is written again.
  RewriteStore();
  if (!unlinked.empty()) {
    std::string text;
    // The lines are joined with newlines, with none before the first.
    for (const std::string& line : unlinked) text += (text.empty() ? "" : "\n") + line;
    ShowBox(QString::fromStdString(text), MB_OK | MB_ICONINFORMATION, parent_);
  }
}

void HostListEditor::RewriteStore() {
  Profile& settings = frame_.Settings();
  // Dropping the section first means keys of store numbers above the new count are not left
  // behind.
  settings.RemoveSection(kOptionsSection);
  HostTable& hosts = frame_.Hosts();
  std::vector<HostRecord> stored;
  for (int k = 0; k < hosts.Count(); ++k)
    if (HostRecord host = hosts.Get(k); !host.fromFile) stored.push_back(std::move(host));
  // Hosts from the file are skipped, so stored hosts are numbered 1 to n in table order, the same
  // numbers StoreNumber gives.
  settings.WriteInt(kOptionsSection, kHostNumberKey, static_cast<int>(stored.size()));
  for (std::size_t k = 0; k < stored.size(); ++k)
    WriteHostKeys(settings, static_cast<int>(k + 1), stored[k]);
}

void HostListEditor::RefreshMonitor() {
  if (!frame_.Monitoring()) return;
  // The results of stopping and starting are not checked here.
  frame_.StopMonitor();
  frame_.StartMonitor();
}

}  // namespace kestrelon
