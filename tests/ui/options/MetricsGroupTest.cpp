/*
 * FakeMetrics records every listen address the sheet asks for and either accepts it, deriving the
 * served URL, or returns the stored refusal. The fixture opens CMonitorOptionsSheet with that
 * service on page 1, where field 1495 holds the listen address and label 1496 tells where metrics
 * are served. The tests cover showing the current state, OK retrying an address that is set but
 * not served, Apply moving the endpoint, refusing text that cannot be an address before the
 * service is asked, and a service refusal that keeps the sheet open on the page and holds back
 * every other page's changes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "tests/ui/options/NoColumns.h"
#include "ui/options/OptionsSheets.h"

namespace kestrelon {
namespace {

using test::Control;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// An endpoint that serves wherever it is asked, unless told to refuse.
class FakeMetrics : public MetricsService {
 public:
  std::string MetricsListen() const override { return listen; }
  std::string MetricsUrl() const override { return url; }
  // The address is recorded before any refusal, so refused attempts count in asked too.
  Result<void> SetMetricsListen(const std::string& to) override {
    asked.push_back(to);
    // A refusal leaves listen and url as they were, so the label keeps its old text.
    if (!refusal.empty()) return Failure{refusal};
    listen = to;
    url = to.empty() ? "" : "http://" + to + "/metrics";
    return {};
  }

  std::string listen, url, refusal;
  Texts asked;
};

class MetricsGroupTest : public ::testing::Test {
 protected:
  // The service pointer is the fourth argument; without it the sheet builds no metrics group
  // (checked at the end of the first test).
  std::unique_ptr<CMonitorOptionsSheet> OpenOnTcpIpPage() {
    auto sheet = std::make_unique<CMonitorOptionsSheet>(nullptr, defaults, columns, &metrics);
    sheet->show();
    sheet->findChild<QTabBar*>()->setCurrentIndex(1);
    return sheet;
  }
  static QLineEdit* Listen(QWidget* sheet) { return Control<QLineEdit>(sheet, 1495); }
  static QString Served(QWidget* sheet) { return Control<QLabel>(sheet, 1496)->text(); }

  ScopedMessageBoxAnswers answers;
  HostDefaults defaults = HostDefaults::Factory();
  test::NoColumns columns;
  FakeMetrics metrics;
};

TEST_F(MetricsGroupTest, ShowsWhereMetricsAreServedAndMovesThemOnApply) {
  // listen is set but url stays empty, as if the port had been taken at start.
  metrics.listen = "9917";  // asked for at start, but the port was taken
  auto sheet = OpenOnTcpIpPage();
  EXPECT_EQ(Listen(sheet.get())->text(), "9917");
  EXPECT_EQ(Served(sheet.get()), "No metrics are served.");
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  // OK asks for the shown address again even though nothing was edited, because nothing is served
  // yet.
  sheet->accept();
  EXPECT_EQ(metrics.asked, Texts{"9917"}) << "OK tries the port again";

  sheet = OpenOnTcpIpPage();
  EXPECT_EQ(Served(sheet.get()), "Served at http://9917/metrics");
  // The surrounding spaces are trimmed before the service is asked, as the next check shows.
  Listen(sheet.get())->setText(" 0.0.0.0:9100 ");
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->ApplyButton()->click();
  EXPECT_EQ(metrics.asked, (Texts{"9917", "0.0.0.0:9100"}));
  EXPECT_EQ(Served(sheet.get()), "Served at http://0.0.0.0:9100/metrics");
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  sheet->accept();
  // Once Apply has succeeded, OK does not ask again for the same address.
  EXPECT_EQ(metrics.asked.size(), 2u) << "nothing changed since Apply";
  EXPECT_TRUE(ShownTexts().empty());

  CMonitorOptionsSheet without(nullptr, defaults, columns);
  // Controls carry their id as object name, so a missing group means no child named "1495".
  EXPECT_EQ(without.findChild<QLineEdit*>("1495"), nullptr) << "no service, no group";
}

TEST_F(MetricsGroupTest, AnAddressThatCannotBeOneIsRefusedWhenThePageIsLeft) {
  // Each is refused: a host name, a port above 65535, a port with a trailing letter and an IPv6
  // address without brackets.
  for (const char* typed : {"localhost:9917", "65536", "9917s", "::1:9917"}) {
    auto sheet = OpenOnTcpIpPage();
    Listen(sheet.get())->setText(typed);
    // Leaving the page runs the check; the tab bar must stay on page 1.
    sheet->findChild<QTabBar*>()->setCurrentIndex(2);
    EXPECT_EQ(sheet->findChild<QTabBar*>()->currentIndex(), 1) << typed;
    EXPECT_EQ(ShownTexts(), Texts{"Unrecognized listen address. Type a port (9917), an address "
                                  "and a port (192.0.2.7:9917 or [::1]:9917), or nothing to "
                                  "serve no metrics."})
        << typed;
    EXPECT_EQ(sheet->focusWidget(), Listen(sheet.get())) << typed;
    sheet->accept();
    // OK runs the same check and stays open.
    EXPECT_NE(sheet->result(), QDialog::Accepted) << typed;
    EXPECT_EQ(ShownTexts().size(), 1u) << typed;
  }
  // None of the refused texts ever reached the service.
  EXPECT_TRUE(metrics.asked.empty());
}

TEST_F(MetricsGroupTest, APortThatCannotBeHadKeepsTheSheetOpenOnThePage) {
  metrics.refusal = "Unable to serve metrics at 127.0.0.1:9917: Address already in use.";
  auto sheet = OpenOnTcpIpPage();
  Listen(sheet.get())->setText("9917");
  // A change on another field of the same page, to show it is held back while the service refuses.
  Control<QLineEdit>(sheet.get(), 1170)->setText("12");
  sheet->findChild<QTabBar*>()->setCurrentIndex(3);
  sheet->accept();
  EXPECT_NE(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(ShownTexts(), Texts{metrics.refusal});
  // Although the sheet was left on page 3, it returns to the metrics page and focuses the listen
  // field.
  EXPECT_EQ(sheet->findChild<QTabBar*>()->currentIndex(), 1);
  EXPECT_EQ(sheet->focusWidget(), Listen(sheet.get()));
  EXPECT_EQ(defaults.timeout, HostDefaults::Factory().timeout) << "no page applies while one refuses";

  metrics.refusal.clear();
  sheet->accept();
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  // The second OK asks again for the same address, and only then is the timeout applied.
  EXPECT_EQ(metrics.asked, (Texts{"9917", "9917"}));
  EXPECT_EQ(defaults.timeout, 12);
}

}  // namespace
}  // namespace kestrelon
