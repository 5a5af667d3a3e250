#include <gtest/gtest.h>

#include "platform/qt/MessageBoxes.h"
#include "platform/qt/UrlOpener.h"
#include "shell/Commands.h"
#include "shell/OnlineLinks.h"

namespace kestrelon {
namespace {

TEST(OnlineLinksTest, EachCommandOpensItsPageUnderTheWebSite) {
  struct Case {
    int command;
    const char* address;
  } cases[] = {
      {ID_ONLINE_WHATS_NEW, "https://www.kestrelon.example/whatsnew.html"},
      {ID_ONLINE_FAQ, "https://www.kestrelon.example/faqs.html"},
      {ID_ONLINE_CONTACT_US, "https://www.kestrelon.example/contactus.html"},
      {ID_ONLINE_SUPPORT, "https://www.kestrelon.example/support.html"},
      {ID_ONLINE_HOME_PAGE, "https://www.kestrelon.example"},
  };
  ScopedUrlRecording urls;
  for (const Case& c : cases) {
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
  ScopedUrlRecording urls(/*result=*/false);
  OpenOnlinePage(ID_ONLINE_SUPPORT);
  EXPECT_EQ(UrlOpener::TakeOpened().size(), 1u);
  EXPECT_TRUE(MessageBoxes::TakeShown().empty());
}

}  // namespace
}  // namespace kestrelon
