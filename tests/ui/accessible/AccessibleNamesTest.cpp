#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <map>
#include <QTabWidget>
#include <string>
#include <vector>

#include "tests/support/Mnemonics.h"
#include "tests/ui/EveryWindow.h"
#include "ui/history/HistoryGraph.h"

namespace kestrelon::test {
namespace {

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

// A widget that stands for its parent (a spin box's line edit) or lives in
// a window of its own (a combo box's list) is the parent's to name.
bool ReachedOnItsOwn(QWidget* widget, QWidget& window) {
  if (widget->focusPolicy() == Qt::NoFocus || widget->isHidden()) return false;
  QWidget* parent = widget->parentWidget();
  return widget->window() == &window && !(parent && parent->focusProxy() == widget);
}

// A field with no label of its own is read out by the title of the group
// around it: every field of a group would sound the same.
bool NamedByItsGroup(QWidget* widget, const QString& name) {
  if (qobject_cast<QAbstractButton*>(widget)) return false;
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto* group = qobject_cast<QGroupBox*>(up)) return QString(group->title()).remove('&') == name;
  return false;
}

// Every control the keyboard reaches in a window, on every page of its tabs,
// that a screen reader could name only by its kind or its group.
std::vector<std::string> Unnamed(QWidget& window, const char* windowName) {
  std::vector<std::string> unnamed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!ReachedOnItsOwn(widget, window)) continue;
    const QString name = AccessibleName(widget);
    if (!name.isEmpty() && !NamedByItsGroup(widget, name)) continue;
    unnamed.push_back(std::string(windowName) + ": " + widget->metaObject()->className() + " " +
                      widget->objectName().toStdString() + (name.isEmpty() ? "" : " as its group"));
  }
  return unnamed;
}

class AccessibleNames : public ::testing::Test {
 protected:
  FakeDetailsFrame frame_;
};

TEST_F(AccessibleNames, EveryControlTheKeyboardReachesHasAName) {
  HostDefaults defaults = HostDefaults::Factory();
  CDetailsDlg details(frame_);
  std::vector<std::string> unnamed = Unnamed(details, "Details");
  for (const auto& [name, make] : EveryDialog(defaults, details)) {
    const std::unique_ptr<QWidget> window = make();
    for (std::string& control : Unnamed(*window, name)) unnamed.push_back(std::move(control));
  }
  EXPECT_EQ(unnamed, std::vector<std::string>{});
}

// What a button says is read out; "..." and five alike "Settings..." say nothing.
TEST_F(AccessibleNames, ButtonsSayWhatTheyDo) {
  struct Case {
    const char* window;
    int id;
    const char* name;
  };
  const Case cases[] = {
      {"Audible Settings", 1038, "Browse…"},
      {"File Settings", 1081, "Browse…"},
      {"Add", 1034, "Audible alert settings"},
  };
  HostDefaults defaults = HostDefaults::Factory();
  CDetailsDlg details(frame_);
  for (const auto& [name, make] : EveryDialog(defaults, details)) {
    const std::unique_ptr<QWidget> window = make();
    for (const Case& c : cases) {
      if (std::string(c.window) != name) continue;
      auto* button = window->findChild<QAbstractButton*>(QString::number(c.id));
      ASSERT_NE(button, nullptr) << name << " " << c.id;
      EXPECT_EQ(AccessibleName(button).toStdString(), c.name) << name << " " << c.id;
    }
  }
}

// The captions whose "&" letter two controls of one window share: the key
// then only moves between them.
std::vector<std::string> SharedMnemonics(QWidget& window, const char* windowName) {
  std::map<QString, QString> taken;
  std::vector<std::string> shared;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    else if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    const QString key = MnemonicOf(text);
    if (key.isEmpty()) continue;
    const auto [at, added] = taken.emplace(key, text);
    if (!added) shared.push_back(std::string(windowName) + ": " + at->second.toStdString() + " / " +
                                 text.toStdString());
  }
  return shared;
}

TEST_F(AccessibleNames, TheHostAndFileDialogsKeysAreTheirsAloneAndReachTheirFields) {
  HostDefaults defaults = HostDefaults::Factory();
  CDetailsDlg details(frame_);
  for (const auto& [name, make] : EveryDialog(defaults, details)) {
    const std::string window = name;
    if (window != "Add" && window != "Edit" && window != "File Settings") continue;
    const std::unique_ptr<QWidget> dialog = make();
    EXPECT_EQ(SharedMnemonics(*dialog, name), std::vector<std::string>{});
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    QTest::keyClick(dialog.get(), Qt::Key_C, Qt::AltModifier);
    const int reached = window == "File Settings" ? 1080 : 1447;
    ASSERT_NE(QApplication::focusWidget(), nullptr) << name;
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::number(reached)) << name;
  }
}

// The graph is read out as the figures of its range, and the point under
// the cursor as the cursor moves.
TEST_F(AccessibleNames, TheHistoryGraphTellsItsRangeAndItsCursor) {
  HostDefaults defaults = HostDefaults::Factory();
  CDetailsDlg details(frame_);
  for (const auto& [name, make] : EveryDialog(defaults, details)) {
    if (std::string(name) != "History") continue;
    const std::unique_ptr<QWidget> dialog = make();
    auto* graph = dialog->findChild<HistoryGraph*>(QStringLiteral("1301"));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(AccessibleName(graph), "History graph");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(graph);
    EXPECT_EQ(accessible->text(QAccessible::Description),
              "Uptime: -, Outages: 0, Longest outage: -, Average RTT: -, Median RTT: -, "
              "95th percentile RTT: -, Loss: -");
  }
  HistoryGraph graph;
  graph.resize(640, 280);
  constexpr std::int64_t kT = 1797152400;
  graph.SetHistory({{}, {{kT + 60, Alive, 4200, 60}}}, kT, kT + 3600);
  graph.SetSummary(QStringLiteral("Uptime: 100.00 %"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&graph);
  EXPECT_EQ(accessible->text(QAccessible::Description), "Uptime: 100.00 %");
  graph.MoveCursorTo(kT + 60);
  ASSERT_FALSE(graph.CursorText().isEmpty());
  EXPECT_EQ(accessible->text(QAccessible::Description), graph.CursorText());
}

}  // namespace
}  // namespace kestrelon::test
