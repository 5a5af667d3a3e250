#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/app/daemon/DaemonFixture.h"
#include "tests/engine/NetnsLab.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/KeyringDaemon.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Count;
using test::Process;
using test::Read;
using test::WaitFor;

class DaemonTest : public test::DaemonFixture {
 protected:
  int HostCommand(std::vector<std::string> args) {
    Process command(dir.Path(), Daemon(std::move(args)), Env());
    return command.Wait();
  }
  // A host's keys as the store writes them; the rest load as their smallest values.
  static std::string Host(int number, std::vector<std::pair<std::string, std::string>> keys) {
    const auto orGiven = [&](const std::string& key, const char* value) {
      if (std::ranges::find(keys, key, &std::pair<std::string, std::string>::first) == keys.end())
        keys.emplace_back(key, value);
    };
    orGiven("Interval", "1");
    orGiven("Timeout", "1");
    for (const std::string kind : {"Audible", "Message", "File"}) {
      orGiven(kind + " First After Failures", "1");
      orGiven(kind + " Every Failures", "1");
      orGiven(kind + " Alerts", "1");
    }
    std::string lines;
    for (auto [key, value] : keys) {
      std::string name = "Host " + std::to_string(number) + " " + key;
      for (std::size_t at; (at = name.find(' ')) != std::string::npos;) name.replace(at, 1, "%20");
      lines += name + "=" + value + "\n";
    }
    return lines;
  }

  // A mail server over TLS that takes mail only from ops signed in with
  // "s3cret pass", storing it in mails.
  static std::unique_ptr<test::RealSmtpServer> SignInServer(const test::Certificates& certificates,
                                                            const fs::path& mails) {
    fs::create_directories(mails);
    return std::make_unique<test::RealSmtpServer>(
        mails, 0,
        std::vector<std::string>{"--tls", certificates.Path("server.pem"),
                                 certificates.Path("server.key"), "--auth", "ops:s3cret pass"});
  }
  // A host for each port whose service fails at its first check, alerting by
  // a mail that signs in as ops to the mail server on that port.
  void WriteSignedInHosts(const std::vector<std::uint16_t>& ports) const {
    std::ofstream store(config);
    store << "[Options]\nHost%20Number=" << ports.size() << "\n";
    for (std::size_t i = 0; i < ports.size(); ++i)
      store << Host(static_cast<int>(i) + 1,
                    {{"Name", "127.0.0.1"}, {"Verify", "1"},
                     {"Port", std::to_string(test::ClosedPort())}, {"E-mail Alert", "1"},
                     {"Server", "127.0.0.1"}, {"Sender", "monitor@example.com"},
                     {"Recipient", "ops@example.com"}, {"Server Port", std::to_string(ports[i])},
                     {"Security", "2"}, {"Sign In", "1"}, {"User Name", "ops"}});
  }
  void WriteSignedInHost(std::uint16_t port) const { WriteSignedInHosts({port}); }
  // Standard error of a daemon that has no keyring to ask.
  std::vector<std::pair<std::string, std::string>> EnvWithoutKeyring() const {
    auto env = Env();
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.File("no-bus"));
    return env;
  }
};

TEST_F(DaemonTest, ChecksLabHostsAlertsAndArchivesItsLogOnSigterm) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << lab.Why();
  const std::string marker = dir.File("file-alert-ran");
  const std::string script = dir.File("alert.sh");
  std::ofstream(script) << "#!/bin/sh\ntouch " << marker << "\n";
  fs::permissions(script, fs::perms::owner_all);
  // New hosts give up after one unanswered echo; the silent host raises every
  // kind of alert at its first failure.
  std::ofstream(config) << "[Options]\nTimeout=1\nRetries=0\nHost%20Number=2\n"
                        << Host(1, {{"Name", test::kLabHost}, {"Description", "lab host"}})
                        << Host(2, {{"Name", test::kLabSilent}, {"Audible Alert", "1"},
                                    {"Message Alert", "1"}, {"File Alert", "1"}, {"File", script},
                                    {"Notification Alert", "1"}});
  std::vector<std::string> inLab = {"ip", "netns", "exec", lab.Name("c")};
  for (const std::string& arg : Daemon()) inLab.push_back(arg);
  auto env = Env();
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.File("no-bus"));
  Process daemon(dir.Path(), inLab, env);
  ASSERT_TRUE(WaitFor([&] {
    return Log().find("Host: 198.18.1.2 Port: N/A Protocol: N/A Description: lab host "
                      "Status: Host is alive\n") != std::string::npos &&
           Log().find("Host: 198.18.2.2 Port: N/A Protocol: N/A Description:  "
                      "Status: No answer from host\n") != std::string::npos;
  })) << Log() << daemon.Stderr();
  EXPECT_TRUE(WaitFor([&] { return fs::exists(marker); })) << "the file alert runs the program";
  // Each kind it cannot raise is noted once, when its alert comes (the
  // notification's after the message box's, queued to the daemon's thread).
  for (const char* note : {"sound alerts are skipped", "message box alerts are skipped",
                           "notification alerts are skipped: there is no session bus"}) {
    EXPECT_TRUE(WaitFor([&] { return Count(daemon.Stderr(), note) >= 1; })) << note;
    EXPECT_EQ(Count(daemon.Stderr(), note), 1u) << daemon.Stderr();
  }

  // A host added from the command line is checked without a restart.
  ASSERT_EQ(HostCommand({"--add", test::kLabNobody}), 0);
  EXPECT_TRUE(WaitFor([&] { return Log().find("Host: 198.18.1.77 ") != std::string::npos; }))
      << Log() << daemon.Stderr();

  EXPECT_EQ(daemon.Stop(SIGTERM), 0) << daemon.Stderr();
  EXPECT_FALSE(fs::exists(logs / "Kestrelon.dat"));
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(logs))
    if (entry.path().extension() == ".log") archives.push_back(entry.path());
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_TRUE(fs::exists(logs / "history.sqlite")) << "the history lives beside the log";
  const std::string archived = Read(archives[0]);
  EXPECT_EQ(archived.rfind("Kestrelon started at ", 0), 0u);
  EXPECT_NE(archived.find("\nKestrelon terminated at "), std::string::npos) << archived;
}

// kestrelond with two answering hosts and a refused service whose file alert
// runs at its first failure and then at every third: --add, SIGHUP and a
// --remove that moves the failing host each check only what changed, so no
// host is logged again and the alert does not run again. The commands tell it
// through its socket which hosts changed: SIGUSR1 never reaches it here.
TEST_F(DaemonTest, AReloadChecksOnlyWhatChanged) {
  const std::string runs = dir.File("alert-runs");
  const std::string script = dir.File("alert.sh");
  std::ofstream(script) << "#!/bin/sh\necho ran >> " << runs << "\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(config) << "[Options]\nTimeout=1\nRetries=0\nHost%20Number=3\n"
                        << Host(1, {{"Name", "127.0.0.1"}}) << Host(2, {{"Name", "127.0.0.2"}})
                        << Host(3, {{"Name", "127.0.0.3"}, {"Verify", "1"},
                                    {"Port", std::to_string(test::ClosedPort())},
                                    {"File Alert", "1"}, {"File", script},
                                    {"File Every Failures", "3"}, {"File Alerts", "100"}});
  std::vector<std::string> blockingUsr1 = {
      "/usr/bin/python3", "-c",
      "import os, signal, sys\n"
      "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})\n"
      "os.execv(sys.argv[1], sys.argv[1:])"};
  const std::vector<std::string> daemonArgs = Daemon();
  blockingUsr1.insert(blockingUsr1.end(), daemonArgs.begin(), daemonArgs.end());
  Process daemon(dir.Path(), blockingUsr1, Env());
  ASSERT_TRUE(WaitFor([&] { return daemon.Stderr().find("scripts reach it") != std::string::npos; }))
      << daemon.Stderr();
  const auto logged = [&](const std::string& part) { return Count(Log(), part); };
  ASSERT_TRUE(WaitFor([&] {
    return logged("Host: 127.0.0.1 Port: N/A Protocol: N/A Description:  Status: Host is alive\n") == 1 &&
           logged("Host: 127.0.0.2 Port: N/A Protocol: N/A Description:  Status: Host is alive\n") == 1 &&
           logged("Host: 127.0.0.3 Port: ") == 1 && Read(runs) == "ran\n";
  })) << Log() << daemon.Stderr();
  const std::string before = Log();

  // The socket's reply comes after the note; a signal would come back at once.
  const auto noted = [&](const std::string& note, std::size_t times = 1) {
    return WaitFor([&] { return Count(daemon.Stderr(), note) == times; });
  };
  ASSERT_EQ(HostCommand({"--add", "127.0.0.4"}), 0);
  ASSERT_TRUE(WaitFor([&] { return logged("Host: 127.0.0.4 ") == 1; })) << Log();
  EXPECT_TRUE(noted("host list read again: 4 hosts, 1 checked at once.")) << daemon.Stderr();
  kill(daemon.Pid(), SIGHUP);
  EXPECT_TRUE(noted("host list read again: 4 hosts, 0 checked at once.")) << daemon.Stderr();
  ASSERT_EQ(HostCommand({"--remove", "127.0.0.2"}), 0);
  EXPECT_TRUE(noted("host list read again: 3 hosts, 0 checked at once.")) << daemon.Stderr();
  ASSERT_EQ(HostCommand({"--add", "127.0.0.5"}), 0);
  ASSERT_TRUE(WaitFor([&] { return logged("Host: 127.0.0.5 ") == 1; })) << Log();
  EXPECT_TRUE(noted("host list read again: 4 hosts, 1 checked at once.", 2)) << daemon.Stderr();

  const std::string after = Log();
  ASSERT_EQ(after.substr(0, before.size()), before);
  const std::string added = after.substr(before.size());
  EXPECT_EQ(Count(added, "\n"), 2u) << "a line for each new host only:\n" << added;
  EXPECT_EQ(Read(runs), "ran\n") << "the failing host's alert schedule went on";
  EXPECT_EQ(daemon.Stop(SIGTERM), 0) << daemon.Stderr();
}

TEST_F(DaemonTest, OneCopyPerUserWhicheverProgramItIs) {
  Process daemon(dir.Path(), Daemon(), Env());
  ASSERT_TRUE(WaitFor([&] { return fs::exists(logs / "Kestrelon.dat"); })) << daemon.Stderr();

  Process second(dir.Path(), Daemon(), Env());
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Stderr().find("kestrelond, process " + std::to_string(daemon.Pid())),
            std::string::npos) << second.Stderr();

  auto tray = Env();
  tray.emplace_back("QT_QPA_PLATFORM", "offscreen");
  Process trayProgram(dir.Path(), {KESTRELON}, tray);
  EXPECT_EQ(trayProgram.Wait(), 0);
  EXPECT_NE(trayProgram.Stderr().find("kestrelond, process " + std::to_string(daemon.Pid())),
            std::string::npos) << trayProgram.Stderr();
  EXPECT_EQ(daemon.Stop(SIGINT), 0);

  // The tray program holds the lock from its first moment, also while it
  // waits for a tray to appear.
  tray.emplace_back("KESTRELON_TRAY_WAIT_MS", "60000");
  Process waiting(dir.Path(), {KESTRELON}, tray);
  ASSERT_TRUE(WaitFor([&] {
    return Read(dir.Path() / "run" / "Kestrelon.lock").starts_with(std::to_string(waiting.Pid()));
  }));
  Process refused(dir.Path(), Daemon(), Env());
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(refused.Stderr().find("kestrelon, process " + std::to_string(waiting.Pid())),
            std::string::npos) << refused.Stderr();
}


// What a command prints, run inside the lab's client namespace.
std::string InLab(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(("ip netns exec " + test::SharedLab().Name("c") + " " + command).c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST_F(DaemonTest, PrometheusScrapesItsMetrics) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << lab.Why();
  std::ofstream(config) << "[Options]\nTimeout=1\nRetries=0\nHost%20Number=2\n"
                        << Host(1, {{"Name", test::kLabHost}})
                        << Host(2, {{"Name", test::kLabSilent}});
  const std::string password = dir.File("metrics-password");
  std::ofstream(password) << "scrape me\n";
  fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> inLab = {"ip", "netns", "exec", lab.Name("c")};
  for (const std::string& arg :
       Daemon({"--metrics-listen", "9917", "--metrics-password-file", password}))
    inLab.push_back(arg);
  Process daemon(dir.Path(), inLab, Env());

  std::ofstream(dir.File("prometheus.yml"))
      << "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: kestrelon\n"
         "    basic_auth:\n      username: kestrelon\n      password_file: " << password << "\n"
         "    static_configs:\n      - targets: ['127.0.0.1:9917']\n";
  Process prometheus(dir.Path(),
                     {"ip", "netns", "exec", lab.Name("c"), "prometheus",
                      "--config.file=" + dir.File("prometheus.yml"),
                      "--storage.tsdb.path=" + dir.File("tsdb"),
                      "--web.listen-address=127.0.0.1:9090"});
  auto value = [&](const std::string& query) {
    const std::string out =
        InLab("curl -s -G http://127.0.0.1:9090/api/v1/query --data-urlencode 'query=" + query + "'");
    const auto at = out.find("\"value\":[");
    if (at == std::string::npos) return std::string();
    const auto quote = out.find(",\"", at);
    return out.substr(quote + 2, out.find('"', quote + 2) - quote - 2);
  };
  EXPECT_TRUE(WaitFor([&] { return value(R"(kestrelon_host_up{host="198.18.1.2"})") == "1"; }, 60s))
      << prometheus.Stderr() << daemon.Stderr();
  EXPECT_EQ(value(R"(kestrelon_host_up{host="198.18.2.2"})"), "0");
  EXPECT_EQ(value(R"(kestrelon_host_status{host="198.18.2.2",status="no_answer"})"), "1");
  EXPECT_EQ(value(R"(kestrelon_host_status{host="198.18.1.2",status="alive"})"), "1");
  EXPECT_EQ(value("kestrelon_monitoring"), "1");

  // Without the password nothing is served.
  EXPECT_EQ(InLab("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:9917/metrics"), "401");
  EXPECT_EQ(InLab("curl -s -o /dev/null -w '%{http_code}' -u kestrelon:wrong "
                  "http://127.0.0.1:9917/metrics"), "401");
  const std::string exposition = InLab("curl -s -u 'kestrelon:scrape me' http://127.0.0.1:9917/metrics");
  std::ofstream(dir.File("exposition")) << exposition;
  EXPECT_EQ(std::system(("promtool check metrics < '" + dir.File("exposition") + "'").c_str()), 0)
      << exposition;
}

// Refused at once, before the log, whichever password the file is for; a
// pipe never holds the start up.
TEST_F(DaemonTest, APasswordFileThatIsNotPrivateIsRefusedAtStart) {
  const std::string readable = dir.File("readable"), writable = dir.File("writable");
  for (const std::string& file : {readable, writable}) std::ofstream(file) << "secret\n";
  const auto mine = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(readable, mine | fs::perms::others_read);
  fs::permissions(writable, mine | fs::perms::group_write);
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {readable, "can be read by others; make it private: chmod 600 " + readable},
      {writable, "can be changed by others; make it private: chmod 600 " + writable},
      {fifo, fifo + " is a pipe, not a file"},
  };
  for (const auto& [file, why] : cases) {
    for (const char* option : {"--password-file", "--metrics-password-file"}) {
      Process daemon(dir.Path(), Daemon({"--metrics-listen", "0", option, file}), Env());
      EXPECT_EQ(daemon.Wait(), 1) << option << " " << file;
      EXPECT_NE(daemon.Stderr().find(why), std::string::npos) << option << ": " << daemon.Stderr();
      EXPECT_FALSE(fs::exists(logs / "Kestrelon.dat")) << option << ": refused before the log";
    }
  }
}

// A refused metrics endpoint ends the daemon before it writes anything: no
// log, no empty archive of one.
TEST_F(DaemonTest, AMetricsEndpointThatCannotBeLeavesNoLog) {
  test::HeldPort held;
  std::ofstream(dir.File("readable")) << "secret\n";
  fs::permissions(dir.File("readable"), fs::perms::owner_read | fs::perms::others_read);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--metrics-listen", "localhost:9917"}, "\"localhost:9917\" is no address to listen at"},
      {{"--metrics-listen", std::to_string(held.Port())},
       "Unable to serve metrics at 127.0.0.1:" + std::to_string(held.Port()) +
           ": Address already in use."},
      {{"--metrics-listen", "0", "--metrics-password-file", dir.File("readable")},
       "can be read by others"},
  };
  for (const auto& [options, why] : cases) {
    Process daemon(dir.Path(), Daemon(options), Env());
    EXPECT_EQ(daemon.Wait(), 1) << options[1];
    EXPECT_NE(daemon.Stderr().find(why), std::string::npos) << daemon.Stderr();
    EXPECT_TRUE(fs::is_empty(logs)) << options[1] << ": " << fs::directory_iterator(logs)->path();
  }
}

// The port of "metrics at http://127.0.0.1:PORT/metrics." on standard error;
// 0 until it is there.
int MetricsPort(const std::string& err) {
  const auto at = err.find("metrics at http://127.0.0.1:");
  return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + 28);
}

// A user set for the endpoint wants a password: with no keyring to give it,
// nothing is served, and kestrelond says why instead of serving openly.
TEST_F(DaemonTest, AWantedMetricsPasswordThatCannotBeHadServesNothing) {
  std::ofstream(config) << "[Options]\nProgram%20Status=0\n[Metrics]\nUser=prom\n";
  const std::string port = std::to_string(test::FreePort());
  auto env = Env();
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.File("no-bus"));
  Process daemon(dir.Path(), Daemon({"--metrics-listen", port}), env);
  ASSERT_TRUE(WaitFor([&] {
    return daemon.Stderr().find("metrics: not served until the password of prom can be had: ") !=
           std::string::npos;
  })) << daemon.Stderr();
  EXPECT_TRUE(WaitFor([&] { return fs::exists(logs / "Kestrelon.dat"); })) << "the monitor runs";
  EXPECT_EQ(test::HttpGet(std::stoi(port)), "");
  EXPECT_EQ(daemon.Stderr().find("metrics at "), std::string::npos) << daemon.Stderr();
  EXPECT_EQ(daemon.Stop(SIGTERM), 0);
}

// kestrelond has no desktop for sounds and message boxes: it counts none of
// them among the alerts raised, and the file alert it does raise.
TEST_F(DaemonTest, CountsOnlyTheAlertsItRaises) {
  const std::string marker = dir.File("file-alert-ran");
  const std::string script = dir.File("alert.sh");
  std::ofstream(script) << "#!/bin/sh\ntouch " << marker << "\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(config) << "[Options]\nHost%20Number=1\n"
                        << Host(1, {{"Name", "127.0.0.1"}, {"Verify", "1"},
                                    {"Port", std::to_string(test::ClosedPort())},
                                    {"Audible Alert", "1"}, {"Message Alert", "1"},
                                    {"File Alert", "1"}, {"File", script}});
  Process daemon(dir.Path(), Daemon({"--metrics-listen", "0"}), Env());
  ASSERT_TRUE(WaitFor([&] { return MetricsPort(daemon.Stderr()) != 0; })) << daemon.Stderr();
  const int port = MetricsPort(daemon.Stderr());
  const auto alerts = [&](const std::string& kind) {
    const std::string text = test::HttpGet(port);
    const std::string line = "kind=\"" + kind + "\"} ";
    const auto at = text.find(line);
    return at == std::string::npos ? std::string() : text.substr(at + line.size(), 1);
  };
  ASSERT_TRUE(WaitFor([&] { return fs::exists(marker) && alerts("file") == "1"; }))
      << daemon.Stderr() << test::HttpGet(port);
  EXPECT_TRUE(WaitFor([&] { return daemon.Stderr().find("message box alerts are skipped") !=
                                   std::string::npos; })) << daemon.Stderr();
  EXPECT_EQ(alerts("audible"), "0");
  EXPECT_EQ(alerts("message"), "0");
  EXPECT_EQ(daemon.Stop(SIGTERM), 0);
}

// Where no keyring answers: the systemd credential or the password file.
TEST_F(DaemonTest, AnAlertSignsInWithTheCredentialOrThePasswordFile) {
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made());
  const std::string credentials = dir.File("credentials"), file = dir.File("smtp-password");
  fs::create_directories(credentials);
  std::ofstream(credentials + "/smtp-password") << "s3cret pass\n";
  std::ofstream(file) << "s3cret pass\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const std::string wrong = dir.File("wrong");
  std::ofstream(wrong) << "not it\n";
  fs::permissions(wrong, fs::perms::owner_read);
  struct Case {
    const char* what;
    std::vector<std::string> options;  // ACCOUNT= stands for the host's account
    bool withCredential;
    std::string note;  // how the start-up note goes on after the keyring; ACCOUNT as above
    bool delivered;
  };
  const std::string credential = "the systemd credential smtp-password";
  const Case cases[] = {
      {"credential", {}, true, credential + " for ACCOUNT", true},
      {"password file", {"--password-file", file}, false, file + " for ACCOUNT", true},
      {"the account's password file", {"--password-file", "ACCOUNT=" + file}, false,
       file + " for ACCOUNT", true},
      {"credential before the file", {"--password-file", wrong}, true,
       credential + " for ACCOUNT (" + wrong + " is not used beside it)", true},
      {"a wrong password", {"--password-file", wrong}, false, wrong + " for ACCOUNT", false},
  };
  for (const Case& c : cases) {
    const fs::path mails = dir.Path() / (std::string("mails-") + c.what);
    const auto server = SignInServer(certificates, mails);
    ASSERT_NE(server->Port(), 0) << server->Problem();
    WriteSignedInHost(server->Port());
    const std::string account = "smtp://ops@127.0.0.1:" + std::to_string(server->Port());
    const auto withAccount = [&](std::string text) {
      if (const auto at = text.find("ACCOUNT"); at != std::string::npos)
        text.replace(at, 7, account);
      return text;
    };
    std::vector<std::string> options;
    for (const std::string& option : c.options) options.push_back(withAccount(option));
    auto env = EnvWithoutKeyring();
    if (c.withCredential) env.emplace_back("CREDENTIALS_DIRECTORY", credentials);
    Process daemon(dir.Path(), Daemon(options), env);
    if (c.delivered) {
      EXPECT_TRUE(WaitFor([&] { return fs::exists(mails / "1.data"); }, 30s))
          << c.what << ": " << daemon.Stderr();
    } else {
      EXPECT_TRUE(WaitFor([&] {
        return daemon.Stderr().find("The SMTP server refused the user name or password!") !=
               std::string::npos;
      }, 30s)) << c.what << ": " << daemon.Stderr();
      EXPECT_FALSE(fs::exists(mails / "1.data")) << c.what;
    }
    EXPECT_EQ(daemon.Stop(SIGTERM), 0) << c.what;
    EXPECT_NE(daemon.Stderr().find("mail passwords from the desktop keyring, else from " +
                                   withAccount(c.note) + ".\nkestrelond: 1 host from "),
              std::string::npos) << c.what << ": " << daemon.Stderr();
    EXPECT_EQ(daemon.Stderr().find("s3cret"), std::string::npos) << c.what;
    for (const auto& entry : fs::directory_iterator(logs)) fs::remove_all(entry.path());
  }
}

// Two mail providers: a password given for one never reaches the other.
TEST_F(DaemonTest, APasswordGivenForOneAccountNeverGoesToAnother) {
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made());
  const std::string file = dir.File("smtp-password");
  std::ofstream(file) << "s3cret pass\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const auto first = SignInServer(certificates, dir.Path() / "first");
  const auto second = SignInServer(certificates, dir.Path() / "second");
  ASSERT_NE(first->Port(), 0) << first->Problem();
  ASSERT_NE(second->Port(), 0) << second->Problem();
  WriteSignedInHosts({first->Port(), second->Port()});
  const std::string firstAccount = "smtp://ops@127.0.0.1:" + std::to_string(first->Port());
  const std::string secondAccount = "smtp://ops@127.0.0.1:" + std::to_string(second->Port());

  Process unbound(dir.Path(), Daemon({"--password-file", file}), EnvWithoutKeyring());
  EXPECT_EQ(unbound.Wait(), 1) << unbound.Stderr();
  const auto [low, high] = std::minmax(firstAccount, secondAccount);
  EXPECT_NE(unbound.Stderr().find(
                "kestrelond: The password from " + file + " is for one mail account, but 2 sign "
                "in without their own (" + low + ", " + high + "): give each its own with "
                "--password-file smtp://USER@SERVER:PORT=FILE.\n"),
            std::string::npos) << unbound.Stderr();
  EXPECT_FALSE(fs::exists(logs / "Kestrelon.dat")) << "refused before the log";

  Process bound(dir.Path(), Daemon({"--password-file", firstAccount + "=" + file}),
                EnvWithoutKeyring());
  EXPECT_TRUE(WaitFor([&] { return fs::exists(dir.Path() / "first" / "1.data"); }, 30s))
      << bound.Stderr();
  EXPECT_TRUE(WaitFor([&] {
    return bound.Stderr().find("so the password was not read!") != std::string::npos;
  }, 30s)) << bound.Stderr();
  EXPECT_EQ(bound.Stop(SIGTERM), 0);
  EXPECT_FALSE(fs::exists(dir.Path() / "second" / "1.data"));
  EXPECT_NE(bound.Stderr().find("mail passwords from the desktop keyring, else from " + file +
                                " for " + firstAccount + ".\nkestrelond: 2 hosts from "),
            std::string::npos) << bound.Stderr();
}

// With a keyring of the test's own on a private bus.
class SignedInMail : public DaemonTest {
 protected:
  void SetUp() override {
    DaemonTest::SetUp();
    if (!test::KeyringDaemon::OnPrivateBus()) GTEST_SKIP() << "needs a private session bus";
    static test::TempDir folder;
    static test::KeyringDaemon keyring(folder.Path());
    ASSERT_TRUE(keyring.Running()) << keyring.Problem();
  }
};

// The password set with the command reaches the mail server through an
// alert, and nothing the monitor writes holds it.
TEST_F(SignedInMail, AnAlertSignsInWithThePasswordSetForItsAccount) {
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made());
  const fs::path mails = dir.Path() / "mails";
  const auto server = SignInServer(certificates, mails);
  ASSERT_NE(server->Port(), 0) << server->Problem();
  const test::ToolRun set =
      test::RunTool({KESTRELON, "--set-password",
                     "smtp://ops@127.0.0.1:" + std::to_string(server->Port())},
                    "s3cret pass\n");
  ASSERT_EQ(set.status, 0) << set.err;

  WriteSignedInHost(server->Port());
  Process daemon(dir.Path(), Daemon(), Env());
  ASSERT_TRUE(WaitFor([&] { return fs::exists(mails / "1.data"); }, 30s))
      << Log() << daemon.Stderr();
  EXPECT_EQ(server->WaitForMail(1).from, "monitor@example.com");
  const std::string log = Log();
  EXPECT_EQ(daemon.Stop(SIGTERM), 0) << daemon.Stderr();
  for (const std::string& written : {Read(config), daemon.Stderr(), log})
    EXPECT_EQ(written.find("s3cret"), std::string::npos) << written;
}

// "metrics://USER" in the keyring is the password scrapers sign in with.
TEST_F(SignedInMail, ScrapersSignInWithTheMetricsPasswordSetForThem) {
  const test::ToolRun set =
      test::RunTool({KESTRELOND, "--set-password", "metrics://kestrelon"}, "scrape me\n");
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "The password for metrics://kestrelon is stored in the keyring.\n");
  std::ofstream(config) << "[Options]\nProgram%20Status=0\n";
  Process daemon(dir.Path(), Daemon({"--metrics-listen", "0"}), Env());
  int port = 0;
  ASSERT_TRUE(WaitFor([&] {
    const std::string err = daemon.Stderr();
    const auto at = err.find("metrics at http://127.0.0.1:");
    if (at != std::string::npos) port = std::atoi(err.c_str() + at + 28);
    return port != 0;
  })) << daemon.Stderr();
  // "kestrelon:scrape me" and "kestrelon:wrong"
  EXPECT_EQ(test::HttpGet(port, "/metrics", "Authorization: Basic a2VzdHJlbG9uOnNjcmFwZSBtZQ==\r\n")
                .substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(test::HttpGet(port, "/metrics", "Authorization: Basic a2VzdHJlbG9uOndyb25n\r\n")
                .substr(0, 12), "HTTP/1.1 401");
  EXPECT_EQ(daemon.Stop(SIGTERM), 0);
  EXPECT_EQ(daemon.Stderr().find("scrape me"), std::string::npos);
}

}  // namespace
}  // namespace kestrelon
