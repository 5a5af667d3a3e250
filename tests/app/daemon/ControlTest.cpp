#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/ControlSocket.h"
#include "tests/engine/NetnsLab.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using test::Process;
using test::Read;
using test::WaitFor;

// kestrelond with its control socket in a runtime folder of the test's own,
// and the commands for scripts run as users type them.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir.Path() / "run"); }
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"XDG_RUNTIME_DIR", (dir.Path() / "run").string()}, {"XDG_CONFIG_HOME", dir.File("cfg")}};
  }
  std::string Socket() const { return (dir.Path() / "run" / "kestrelon" / "control").string(); }
  std::vector<std::string> Daemon(std::vector<std::string> more = {}) const {
    std::vector<std::string> argv = {KESTRELOND, "--config", config, "--log-dir", dir.Path().string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }
  // Hosts of one-minute checks that give up after one unanswered echo.
  void WriteHosts(const std::vector<std::pair<std::string, int>>& hosts) const {
    std::ofstream out(config);
    out << "[Options]\nHost%20Number=" << hosts.size() << "\n";
    int n = 0;
    for (const auto& [name, port] : hosts) {
      const std::string key = "Host%20" + std::to_string(++n) + "%20";
      out << key << "Name=" << name << "\n" << key << "Interval=1\n" << key << "Timeout=1\n"
          << key << "Verify=" << (port ? 1 : 0) << "\n" << key << "Port=" << port << "\n";
    }
  }
  std::unique_ptr<Process> Start(std::vector<std::string> prefix = {}) {
    const std::vector<std::string> daemonArgs = Daemon();
    prefix.insert(prefix.end(), daemonArgs.begin(), daemonArgs.end());
    auto daemon = std::make_unique<Process>(dir.Path(), prefix, Env());
    EXPECT_TRUE(WaitFor([&] { return daemon->Stderr().find("scripts reach it at " + Socket()) !=
                                     std::string::npos; }))
        << daemon->Stderr();
    return daemon;
  }
  struct Run {
    int status;
    std::string out, err;
  };
  Run Command(std::vector<std::string> args) {
    Process command(dir.Path(), Daemon(std::move(args)), Env());
    const int status = command.Wait();
    return {status, command.Stdout(), command.Stderr()};
  }
  json Status() {
    const Run run = Command({"--status", "--json"});
    const json reply = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(reply.is_discarded()) << run.out << run.err;
    return reply;
  }
  std::string Log() const { return Read(dir.Path() / "Kestrelon.dat"); }

  test::TempDir dir;
  std::string config = dir.File("Kestrelon.conf");
};

TEST_F(ControlTest, StatusTellsEveryLabHostAsJsonAndByItsExitStatus) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << lab.Why();
  WriteHosts({{test::kLabHost, 0}, {test::kLabSilent, 0}});
  EXPECT_EQ(Command({"--status"}).status, 3) << "no Kestrelon runs yet";
  auto daemon = Start({"ip", "netns", "exec", lab.Name("c")});
  ASSERT_TRUE(WaitFor([&] { return Log().find("No answer from host") != std::string::npos; }))
      << Log() << daemon->Stderr();
  const Run run = Command({"--status", "--json"});
  EXPECT_EQ(run.status, 1) << "a host fails";
  const json reply = json::parse(run.out);
  EXPECT_EQ(reply["version"], 1);
  EXPECT_EQ(reply["monitoring"], true);
  ASSERT_EQ(reply["hosts"].size(), 2u) << run.out;
  const json& alive = reply["hosts"][0];
  EXPECT_EQ(alive["name"], test::kLabHost);
  EXPECT_EQ(alive["status"], "Host is alive");
  EXPECT_EQ(alive["address"], test::kLabHost);
  EXPECT_TRUE(alive["last_rtt_ms"].is_number()) << alive;
  EXPECT_EQ(alive["loss_percent"], 0.0);
  const json& silent = reply["hosts"][1];
  EXPECT_EQ(silent["number"], 2);
  EXPECT_EQ(silent["status"], "No answer from host");
  EXPECT_EQ(silent["failing"], true);
  EXPECT_EQ(silent["last_rtt_ms"], nullptr);
  EXPECT_EQ(silent["loss_percent"], 100.0);
  const Run text = Command({"--status"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "1\t198.18.1.2\tN/A\tN/A\tHost is alive\t" + alive["since"].get<std::string>() + "\t");
}

// The status page's API and the control socket tell one story: the same
// reply, field for field, for a host that answers, one that fails with its
// alerts paused and one whose description holds markup.
TEST_F(ControlTest, TheStatusApiOfTheMetricsEndpointIsTheSocketsStatus) {
  WriteHosts({{"127.0.0.1", 0}, {"127.0.0.1", test::ClosedPort()}});
  std::ofstream(config, std::ios::app)
      << "Host%201%20Description=<script>alert(1)</script>\nHost%202%20Paused%20Until=-1\n"
      << "[Metrics]\nListen=127.0.0.1:0\n";
  auto daemon = Start();
  ASSERT_TRUE(WaitFor([&] { return Log().find("Status: Service failed") != std::string::npos; }))
      << Log();
  const std::string err = daemon->Stderr();
  const auto at = err.find("metrics at http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << err;
  const int port = std::atoi(err.c_str() + at + 28);
  // A check may land between the two asks; then they are asked again.
  json socket, api;
  EXPECT_TRUE(WaitFor([&] {
    socket = Status();
    const std::string answer = test::HttpGet(port, "/api/v1/status");
    api = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
    return socket == api;
  })) << socket << "\n" << api;
  ASSERT_EQ(api["hosts"].size(), 2u) << api;
  EXPECT_EQ(api["hosts"][0]["description"], "<script>alert(1)</script>");
  EXPECT_EQ(api["hosts"][1]["paused"], true);
}

TEST_F(ControlTest, APauseHoldsFromTheStoreAndThroughTheSocketWithoutAReload) {
  WriteHosts({{"127.0.0.1", 0}, {"127.0.0.1", test::ClosedPort()}});
  // No program runs: the pause waits in the store.
  const Run stored = Command({"--pause", "127.0.0.1:" + std::to_string(test::ClosedPort()), "1h"});
  EXPECT_EQ(stored.status, 2) << "another closed port is not in the list";
  const Run offline = Command({"--pause", "127.0.0.1", "until-resumed"});
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(offline.out, "Alerts paused for 2 hosts until resumed.\n");
  EXPECT_NE(Read(config).find("Host%202%20Paused%20Until=-1"), std::string::npos) << Read(config);

  auto daemon = Start();
  ASSERT_TRUE(WaitFor([&] { return Log().find("Status: Service failed") != std::string::npos; }))
      << Log();
  json before = Status();
  EXPECT_EQ(before["hosts"][1]["paused"], true);
  EXPECT_EQ(before["hosts"][1]["paused_until"], nullptr) << "until resumed";
  ASSERT_GE(before["hosts"][1]["failures"], 1) << before;

  const Run resumed = Command({"--resume", "--all"});
  EXPECT_EQ(resumed.out, "Alerts resumed for 2 hosts.\n") << resumed.err;
  const std::string log = Log();
  const std::int64_t now = std::time(nullptr);
  const Run paused = Command({"--pause", "127.0.0.1", "4h"});
  EXPECT_EQ(paused.status, 0) << paused.err;
  const json after = Status();
  for (int i : {0, 1}) {
    const json& host = after["hosts"][i];
    EXPECT_EQ(host["paused"], true) << host;
    EXPECT_NEAR(host["paused_until"].get<double>(), now + 4 * 3600, 30) << host;
    EXPECT_EQ(host["status"], before["hosts"][i]["status"]) << "no reload resets it";
    EXPECT_EQ(host["since"], before["hosts"][i]["since"]);
    EXPECT_GE(host["failures"], before["hosts"][i]["failures"]) << "counters kept";
  }
  EXPECT_EQ(Log(), log) << "no reload: no check was logged again";
  EXPECT_EQ(daemon->Stderr().find("host list read again"), std::string::npos) << daemon->Stderr();
  const Run wrong = Command({"--pause", "printer", "1h"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "printer is not in the list.\n");
}

// The programs users start answer the commands for scripts themselves, with
// no toolkit loaded, as the full program would; everything else, and a pause
// with no copy running, they leave to the full program they become.
TEST_F(ControlTest, TheProgramsUsersStartAnswerScriptsWithoutQt) {
  for (const std::string front : {KESTRELOND_FRONT, KESTRELON_FRONT}) {
    FILE* ldd = ::popen(("ldd '" + front + "'").c_str(), "r");
    ASSERT_NE(ldd, nullptr);
    std::string libraries;
    for (int c; (c = std::fgetc(ldd)) != EOF;) libraries += static_cast<char>(c);
    EXPECT_EQ(::pclose(ldd), 0) << front;
    EXPECT_EQ(libraries.find("libQt6"), std::string::npos) << libraries;
  }
  const auto frontRun = [&](const char* front, std::vector<std::string> args) {
    args.insert(args.begin(), front);
    Process command(dir.Path(), args, Env());
    const int status = command.Wait();
    return Run{status, command.Stdout(), command.Stderr()};
  };
  const fs::path store = dir.Path() / "cfg" / "Quenmarsh" / "Kestrelon.conf";
  fs::create_directories(store.parent_path());
  config = store.string();
  WriteHosts({{"127.0.0.1", 0}});
  const Run none = frontRun(KESTRELOND_FRONT, {"--status"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err, "No Kestrelon runs for this user.\n");
  const Run stored = frontRun(KESTRELON_FRONT, {"--pause", "127.0.0.1", "until-resumed"});
  EXPECT_EQ(stored.out, "Alerts paused for 1 host until resumed.\n") << stored.err;
  EXPECT_NE(Read(store).find("Host%201%20Paused%20Until=-1"), std::string::npos) << Read(store);

  auto daemon = Start();
  ASSERT_TRUE(WaitFor([&] { return Log().find("Host is alive") != std::string::npos; })) << Log();
  const Run full = Command({"--status"});
  for (const char* front : {KESTRELOND_FRONT, KESTRELON_FRONT}) {
    const Run status = frontRun(front, {"--status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, full.out) << front;
  }
  const Run version = frontRun(KESTRELOND_FRONT, {"--version"});
  EXPECT_EQ(version.out, Command({"--version"}).out);
  EXPECT_EQ(version.out.rfind("kestrelond ", 0), 0u) << version.out;
  const Run wrong = frontRun(KESTRELOND_FRONT, {"--status", "--bogus"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, Command({"--status", "--bogus"}).err);
}

TEST_F(ControlTest, WatchersSeeAHostGoDownWithinOneCheck) {
  std::uint16_t port = 0;
  int service = test::ListenOnLoopback(&port);
  ASSERT_GE(service, 0);
  WriteHosts({{"127.0.0.1", port}});
  auto daemon = Start();
  ASSERT_TRUE(WaitFor([&] { return Log().find("Status: Service OK") != std::string::npos; })) << Log();
  EXPECT_EQ(Command({"--status"}).status, 0) << "no host fails";
  // Two watchers at once, one of each kind.
  Process text(dir.Path(), Daemon({"--watch"}), Env());
  Process asJson(dir.Path(), Daemon({"--watch", "--json"}), Env());
  // A pause shows that both watch.
  ASSERT_TRUE(WaitFor([&] {
    EXPECT_EQ(Command({"--pause", "--all", "15m"}).status, 0);
    return text.Stdout().find("Alerts paused until") != std::string::npos &&
           asJson.Stdout().find("\"event\":\"pause\"") != std::string::npos;
  })) << text.Stdout() << text.Stderr();
  close(service);
  const Run check = Command({"--check", "127.0.0.1:" + std::to_string(port)});
  EXPECT_EQ(check.out, "Checking 1 host.\n") << check.err;
  const std::string down = "1\t127.0.0.1\t" + std::to_string(port) + "\tTCP\tService failed\n";
  EXPECT_TRUE(WaitFor([&] { return text.Stdout().find(down) != std::string::npos; }, 10s))
      << text.Stdout();
  ASSERT_TRUE(WaitFor([&] {
    return asJson.Stdout().find("\"event\":\"status\"") != std::string::npos;
  }, 10s)) << asJson.Stdout();
  const std::string json = asJson.Stdout();
  const std::string statusLine = json.substr(json.find("{\"event\":\"status\""));
  const auto event = json::parse(statusLine.substr(0, statusLine.find('\n')));
  EXPECT_EQ(event["host"]["status"], "Service failed");
  EXPECT_EQ(daemon->Stop(), 0);
  EXPECT_EQ(text.Wait(), 3) << "the watch ends with the program";
}

// One request on a connection of its own; the reply, or null when none came.
json Ask(ControlConnection& connection, const std::string& line) {
  connection.Send(line);  // a refusal may already wait
  const auto reply = connection.ReadLine(10s);
  return reply ? json::parse(*reply, nullptr, false) : json(nullptr);
}

constexpr const char* kStatus = "{\"version\":1,\"request\":\"status\"}\n";

// A listening socket on 127.0.0.1:port again, after the one there was closed.
int ListenAgain(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Each finished check that changes a status is told, also when the next one
// changes it back a moment later.
TEST_F(ControlTest, AWatcherSeesAServiceThatFailsAndComesBackAtOnce) {
  std::uint16_t port = 0;
  int service = test::ListenOnLoopback(&port);
  ASSERT_GE(service, 0);
  WriteHosts({{"127.0.0.1", port}});
  auto daemon = Start();
  const auto logged = [&](const std::string& part) {
    const std::string log = Log();
    std::size_t n = 0;
    for (auto at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return logged("Status: Service OK") == 1; })) << Log();
  Process watcher(dir.Path(), Daemon({"--watch"}), Env());
  ASSERT_TRUE(WaitFor([&] {
    EXPECT_EQ(Command({"--pause", "--all", "15m"}).status, 0);
    return watcher.Stdout().find("Alerts paused until") != std::string::npos;
  })) << watcher.Stderr();
  // Asked on a connection held open, the two checks follow each other closely.
  ControlConnection connection(Socket());
  const std::string check = "{\"version\":1,\"request\":\"check\",\"all\":true}\n";
  close(service);
  EXPECT_EQ(Ask(connection, check)["ok"], true);
  ASSERT_TRUE(WaitFor([&] { return logged("Status: Service failed") == 1; })) << Log();
  service = ListenAgain(port);
  ASSERT_GE(service, 0);
  EXPECT_EQ(Ask(connection, check)["ok"], true);
  ASSERT_TRUE(WaitFor([&] { return logged("Status: Service OK") == 2; })) << Log();
  const std::string row = "1\t127.0.0.1\t" + std::to_string(port) + "\tTCP\t";
  EXPECT_TRUE(WaitFor([&] {
    const std::string seen = watcher.Stdout();
    const auto failed = seen.find(row + "Service failed\n");
    return failed != std::string::npos && seen.find(row + "Service OK\n", failed) != std::string::npos;
  }, 10s)) << watcher.Stdout();
  close(service);
  EXPECT_EQ(daemon->Stop(), 0);
}


TEST_F(ControlTest, AStaleSocketIsReplacedAndTheFolderAndSocketArePrivate) {
  WriteHosts({{"127.0.0.1", 0}});
  // What a crash leaves: a socket file nobody listens on, in a folder others may read.
  fs::create_directories(fs::path(Socket()).parent_path());
  fs::permissions(fs::path(Socket()).parent_path(), fs::perms(0755));
  {
    const int left = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, Socket().c_str());
    ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(left);
  }
  auto daemon = Start();
  struct stat folder {}, socketFile {};
  ASSERT_EQ(stat(fs::path(Socket()).parent_path().c_str(), &folder), 0);
  ASSERT_EQ(stat(Socket().c_str(), &socketFile), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(socketFile.st_mode & 0777, 0600u);
  ControlConnection connection(Socket());
  EXPECT_EQ(Ask(connection, kStatus)["ok"], true);
  EXPECT_EQ(daemon->Stop(), 0);
  EXPECT_FALSE(fs::exists(Socket())) << "a clean end takes its socket along";
}

TEST_F(ControlTest, MalformedOversizedAndTooManyRequestsGetAnErrorAndMonitoringGoesOn) {
  WriteHosts({{"127.0.0.1", 0}});
  auto daemon = Start();
  ASSERT_TRUE(WaitFor([&] { return Log().find("Host is alive") != std::string::npos; })) << Log();
  ControlConnection first(Socket()), second(Socket());
  // Both at once: each request is answered on its own connection.
  ASSERT_TRUE(first.Send(kStatus));
  ASSERT_TRUE(second.Send(kStatus));
  for (ControlConnection* c : {&second, &first}) {
    const auto reply = c->ReadLine(10s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply)["hosts"][0]["status"], "Host is alive");
  }
  const json malformed = Ask(first, "{\"version\":1,\"request\":\n");
  EXPECT_EQ(malformed, json::parse(R"({"version":1,"ok":false,"error":"The request is not a JSON object."})"));
  EXPECT_EQ(Ask(first, kStatus)["ok"], true) << "the connection stays";

  ControlConnection oversized(Socket());
  ASSERT_TRUE(oversized.Send(std::string(70000, 'x')));
  const auto refusal = oversized.ReadLine(10s);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(json::parse(*refusal)["error"], "The request is longer than 65536 bytes.");
  EXPECT_FALSE(oversized.ReadLine(10s)) << "and it is closed";

  std::vector<std::unique_ptr<ControlConnection>> many;
  for (int i = 0; i < 14; ++i) many.push_back(std::make_unique<ControlConnection>(Socket()));
  EXPECT_EQ(Ask(*many.back(), kStatus)["ok"], true) << "the sixteenth";
  ControlConnection seventeenth(Socket());
  EXPECT_EQ(Ask(seventeenth, kStatus)["error"], "Too many clients at once; try again later.");
  many.clear();
  EXPECT_TRUE(WaitFor([&] {
    ControlConnection again(Socket());
    return Ask(again, kStatus)["ok"] == true;
  })) << "room again once they went";
  EXPECT_EQ(Status()["hosts"][0]["status"], "Host is alive");
  EXPECT_EQ(kill(daemon->Pid(), 0), 0) << "still running";
}

TEST_F(ControlTest, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
  WriteHosts({{"127.0.0.1", 0}});
  auto daemon = Start();
  // nobody must reach the folder to be refused by the socket itself.
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(dir.Path() / "run", fs::perms(0755));
  const auto asNobody = [&] {
    Process client(dir.Path(),
                   {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                    "RUNTIME_DIRECTORY=" + fs::path(Socket()).parent_path().string(), KESTRELOND,
                    "--status"});
    const int status = client.Wait();
    return Run{status, client.Stdout(), client.Stderr()};
  };
  const Run folderShut = asNobody();
  EXPECT_EQ(folderShut.status, 2);
  EXPECT_NE(folderShut.err.find("Permission denied"), std::string::npos) << folderShut.err;
  // Were the folder and socket left open, the peer's user id still refuses.
  fs::permissions(fs::path(Socket()).parent_path(), fs::perms(0777));
  fs::permissions(Socket(), fs::perms(0777));
  const Run refused = asNobody();
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "Only this Kestrelon's own user may ask it.\n");
  EXPECT_EQ(refused.out, "");
}

TEST_F(ControlTest, QuitEndsItAsSigtermDoesAndAWindowIsAskedOfNone) {
  WriteHosts({{"127.0.0.1", 0}});
  EXPECT_EQ(Command({"--quit"}).status, 3) << "no Kestrelon runs yet";
  auto daemon = Start();
  ASSERT_TRUE(WaitFor([&] { return Log().find("Host is alive") != std::string::npos; })) << Log();
  ControlConnection connection(Socket());
  EXPECT_EQ(Ask(connection, "{\"version\":1,\"request\":\"show\"}\n")["error"],
            "This Kestrelon has no window to show.");

  const Run quit = Command({"--quit"});
  EXPECT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(quit.out, "Kestrelon ended.\n");
  // It had ended when the command came back: the log is archived already.
  EXPECT_FALSE(fs::exists(dir.Path() / "Kestrelon.dat"));
  std::string archived;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    if (entry.path().extension() == ".log") archived = Read(entry.path());
  EXPECT_NE(archived.find("Kestrelon terminated at "), std::string::npos) << archived;
  EXPECT_EQ(daemon->Wait(), 0);
}

}  // namespace
}  // namespace kestrelon
