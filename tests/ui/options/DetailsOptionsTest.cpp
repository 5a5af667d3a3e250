/*
 * Tests the options path of the Details window: QuietFrame stands in for the main window with no
 * hosts and an in-memory profile, CDetailsDlg receives commands, and test::OnNextModal scripts the
 * modal dialog that each command opens. One test shows an applied timeout reaching the next Add
 * dialog at once but the profile only when the Details window is destroyed; the other shows that
 * unticking a field in the sheet hides the real list column and ticking it again restores its
 * width.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>

#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"
#include "ui/options/PropertySheet.h"

namespace kestrelon {
namespace {

using test::Control;

// Just enough of the main window for a Details window with no hosts.
class QuietFrame : public DetailsFrame {
 public:
  // Only Hosts and Settings hand out real state; every other override returns a fixed answer or
  // does nothing.
  HostTable& Hosts() override { return hosts_; }
  Profile& Settings() override { return profile_; }
  bool Monitoring() const override { return false; }
  bool SoundPlaying() const override { return false; }
  void StopSound() override {}
  bool StartMonitor() override { return true; }
  bool StopMonitor() override { return true; }
  bool SetHostTimer(int) override { return true; }
  bool KillHostTimer(int) override { return true; }
  void CheckNow(int) override {}
  void SetTrayIcon(int) override {}
  QIcon TrayIcon() const override { return {}; }
  void SetDetailsSink(std::function<void(int, int, int)>) override {}
  void PauseAlerts(const std::vector<int>&, std::int64_t) override {}
  void ProgramCommand(int) override {}
  bool ProgramCommandEnabled(int) const override { return true; }

  // Public so the tests can read the profile directly after the window is gone.
  HostTable hosts_;
  MemoryProfile profile_;
};

TEST(DetailsOptionsTest, AppliedDefaultReachesTheNextAddAndTheStoreOnClose) {
  ScopedMessageBoxAnswers answers;
  QuietFrame frame;
  auto details = std::make_unique<CDetailsDlg>(frame);
  QString timeoutInAdd;
  // Apply commits the timeout of 12 before reject closes the sheet, so the value must survive the
  // Cancel.
  test::OnNextModal([](QDialog* sheet) {
    sheet->findChild<QTabBar*>()->setCurrentIndex(1);
    Control<QLineEdit>(sheet, 1170)->setText("12");
    static_cast<PropertySheet*>(sheet)->ApplyButton()->click();
    sheet->reject();
  });
  details->OnCommand(1013);
  test::OnNextModal([&](QDialog* add) {
    timeoutInAdd = Control<QLineEdit>(add, 1027)->text();
    add->reject();
  });
  // The dialog opened here shows the timeout in field 1027, which must already hold the applied
  // 12.
  details->OnCommand(1008);
  EXPECT_EQ(timeoutInAdd, "12");
  // Apply alone has not yet written the profile.
  EXPECT_NE(frame.profile_.GetInt("Options", "Timeout", -1), 12);
  // Destroying the Details window is what stores the applied timeout.
  details.reset();
  EXPECT_EQ(frame.profile_.GetInt("Options", "Timeout", -1), 12);
}

TEST(DetailsOptionsTest, ShowFieldsHidesAndRestoresRealListColumns) {
  ScopedMessageBoxAnswers answers;
  QuietFrame frame;
  CDetailsDlg details(frame);
  QHeaderView* header = details.MonitorList().header();
  const int hostWidth = header->sectionSize(0);
  ASSERT_GT(hostWidth, 0);
  // Flips row 0 each time it runs, so running it twice hides and then restores the first column.
  const auto toggleHost = [](QDialog* sheet) {
    QListWidgetItem* host = Control<QListWidget>(sheet, 1166)->item(0);
    host->setCheckState(host->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    sheet->accept();
  };
  test::OnNextModal(toggleHost);
  details.OnCommand(1013);
  EXPECT_EQ(header->sectionSize(0), 0);
  test::OnNextModal(toggleHost);
  details.OnCommand(1013);
  // The width from before hiding comes back exactly, not a default width.
  EXPECT_EQ(header->sectionSize(0), hostWidth);
}

}  // namespace
}  // namespace kestrelon
