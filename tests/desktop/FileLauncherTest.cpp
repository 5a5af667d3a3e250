#include "desktop/FileLauncher.h"
#include "desktop/ProgramStarter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/UrlOpener.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

TEST(FileLauncherSplitTest, SplitsLikeAShellWithoutRunningOne) {
  struct Case {
    const char* text;
    QStringList words;
  };
  const Case cases[] = {
      {"", {}},
      {"  one \t two\n", {"one", "two"}},
      {R"("two words" 'single $HOME' back\ slash)", {"two words", "single $HOME", "back slash"}},
      {R"("say \"hi\" \$x \a" it's')", {R"(say "hi" $x \a)", "its"}},
      {"; rm -rf ~", {";", "rm", "-rf", "~"}},
      {"$(id) `id` a|b&&c", {"$(id)", "`id`", "a|b&&c"}},
      {R"(''"")", {""}},
      {"unterminated 'quote here", {"unterminated", "quote here"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgramStarter::SplitParameters(c.text), c.words) << c.text;
}

// A program that writes its working directory and its arguments, one a
// line, to a file next to it.
class FileLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = dir_.File("report.sh");
    std::ofstream(script_) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > "
                           << dir_.File("report.out") << ".tmp\nmv " << dir_.File("report.out")
                           << ".tmp " << dir_.File("report.out") << "\n";
    chmod(script_.c_str(), 0755);
    std::filesystem::create_directory(dir_.Path() / "work");
  }

  // The lines the program wrote, once it has written them.
  std::vector<std::string> Report() {
    const std::string path = dir_.File("report.out");
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  test::TempDir dir_;
  std::string script_;
};

TEST_F(FileLauncherTest, RunsTheProgramWithItsWordsInTheStartInFolder) {
  const std::string work = (dir_.Path() / "work").string();
  std::ofstream(dir_.Path() / "work" / "victim") << "still here";
  ASSERT_TRUE(FileLauncher::Start({script_, "'a b' ; rm victim $(touch pwned)", work, 0}));
  EXPECT_EQ(Report(), (std::vector<std::string>{work, "a b", ";", "rm", "victim", "$(touch",
                                                "pwned)"}));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "work" / "victim"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "work" / "pwned"));
}

// Values travel as they are, quotes and line breaks too; the program keeps
// the environment it would have had without them.
TEST_F(FileLauncherTest, TheProgramFindsWhatHappenedInItsEnvironment) {
  const std::string script = dir_.File("env.sh");
  const std::string out = dir_.File("env.out");
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s' \"$KESTRELON_HOST\" \"$KESTRELON_DESCRIPTION\" "
                           "\"$HOME\" > " << out << ".tmp\nmv " << out << ".tmp " << out << "\n";
  chmod(script.c_str(), 0755);
  FileRequest request{script, "", "", 0};
  request.environment = {{"KESTRELON_HOST", "web-1"},
                         {"KESTRELON_DESCRIPTION", "say \"hi\"\n$(id) \xc3\xa4"}};
  ASSERT_TRUE(FileLauncher::Start(request));
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* home = std::getenv("HOME");
  EXPECT_EQ(written, std::string("web-1|say \"hi\"\n$(id) \xc3\xa4|") + (home ? home : ""));
}

TEST_F(FileLauncherTest, WhatCannotStart) {
  const std::string work = (dir_.Path() / "work").string();
  const FileRequest cases[] = {
      {dir_.File("missing.sh"), "", "", 0},
      {"", "", "", 0},
      {script_, "", dir_.File("no-such-folder"), 0},
      {"kestrelon-no-such-program", "", "", 0},
  };
  ScopedUrlRecording urls;
  for (const FileRequest& request : cases) EXPECT_FALSE(FileLauncher::Start(request)) << request.file;
  EXPECT_TRUE(UrlOpener::TakeOpened().empty());
}

TEST_F(FileLauncherTest, DocumentsOpenWithTheirProgram) {
  const std::string document = dir_.File("notes.txt");
  std::ofstream(document) << "text";
  ScopedUrlRecording urls;
  EXPECT_TRUE(FileLauncher::Start({document, "ignored", "", 0}));
  EXPECT_EQ(UrlOpener::TakeOpened(),
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(document))});
}

}  // namespace
}  // namespace kestrelon
