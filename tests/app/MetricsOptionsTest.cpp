// The tray program's metrics endpoint, moved from the Details window's
// options while the program runs, scraped for real on loopback.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <chrono>
#include <thread>

#include "app/CMainFrame.h"
#include "desktop/QtProfile.h"
#include "shell/Commands.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"
#include "ui/options/PropertySheet.h"

namespace kestrelon {
namespace {

using test::HttpGet;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// Reads the port as the number after the last colon; an empty URL, meaning no endpoint, gives 0.
int PortOf(const std::string& url) {
  return url.empty() ? 0 : std::stoi(url.substr(url.rfind(':') + 1));
}

// Port 0 never serves. Otherwise the scraped text must hold the monitoring line whole, with a
// newline before and after it.
bool Serves(int port) {
  return port != 0 && HttpGet(port).find("\nkestrelon_monitoring 1\n") != std::string::npos;
}

class MetricsOptionsTest : public ::testing::Test {
 protected:
  // Set in the constructor body, which runs before any test calls OnCreate.
  MetricsOptionsTest() { CSystemTray::SetTrayAvailableForTest(true); }
  ~MetricsOptionsTest() override { CSystemTray::SetTrayAvailableForTest(std::nullopt); }

  // Details, its "Options...", the TCP/IP page, "Listen:", OK; a refused
  // address leaves the sheet open, and Cancel closes it then.
  void TypeListenAndOk(const QString& listen) {
    // The outer handler runs in the Details window's modal loop and opens Options through a
    // command; the inner one runs in the property sheet's loop.
    test::OnNextModal([listen](QDialog* details) {
      test::OnNextModal([listen](QDialog* sheet) {
        sheet->findChild<QTabBar*>()->setCurrentIndex(1);
        test::Control<QLineEdit>(sheet, 1495)->setText(listen);
        sheet->accept();
        // accept leaves the sheet visible when the address is refused, so reject closes it then.
        if (sheet->isVisible()) sheet->reject();
      });
      static_cast<CDetailsDlg*>(details)->OnCommand(1013);
      details->reject();
    });
    frame.OnCommand(ID_DETAILS);
  }
  // The default "(none)" tells a missing key apart from one stored empty.
  std::string Stored() { return profile.GetString("Metrics", "Listen", "(none)"); }

  test::TempDir dir;
  QtProfile profile{QString::fromStdString(dir.File("Kestrelon.conf"))};
  ScopedMessageBoxAnswers boxes;
  CMainFrame frame{profile, dir.File("Kestrelon.dat")};
};

TEST_F(MetricsOptionsTest, ListenTakesEffectOnOkAndARefusedPortChangesNothing) {
  // HeldPort keeps a port bound for the whole test, so storing that port before start-up makes the
  // first bind fail.
  test::HeldPort held;
  const std::string taken = std::to_string(held.Port());
  const std::string refusal =
      "Unable to serve metrics at 127.0.0.1:" + taken + ": Address already in use.";
  profile.WriteString("Metrics", "Listen", taken);
  ASSERT_TRUE(frame.OnCreate());
  frame.StartMetrics();
  EXPECT_EQ(ShownTexts(), Texts{refusal}) << "at start, the store's port is taken";
  MetricsService& metrics = *frame.Metrics();
  EXPECT_EQ(metrics.MetricsUrl(), "");

  // Listen 0 lets the system pick a free port, and the real one is read back from the URL.
  TypeListenAndOk("0");
  const int port = PortOf(metrics.MetricsUrl());
  EXPECT_TRUE(Serves(port)) << metrics.MetricsUrl();
  EXPECT_EQ(Stored(), "0");
  EXPECT_TRUE(ShownTexts().empty());

  TypeListenAndOk(QString::fromStdString(taken));
  EXPECT_EQ(ShownTexts(), Texts{refusal});
  EXPECT_TRUE(Serves(port)) << "the endpoint stays where it was";
  EXPECT_EQ(Stored(), "0");

  TypeListenAndOk("");
  EXPECT_EQ(metrics.MetricsUrl(), "");
  EXPECT_EQ(Stored(), "");
  // Polls for up to 100 × 50 ms = 5 s for the listener to go away before the final check.
  for (int i = 0; i < 100 && !HttpGet(port).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(HttpGet(port), "") << "stopped without a restart";
}

}  // namespace
}  // namespace kestrelon
