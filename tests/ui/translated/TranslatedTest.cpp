// The windows in the user's language: German texts from the translation the
// build makes, numbers with the locale's decimal comma, and every window's
// keys still each choosing one control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>
#include <map>

#include "desktop/Translations.h"
#include "tests/support/Mnemonics.h"
#include "tests/ui/EveryWindow.h"

namespace kestrelon::test {
namespace {

// The translators of a locale for one test; English again afterwards.
class InLocale {
 public:
  // The default locale is set before any model or window exists, so numbers formatted later use
  // it. Translations are installed only for a non-English locale, so loaded_ stays false for
  // English and Loaded() is only asserted in the German tests.
  explicit InLocale(const QLocale& locale) {
    QLocale::setDefault(locale);
    if (locale.language() != QLocale::English)
      loaded_ = InstallTranslations(*QCoreApplication::instance(),
                                    QStringLiteral(KESTRELON_QM_BUILD_DIR));
  }
  ~InLocale() {
    // Every QTranslator among the application's children is removed and deleted, whoever installed
    // it. The default then goes back to US English, so the next test starts from English texts and
    // figures.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  bool Loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

// Gives the text whose & key can pick a control: any button's text, a label's only when it has a
// buddy for the key to focus, and a group box's title only when it is checkable. Any other widget
// gives an empty string.
QString TextOf(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->buddy() ? label->text() : QString();
  if (auto* group = qobject_cast<QGroupBox*>(widget))
    return group->isCheckable() ? group->title() : QString();
  return {};
}

// "Add: &Host: / &Hinzufügen" for every key two controls the window shows
// at once share; each page of a tabbed sheet counts on its own.
QString SharedKeys(QWidget& window, const char* name) {
  window.show();
  QString shared;
  const auto walk = [&] {
    // A fresh map on each walk, so keys are compared only within one page. Controls outside the
    // tab widget are visible on every page, so they are compared against each page in turn.
    std::map<QString, QString> taken;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!widget->isVisibleTo(&window)) continue;
      const QString text = TextOf(widget);
      const QString key = MnemonicOf(text);
      if (key.isEmpty()) continue;
      // emplace keeps the first holder of a key. On a second holder, at points at the first, and
      // both texts are reported.
      const auto [at, added] = taken.emplace(key, text);
      if (!added) shared += QString::fromLatin1(name) + ": " + at->second + " / " + text + "\n";
    }
  };
  auto* tabs = window.findChild<QTabWidget*>();
  // Without a QTabWidget the window is walked once. A window whose pages hang on a plain QTabBar,
  // as the details window's do, is walked only with the page it is showing.
  for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
    if (tabs) tabs->setCurrentIndex(page);
    walk();
  }
  window.hide();
  return shared;
}

class Translated : public ::testing::Test {
 protected:
  // One frame for the whole test. Each dialog built in the test reads its hosts and settings from
  // it.
  FakeDetailsFrame frame_;
};

TEST_F(Translated, DetailsWindowShowsGermanTextsAndFigures) {
  InLocale german(QLocale(QLocale::German, QLocale::Germany));
  // Stops the test here with the build directory in the message, rather than failing on every
  // English string below.
  ASSERT_TRUE(german.Loaded()) << "no kestrelon_de.qm in " << KESTRELON_QM_BUILD_DIR;
  HostRecord host = MakeHost("gw");
  host.status = NoAnswer;
  host.since = "13.12.2026 14:30:00";
  host.audibleAlert = 1;
  host.echo.last = std::chrono::microseconds(1250);
  frame_.AddHosts({host});
  CDetailsDlg dlg(frame_);
  // Found by the object name BuildControls gives the tab bar.
  auto* tabs = dlg.findChild<QTabBar*>(QStringLiteral("1006"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "Überwachung");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Ereignisse");
  const auto text = [](QWidget& window, const char* id) {
    return window.findChild<QAbstractButton*>(QString::fromLatin1(id))->text().toStdString();
  };
  EXPECT_EQ(text(dlg, "1008"), "&Hinzufügen...");
  MonitorListModel& model = dlg.MonitorModel();
  const auto cell = [&](int column) { return model.index(0, column).data().toString(); };
  EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
            "Beschreibung");
  EXPECT_EQ(cell(kStatusColumn).toStdString(), "Keine Antwort vom Host");
  EXPECT_EQ(cell(6).toStdString(), "10 min");
  EXPECT_EQ(cell(7).toStdString(), "5 Sek.");
  EXPECT_EQ(cell(10).toStdString(), "Ja");
  EXPECT_EQ(cell(11).toStdString(), "Nein");
  // The last echo of 1250 microseconds is 1.25 ms, written with the German decimal comma.
  EXPECT_EQ(cell(15).toStdString(), "1,25 ms");
  // Series() supplies the keys of the rows the model holds now, so the uptimes land on row 0.
  // 98.31 and 100.0 come out with two decimals: "98,31 %" and "100,00 %".
  model.SetUptimes(model.Series(), {{98.31, 100.0}});
  EXPECT_EQ(cell(kUptimeDayColumn).toStdString(), "98,31 %");
  EXPECT_EQ(cell(kUptimeMonthColumn).toStdString(), "100,00 %");
  dlg.reject();
}

TEST_F(Translated, EnglishStaysAsItWas) {
  InLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  HostRecord host = MakeHost("gw");
  host.status = NoAnswer;
  host.echo.last = std::chrono::microseconds(1250);
  frame_.AddHosts({host});
  CDetailsDlg dlg(frame_);
  MonitorListModel& model = dlg.MonitorModel();
  // The month has no value here, and only the day column is checked, with a decimal point.
  model.SetUptimes(model.Series(), {{98.31, std::nullopt}});
  EXPECT_EQ(model.index(0, kStatusColumn).data().toString().toStdString(), "No answer from host");
  EXPECT_EQ(model.index(0, 15).data().toString().toStdString(), "1.25 ms");
  EXPECT_EQ(model.index(0, kUptimeDayColumn).data().toString().toStdString(), "98.31 %");
  dlg.reject();
}

TEST_F(Translated, HostDialogAndMenusSpeakGerman) {
  InLocale german(QLocale(QLocale::German, QLocale::Germany));
  ASSERT_TRUE(german.Loaded());
  CMonitorAddDlg add;
  EXPECT_EQ(add.windowTitle().toStdString(), "Hinzufügen");
  const auto text = [&](const char* id) {
    return add.findChild<QAbstractButton*>(QString::fromLatin1(id))->text().toStdString();
  };
  EXPECT_EQ(text("1019"), "&Verifizieren");
  EXPECT_EQ(text("1033"), "Ak&ustisch");
  EXPECT_EQ(text("2"), "Abbrechen");
  CDetailsDlg details(frame_);
  // The test owns the menu and reads its action texts straight away, without showing it.
  const std::unique_ptr<QMenu> menu = details.MonitorContextMenu();
  QStringList items;
  for (const QAction* action : menu->actions()) items << action->text();
  EXPECT_TRUE(items.contains("Alarme &pausieren")) << items.join('|').toStdString();
  EXPECT_TRUE(items.contains("&Verlauf...")) << items.join('|').toStdString();
  EXPECT_EQ(SharedMnemonics(*menu).toStdString(), "");
  details.reject();
}

// A translation that gives two controls of one window the same key makes the
// key only move between them; English is held to the same.
TEST_F(Translated, EveryWindowKeepsItsKeysApartInEachLanguage) {
  // Each pass builds its own InLocale, defaults and details window. The InLocale is destroyed at
  // the end of the pass, so German translators are gone before the next locale would start.
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::German, QLocale::Germany)}) {
    InLocale in(locale);
    HostDefaults defaults;
    CDetailsDlg details(frame_);
    QString shared = SharedKeys(details, "Details");
    for (const Window& window : EveryDialog(defaults, details)) {
      // Each window is made, walked and destroyed within one iteration, so no two windows'
      // controls are compared with each other.
      const std::unique_ptr<QWidget> widget = window.make();
      shared += SharedKeys(*widget, window.name);
    }
    // The locale's name in the message tells which language gave the shared keys.
    EXPECT_EQ(shared.toStdString(), "") << locale.name().toStdString();
    details.reject();
  }
}

}  // namespace
}  // namespace kestrelon::test
