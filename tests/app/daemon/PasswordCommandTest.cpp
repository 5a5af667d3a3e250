// --set-password and --forget-password of both programs, as a user runs them
// in a terminal without a display: with a keyring, with a session bus that
// has none, and without a session bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/commands/PasswordCommands.h"
#include "engine/SmtpPasswords.h"
#include "tests/support/KeyringDaemon.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using PasswordCommand = test::KeyringTest;

// A session bus of its own on which no keyring runs or can be started.
class BareBus {
 public:
  BareBus() {
    const std::string config = std::string("--config-file=") + std::getenv("KESTRELON_SOURCE_DIR") +
                               "/tests/support/private-bus.conf";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=1", config.c_str(),
             nullptr);
      _exit(127);
    }
    close(out[1]);
    char text[512] = {};
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 10000) > 0 && read(out[0], text, sizeof text - 1) > 0) address_ = text;
    close(out[0]);
    if (const auto end = address_.find('\n'); end != std::string::npos) address_.resize(end);
  }
  ~BareBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

struct CommandRun {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string errStart;  // what standard error begins with
};

// Nothing under folder holds the text, so no file took the password instead.
bool AnyFileHolds(const fs::path& folder, const std::string& text) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    if (content.find(text) != std::string::npos) return true;
  }
  return false;
}

test::ToolRun Start(const CommandRun& r, const fs::path& home,
                    std::vector<std::pair<std::string, std::string>> env,
                    std::vector<std::string> unset) {
  env.push_back({"HOME", home.string()});
  env.push_back({"XDG_CONFIG_HOME", (home / ".config").string()});
  unset.push_back("DISPLAY");
  unset.push_back("WAYLAND_DISPLAY");
  std::vector<std::string> argv = {r.program};
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  return test::RunTool(argv, r.input, env, unset);
}

void Expect(const CommandRun& r, const test::ToolRun& run) {
  EXPECT_EQ(run.status, r.status) << r.what << ": " << run.err;
  EXPECT_EQ(run.out, r.out) << r.what;
  EXPECT_EQ(run.err.substr(0, r.errStart.size()), r.errStart) << r.what << ": " << run.err;
  if (r.errStart.empty()) {
    EXPECT_EQ(run.err, "") << r.what;
  }
}

TEST_F(PasswordCommand, StoresAndForgetsWithoutADisplay) {
  const fs::path home = folder_.Path() / "home";
  const std::string account = "smtp://me@example.com@mail.example.com:587";
  // clang-format off
  const std::vector<CommandRun> runs = {
      {"set, port with a leading zero", KESTRELON,
       {"--set-password", "smtp://me@example.com@mail.example.com:0587"}, "s3cret pass\n", 0,
       "The password for " + account + " is stored in the keyring.\n", ""},
      {"nothing typed", KESTRELON, {"--set-password", account}, "", 1, "",
       "No password was given. Nothing was stored.\n"},
      {"no user", KESTRELON, {"--set-password", "smtp://mail.example.com:587"}, "x\n", 2, "",
       "smtp://mail.example.com:587 is no mail account: give smtp://USER@SERVER:PORT as the "
       "e-mail settings show it.\n"},
      {"port out of range", KESTRELOND, {"--forget-password", "smtp://me@mail:65536"}, "", 2, "",
       "smtp://me@mail:65536 is no mail account"},
      {"no metrics user", KESTRELOND, {"--set-password", "metrics://"}, "x\n", 2, "",
       "metrics:// is no metrics account: give metrics://USER"},
      {"a metrics user with a colon", KESTRELOND, {"--set-password", "metrics://prom:eus"}, "x\n",
       2, "", "metrics://prom:eus is no metrics account: give metrics://USER with the user "
       "scrapers sign in as (kestrelon unless the key User says otherwise; no colon).\n"},
      {"not UTF-8", KESTRELON, {"--set-password", account}, "caf\xE9\n", 1, "",
       "The password is not UTF-8 text, which the keyring keeps exactly. Nothing was stored.\n"},
      {"an IPv6 server in brackets", KESTRELON, {"--set-password", "smtp://u@[::1]:25"},
       "Gr\xC3\xBC\xC3\x9F\xE2\x80\x93 \xF0\x9F\x94\x91\n", 0,
       "The password for smtp://u@::1:25 is stored in the keyring.\n", ""},
      {"a push token, the URL as copied", KESTRELOND,
       {"--set-password", "push://https://ntfy.example.com/ops/"}, "tk_ops\n", 0,
       "The password for push://ntfy.example.com/ops is stored in the keyring.\n", ""},
      {"no push URL", KESTRELON, {"--set-password", "push://"}, "x\n", 2, "",
       "push:// is no push account: give push:// and the push settings' URL without its "
       "https://, as their Test names it.\n"},
      {"no account", KESTRELON, {"--forget-password"}, "", 2, "",
       "--forget-password needs an account, smtp://USER@SERVER:PORT.\n"},
      {"with a host command", KESTRELON, {"--set-password", account, "--list"}, "x\n", 2, "",
       "Unknown option --list.\n"},
  };
  // clang-format on
  for (const CommandRun& r : runs) Expect(r, Start(r, home, {}, {}));
  EXPECT_EQ(test::StoredPassword(account), "s3cret pass") << "not replaced by one not UTF-8";
  // Where a push alert to https://ntfy.example.com/ops looks it up.
  EXPECT_EQ(test::StoredPassword("push://ntfy.example.com/ops"), "tk_ops");
  // As the alerts of a server ::1 look it up; the bytes as typed.
  EXPECT_EQ(test::StoredPassword("smtp://u@::1:25"),
            "Gr\xC3\xBC\xC3\x9F\xE2\x80\x93 \xF0\x9F\x94\x91");

  const CommandRun forget{"forget, through the daemon", KESTRELOND,
                          {"--forget-password", account}, "", 0,
                          "The password for " + account + " is no longer in the keyring.\n", ""};
  Expect(forget, Start(forget, home, {}, {}));
  EXPECT_EQ(test::StoredPassword(account), "");
}

// The account as the keyring keys it: the e-mail settings' and the alerts'
// form, however it was typed.
TEST(PasswordAccount, NamesTheAccountTheAlertsLookUp) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"smtp://me@example.com@mail.example.com:0587", "smtp://me@example.com@mail.example.com:587"},
      {"smtp://u@[::1]:25", "smtp://u@::1:25"},
      {"smtp://u@::1:25", "smtp://u@::1:25"},
      {"smtp://u@[2001:db8::7]:587", "smtp://u@2001:db8::7:587"},
      {"smtp://u@[::1]", std::nullopt},
      {"smtp://u@[]:25", std::nullopt},
      {"metrics://prom", "metrics://prom"},
      {"metrics://prom:eus", std::nullopt},
      {"metrics://pro m", std::nullopt},
      {"push://ntfy.example/alerts/", "push://ntfy.example/alerts"},
      {"push://https://alice@ntfy.example:8443/alerts", "push://alice@ntfy.example:8443/alerts"},
      {"push://gotify.example?x", "push://gotify.example"},
      {"push://", std::nullopt},
      {"push://two words", std::nullopt},
  };
  for (const auto& [typed, account] : cases) {
    std::string error;
    EXPECT_EQ(CanonicalAccount(typed, error), account) << typed;
    EXPECT_EQ(error.empty(), account.has_value()) << typed << ": " << error;
  }
  EXPECT_EQ(SmtpAccount("u", "::1", 25), "smtp://u@::1:25") << "as the alerts look it up";
}

TEST_F(PasswordCommand, SaysSoWhenNoKeyringIsReachable) {
  const fs::path home = folder_.Path() / "home";
  fs::create_directories(home);
  BareBus bare;
  ASSERT_NE(bare.Address(), "") << "dbus-daemon did not start";
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Setting {
    const char* what;
    Env env;
    std::vector<std::string> unset;
  };
  const Setting settings[] = {
      {"a session bus without a keyring", {{"DBUS_SESSION_BUS_ADDRESS", bare.Address()}}, {}},
      // Where QtKeychain would write a clear-text file if it were let.
      {"a KDE desktop without its wallet",
       {{"DBUS_SESSION_BUS_ADDRESS", bare.Address()},
        {"XDG_CURRENT_DESKTOP", "KDE"},
        {"KDE_SESSION_VERSION", "4"}},
       {}},
      {"no session bus", {}, {"DBUS_SESSION_BUS_ADDRESS"}},
  };
  for (const Setting& setting : settings) {
    const CommandRun set{setting.what, KESTRELON, {"--set-password", "smtp://me@mail:587"},
                         "never-in-a-file\n", 1, "",
                         "No keyring is reachable, so the password was not stored!"};
    Expect(set, Start(set, home, setting.env, setting.unset));
    const CommandRun forget{setting.what, KESTRELOND, {"--forget-password", "smtp://me@mail:587"},
                            "", 1, "", "No keyring is reachable, so the password was not removed!"};
    Expect(forget, Start(forget, home, setting.env, setting.unset));
  }
  EXPECT_FALSE(AnyFileHolds(home, "never-in-a-file")) << "no clear-text fallback";
}

}  // namespace
}  // namespace kestrelon
