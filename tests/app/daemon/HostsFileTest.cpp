// kestrelond with a hosts file: its hosts checked, a rewrite applied by
// difference, and --check-config naming every problem at its key or line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/app/daemon/DaemonFixture.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::Process;
using test::Read;
using test::WaitFor;

class HostsFileDaemonTest : public test::DaemonFixture {
 protected:
  // As a generator writes it: a new file renamed over the old one.
  void WriteHosts(const std::string& text) const {
    // The temporary name sits next to the hosts file, so the rename below stays in one directory
    // and the daemon sees the old text or the new one, never a half-written file.
    std::ofstream(hosts + ".new") << text;
    fs::rename(hosts + ".new", hosts);
  }
  // Counts log lines for checks of the host that have no port; each reload that restarts a host
  // adds one.
  std::size_t Logged(const std::string& host) const {
    return Count(Log(), "Host: " + host + " Port: N/A");
  }

  std::string hosts = dir.File("hosts.yaml");
};

TEST_F(HostsFileDaemonTest, ItsHostsAreCheckedAndARewriteRestartsOnlyWhatChanged) {
  // Keys are written with %20 for spaces; the report in the second test shows them decoded, as
  // "Host 1 Interval".
  std::ofstream(config) << "[Options]\nHost%20Number=1\nHost%201%20Name=127.0.0.1\n"
                           "Host%201%20Interval=1\nHost%201%20Timeout=1\n";
  WriteHosts(
      "- name: 127.0.0.2\n  timeout: 1\n  labels: {site: a}\n"
      "- name: 127.0.0.3\n  timeout: 1\n"
      "- name: 127.0.0.4\n  port: 70000\n");
  Process daemon(dir.Path(), Daemon({"--hosts-file", hosts}), Env());
  ASSERT_TRUE(WaitFor([&] {
    return Logged("127.0.0.1") == 1 && Logged("127.0.0.2") == 1 && Logged("127.0.0.3") == 1;
  })) << daemon.Stderr();
  const std::string notes = daemon.Stderr();
  EXPECT_NE(notes.find("kestrelond: " + hosts +
                       ":7: port: Please enter an integer between 1 and 65535.\n"),
            std::string::npos)
      << notes;
  // 3 hosts means 1 stored host plus the 2 valid hosts from the file.
  EXPECT_NE(notes.find("3 hosts from " + config + " and " + hosts + ", monitoring started"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("kestrelond: 127.0.0.2: Host is alive\n"), std::string::npos)
      << "a state change for the operator";

  // Against the first file, .2 changes its label, .3 is removed and .5 is added. So 2 hosts
  // restart, which is why .2 is logged twice, and the total stays at 1 stored plus 2 from the
  // file.
  WriteHosts(
      "- name: 127.0.0.2\n  timeout: 1\n  labels: {site: b}\n"
      "- name: 127.0.0.5\n  timeout: 1\n");
  ASSERT_TRUE(WaitFor([&] {
    return Count(daemon.Stderr(), "host list read again: 3 hosts, 2 checked at once.") == 1 &&
           Logged("127.0.0.5") == 1 && Logged("127.0.0.2") == 2;
  })) << daemon.Stderr() << Read(logs / "Kestrelon.dat");
  EXPECT_EQ(Logged("127.0.0.1"), 1u) << "the stored host went on as it was";

  // The stderr text accumulates, so a count of 1 marks this reload alone. 0 restarts and 3 hosts
  // show that the previous list stays in force.
  WriteHosts("- name: [broken\n");
  ASSERT_TRUE(WaitFor([&] {
    return Count(daemon.Stderr(), "host list read again: 3 hosts, 0 checked at once.") == 1;
  }))
      << daemon.Stderr();
  EXPECT_NE(daemon.Stderr().find(hosts + ":2: "), std::string::npos)
      << "a file that is no list keeps its hosts, and says why";
  EXPECT_EQ(daemon.Stop(SIGTERM), 0) << daemon.Stderr();
}

TEST_F(HostsFileDaemonTest, CheckConfigNamesEveryProblemWithItsPlace) {
  // The hosts file comes from the [Hosts File] section here, not from --hosts-file. The ini has
  // six problems: interval 0, GATE repeating gate, port x, Timeout, Program Status and Listen.
  std::ofstream(config) << "[Options]\nHost%20Number=3\n"
                           "Host%201%20Name=gate\nHost%201%20Interval=0\n"
                           "Host%202%20Name=GATE\nHost%202%20Interval=10\n"
                           "Host%203%20Name=db\nHost%203%20Interval=10\nHost%203%20Port=x\n"
                           "Timeout=99\nProgram%20Status=7\n"
                           "[Metrics]\nListen=localhost:x\n"
                           "[Hosts%20File]\nPath=" << hosts << "\n";
  WriteHosts("- name: gate\n- name: web\n  interval: 0\n- name: ok\n  parent: nowhere\n");
  Process check(dir.Path(), Daemon({"--check-config"}), Env());
  // Any problem makes the check exit with 1.
  ASSERT_EQ(check.Wait(), 1) << check.Stderr();
  const std::string report = check.Stdout();
  for (const std::string& line : std::vector<std::string>{
           "Options/Host 1 Interval: 0 is outside 1..360.\n",
           "Options/Host 2 Name: This host already exists in the list. (host 1)\n",
           "Options/Host 3 Port: x is no number.\n",
           "Options/Timeout: 99 is outside 1..20.\n",
           "Options/Program Status: 7 is neither 0 nor 1; monitoring stays stopped.\n",
           "Metrics/Listen: localhost:x is no PORT, IPV4:PORT or [IPV6]:PORT.\n",
           hosts + ":1: the settings store has this host already.\n",
           hosts + ":3: interval: Please enter an integer between 1 and 360.\n",
           hosts + ":4: The host it depends on is not in the list. The host is added without it.\n",
           config + ": 3 stored hosts, 1 from " + hosts + "; 9 problems.\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << "in\n" << report;
  // 10 lines means the nine problems plus the summary line, and nothing else.
  EXPECT_EQ(Count(report, "\n"), 10u) << report;

  std::ofstream(config) << "[Options]\nHost%20Number=0\n";
  const std::string good = dir.File("good.yaml");
  std::ofstream(good) << "- name: web\n  port: 443\n";
  // A path given after --check-config is the hosts file that gets checked. With no problems the
  // check exits 0 and prints the summary alone.
  Process fine(dir.Path(), Daemon({"--check-config", good}), Env());
  ASSERT_EQ(fine.Wait(), 0) << fine.Stdout();
  EXPECT_EQ(fine.Stdout(), config + ": 0 stored hosts, 1 from " + good + "; no problem.\n");
}

}  // namespace
}  // namespace kestrelon
