// A push target edited to another URL takes its token to the new keyring
// account, against a real Secret Service on a private bus.
#include <gtest/gtest.h>

#include <memory>

#include "desktop/Keyring.h"
#include "tests/support/KeyringDaemon.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

using PushTokenMove = KeyringTest;

HostRecord Pushing(const std::string& name, const std::string& url) {
  HostRecord host = MakeHost(name);
  host.push.service = "gotify";
  host.push.url = url;
  return host;
}

// The host "moved" pushes to /old and is edited to /new; "other" pushes to
// what the case says, and the new account may hold a token already.
TEST_F(PushTokenMove, AnEditedUrlTakesTheTokenAlong) {
  struct Case {
    const char* name;
    bool otherPushesToOld;
    const char* storedAtNew;  // nullptr: nothing
    const char* oldAfter;
    const char* newAfter;
  };
  const Case cases[] = {
      {"alone", false, nullptr, "", "token"},
      {"shared", true, nullptr, "token", "token"},
      {"new-has-one", false, "theirs", "", "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = std::string("https://push.example/") + c.name;
    const std::string oldAccount = "push://push.example/" + std::string(c.name) + "/old";
    const std::string newAccount = "push://push.example/" + std::string(c.name) + "/new";
    ASSERT_EQ(Keyring::Shared().StoreNow(oldAccount, "token"), "");
    if (c.storedAtNew) ASSERT_EQ(Keyring::Shared().StoreNow(newAccount, c.storedAtNew), "");

    ScopedMessageBoxAnswers boxes;
    FakeDetailsFrame frame;
    frame.AddHosts({Pushing("other", base + (c.otherPushesToOld ? "/old" : "/elsewhere")),
                    Pushing("moved", base + "/old")});
    auto dlg = std::make_unique<CDetailsDlg>(frame);
    HostRecord edited = frame.hosts.Get(1);
    edited.push.url = base + "/new";
    dlg->Editor().SetDialogRunner(
        [&](DialogVariant, const HostRecord&, const HostListEditor::DuplicateTest&, QWidget*) {
          return std::optional<HostRecord>(edited);
        });
    QItemSelectionModel& selection = *dlg->MonitorList().selectionModel();
    selection.select(dlg->MonitorModel().index(1, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dlg->OnCommand(1009);

    EXPECT_EQ(frame.hosts.Get(1).push.url, base + "/new");
    EXPECT_EQ(StoredPassword(oldAccount), c.oldAfter);
    EXPECT_EQ(StoredPassword(newAccount), c.newAfter);
    EXPECT_TRUE(MessageBoxes::TakeShown().empty());
    dlg->reject();
  }
}

}  // namespace
}  // namespace kestrelon::test
