/*
 * Checks that each online command opens exactly the address listed for it in test::kOnlinePages,
 * and that other commands, including 0, are not online and open nothing. It also checks that a
 * page the opener fails to open raises no message box.
 */
#include <gtest/gtest.h>

#include "desktop/MessageBoxes.h"
#include "desktop/UrlOpener.h"
#include "shell/Commands.h"
#include "tests/shell/OnlinePages.h"
#include "shell/OnlineLinks.h"

namespace kestrelon {
namespace {

TEST(OnlineLinksTest, EachCommandOpensItsPageUnderTheWebSite) {
  ScopedUrlRecording urls;
  for (const test::OnlinePage& c : test::kOnlinePages) {
    OpenOnlinePage(c.command);
    const std::vector<QUrl> opened = UrlOpener::TakeOpened();
    ASSERT_EQ(opened.size(), 1u) << c.command;
    EXPECT_EQ(opened[0].toString(), QString::fromLatin1(c.address));
  }
}

TEST(OnlineLinksTest, OtherCommandsOpenNothing) {
  ScopedUrlRecording urls;
  for (int command : {ID_HELP_TOPICS, ID_START_STOP, ID_DETAILS, ID_APP_ABOUT, 0}) {
    EXPECT_FALSE(IsOnlineCommand(command));
    OpenOnlinePage(command);
  }
  EXPECT_TRUE(UrlOpener::TakeOpened().empty());
}

TEST(OnlineLinksTest, APageThatCannotOpenShowsNothing) {
  ScopedMessageBoxAnswers boxes;
  // The recorder reports each open as failed, yet still records the attempt.
  ScopedUrlRecording urls(/*result=*/false);
  OpenOnlinePage(ID_ONLINE_SUPPORT);
  EXPECT_EQ(UrlOpener::TakeOpened().size(), 1u);
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

}  // namespace
}  // namespace kestrelon
