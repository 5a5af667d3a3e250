// The --status round trip with 500 hosts, printed, never asserted: a real
// kestrelond with 500 stored hosts (monitoring stopped, so only the socket
// works), asked by the command users run (start, connect, request, the JSON
// read back, the lines printed), by the full program that loads its toolkit
// before it asks, and by a connection held open (the socket and the server's
// answer alone). Beside the wall times, which other work on
// the machine stretches, the processor time each side spent. Build without
// sanitizers for figures worth comparing; the target is under 20 ms end to end.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Median.h"
#include "platform/ControlSocket.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using Clock = BenchClock;

// Processor time (user and system) of a process so far, from /proc.
double CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 1; i < 14 && stat >> field; ++i) {
  }
  long user = 0, system = 0;
  stat >> user >> system;
  return 1000.0 * static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](timeval t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void WriteHosts(const std::string& config) {
  std::ofstream out(config);
  out << "[Options]\nProgram%20Status=0\nHost%20Number=500\n";
  for (int i = 1; i <= 500; ++i) {
    const std::string key = "Host%20" + std::to_string(i) + "%20";
    out << key << "Name=host-" << i << ".site.example.org\n"
        << key << "Description=rack " << i / 20 << "\n"
        << key << "Verify=" << i % 2 << "\n" << key << "Port=443\n" << key << "Interval=10\n";
  }
}

int Main() {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "run");
  const std::string config = dir.File("Kestrelon.conf");
  WriteHosts(config);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_RUNTIME_DIR", (dir.Path() / "run").string()}, {"XDG_CONFIG_HOME", dir.File("cfg")}};
  const auto command = [&](std::vector<std::string> more) {
    std::vector<std::string> argv = {KESTRELOND, "--config", config, "--log-dir", dir.Path().string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  };
  test::Process daemon(dir.Path(), command({}), env);
  const std::string socket = (dir.Path() / "run" / "kestrelon" / "control").string();
  if (!test::WaitFor([&] { return daemon.Stderr().find("scripts reach it") != std::string::npos; })) {
    std::printf("kestrelond did not start: %s\n", daemon.Stderr().c_str());
    return 1;
  }

  std::vector<double> held;
  std::size_t replyBytes = 0;
  ControlConnection connection(socket);
  const double serverBefore = CpuMs(daemon.Pid());
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    connection.Send("{\"version\":1,\"request\":\"status\"}\n");
    const auto reply = connection.ReadLine(std::chrono::seconds(10));
    held.push_back(MsSince(start));
    replyBytes = reply ? reply->size() : 0;
  }
  const double serverMs = (CpuMs(daemon.Pid()) - serverBefore) / 200;
  // The program users start answers by itself; the full program, given a store
  // of its own, answers as well, with its toolkit loaded first.
  const auto endToEnd = [&](const std::vector<std::string>& argv) {
    std::vector<double> times;
    int status = -1;
    // A child would print what waits in our buffer once more.
    std::fflush(stdout);
    const double before = ChildrenCpuMs();
    for (int i = 0; i < 30; ++i) {
      const auto start = Clock::now();
      test::Process run(dir.Path(), argv, env);
      status = run.Wait();
      times.push_back(MsSince(start));
    }
    std::printf("median %.2f ms, its CPU %.2f ms (exit %d)\n", Median(times),
                (ChildrenCpuMs() - before) / 30, status);
  };
  std::printf("status of 500 hosts: reply %zu bytes\n", replyBytes);
  std::printf("  request and reply on an open connection: median %.2f ms, server CPU %.2f ms\n",
              Median(held), serverMs);
  std::printf("  kestrelond --status --json, end to end:   ");
  endToEnd({KESTRELOND_FRONT, "--status", "--json"});
  std::printf("  the same, full program with --config:    ");
  endToEnd(command({"--status", "--json"}));
  return 0;
}

}  // namespace
}  // namespace kestrelon

int main() { return kestrelon::Main(); }
