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
#include "tests/engine/PushTestServer.h"
#include "tests/engine/TestCertificates.h"
#include "tests/engine/TestScripts.h"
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

// The parameters the README gives for apprise, with its example URL.
std::string ReadmeAppriseParameters() {
  std::ifstream readme(test::EngineTestScript("../../README.md"));
  for (std::string line; std::getline(readme, line);)
    if (line.starts_with("    -c 'apprise ")) return line.substr(4);
  return {};
}

// The README's way to the services no kind of its own covers: apprise,
// started by the file alert as the README says, posts the event from the
// environment; a value that looks like a command stays text.
TEST_F(FileLauncherTest, AppriseStartedAsTheReadmeSaysPostsTheEvent) {
  if (!std::filesystem::exists("/usr/bin/apprise")) GTEST_SKIP() << "apprise is not installed";
  std::string parameters = ReadmeAppriseParameters();
  const std::string example = "json://hooks.example.com/kestrelon";
  ASSERT_TRUE(parameters.ends_with(example)) << parameters;
  test::Certificates certificates(dir_.Path());
  test::PushServer server(dir_.Path(), certificates.Path("server.pem"),
                          certificates.Path("server.key"));
  ASSERT_TRUE(server.Started());
  parameters.replace(parameters.size() - example.size(), example.size(),
                     "json://127.0.0.1:" + std::to_string(server.HttpPort()) + "/apprise");
  const std::string ran = (dir_.Path() / "ran").string();
  FileRequest request{"/bin/sh", parameters, "", 0};
  request.environment = {{"KESTRELON_HOST", "web-1"},
                         {"KESTRELON_EVENT", "down"},
                         {"KESTRELON_STATUS", "No \"answer\" $(touch " + ran + ")"},
                         {"KESTRELON_SINCE", "12/12/26 21:00:00"}};
  ASSERT_TRUE(FileLauncher::Start(request));
  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/apprise");
  const auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
  EXPECT_EQ(body["title"], "Kestrelon: web-1 is down");
  EXPECT_EQ(body["message"], "No \"answer\" $(touch " + ran + ") since 12/12/26 21:00:00");
  EXPECT_FALSE(std::filesystem::exists(ran));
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
