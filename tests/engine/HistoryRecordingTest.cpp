// Every recorded result of a real check reaches history; a history that
// cannot be written changes nothing else.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {
namespace {

// Fixed clock for every row the writer stamps; Stored reads the range from kNow to kNow + 1, so
// each row of a test is found whatever the real time.
constexpr std::int64_t kNow = 1'780'000'000;

// A TCP port on loopback that accepts, and one that refuses.
struct LoopbackPorts {
  // sin_port stays 0, so bind takes a free port chosen by the kernel, and getsockname reads back
  // which one.
  LoopbackPorts() {
    listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listening, 8);
    socklen_t size = sizeof at;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&at), &size);
    open = ntohs(at.sin_port);
  }
  ~LoopbackPorts() { ::close(listening); }
  int listening = -1;
  int open = 0;
};

class HistoryRecordingTest : public ::testing::Test, protected test::EngineRig<test::EngineTestFrame> {
 protected:
  // The engine gets a raw pointer to the writer; writer_ is declared before engine_, so it is
  // destroyed after the engine and outlives every check.
  void StartEngine(const std::string& historyPath) {
    writer_ = std::make_unique<HistoryWriter>(historyPath, [] { return kNow; },
                                              HistoryWriter::Options{1000, std::chrono::hours(1),
                                                                     std::chrono::hours(1)});
    engine_ = std::make_unique<Engine>(Context(writer_.get()));
  }
  // verify 0 with port 0 makes an echo check; verify 1 with a port checks that TCP service, as the
  // rows below expect.
  int AddHost(const char* name, int verify, int port) {
    HostRecord host;
    host.name = name;
    host.verify = verify;
    host.port = port;
    host.timeout = 1;
    host.packetSize = 32;
    host.interval = 1;
    return EngineRig::AddHost(host);
  }
  // Flush comes after every check is idle, so the rows are in the file before Stored opens it.
  void CheckAll() {
    for (int i = 0; i < hosts_.Count(); ++i) engine_->StartCheck(i);
    ASSERT_TRUE(test::WaitIdle(*engine_));
    writer_->Flush();
  }
  // Opens the file on its own, apart from the writer, and finds rows by the identity built from
  // name, verify, port and protocol, as the writer must key them.
  std::vector<Check> Stored(const std::string& path, int position) {
    const HostRecord h = hosts_.Get(position);
    return HistoryStore(path, true)
        .Range(IdentityOf(h.name, h.verify, h.port, h.protocol), kNow, kNow + 1)
        .checks;
  }
  std::string LogText() const { return test::FileText(log_.Path()); }

  std::unique_ptr<HistoryWriter> writer_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(HistoryRecordingTest, EveryRecordedResultOfALoopbackCheckIsKept) {
  LoopbackPorts ports;
  const std::string path = dir_.File("history.sqlite");
  StartEngine(path);
  const int alive = AddHost("127.0.0.1", 0, 0);
  const int service = AddHost("127.0.0.1", 1, ports.open);
  // A name under the .invalid top-level domain never resolves, so this host ends HostUnknown with
  // no echoes.
  const int unknown = AddHost("kestrelon-test.invalid", 0, 0);
  const int fiveEchoes = AddHost("127.0.0.2", 0, 0);
  hosts_.Edit([&](HostTable::Records& records, int) {
    records[static_cast<std::size_t>(fiveEchoes)].echoes = 5;
    records[static_cast<std::size_t>(fiveEchoes)].echoSpacing = 10;
  });
  CheckAll();
  CheckAll();  // the same result again: no log line, but a row
  struct Row {
    int position;
    int result;
    int sent;
    int received;
  };
  // Each expected row: alive and service send one echo; the unknown host sends none; the five-echo
  // host sends five to loopback and gets all back.
  for (const Row& row : {Row{alive, Alive, 1, 1}, Row{service, ServiceOk, 1, 1},
                         Row{unknown, HostUnknown, 0, 0}, Row{fiveEchoes, Alive, 5, 5}}) {
    SCOPED_TRACE(row.position);
    const std::vector<Check> rows = Stored(path, row.position);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].result, row.result);
    EXPECT_EQ(rows[1].result, row.result);
    EXPECT_EQ(rows[0].interval, 60) << "the host's interval, in seconds";
    const EchoSpread echoes = EchoesOf(rows[1]);
    EXPECT_EQ(echoes.sent, row.sent);
    EXPECT_EQ(echoes.received, row.received);
    // Without an answer there is no RTT or spread to compare.
    if (row.received == 0) continue;
    ASSERT_TRUE(rows[1].rttUs && echoes.minUs && echoes.maxUs);
    EXPECT_LE(*echoes.minUs, *rows[1].rttUs);
    EXPECT_LE(*rows[1].rttUs, *echoes.maxUs);
    // Jitter needs at least two answers: only the five-echo row has it, the single-echo rows have
    // none.
    EXPECT_EQ(echoes.jitterUs.has_value(), row.received > 1);
  }
}

// A loopback echo comes back in microseconds: the host's figures and its
// history keep them so, not cut to whole milliseconds. The fastest of a few
// is taken, so a busy machine does not decide.
TEST_F(HistoryRecordingTest, ALoopbackEchoIsTimedToTheMicrosecond) {
  using namespace std::chrono_literals;
  const std::string path = dir_.File("history.sqlite");
  StartEngine(path);
  const int host = AddHost("127.0.0.1", 0, 0);
  std::optional<EchoStats::Rtt> fastest;
  for (int round = 0; round < 10; ++round) {
    CheckAll();
    const auto last = hosts_.Get(host).echo.last;
    ASSERT_TRUE(last);
    // Keeps the smallest of the ten checks, so one slow round on a busy machine cannot fail the
    // bounds.
    fastest = fastest ? std::min(*fastest, *last) : *last;
  }
  EXPECT_GE(*fastest, 1us);
  EXPECT_LT(*fastest, 1ms);
  // Starts at one second in microseconds, above any loopback RTT, so min always takes a stored
  // value; the bound of 1000 below is the same 1 ms as above, since rttUs is in microseconds.
  std::int64_t fastestKept = 1'000'000;
  for (const Check& check : Stored(path, host)) {
    ASSERT_TRUE(check.rttUs);
    fastestKept = std::min(fastestKept, *check.rttUs);
  }
  EXPECT_GE(fastestKept, 1);
  EXPECT_LT(fastestKept, 1000);
}

TEST_F(HistoryRecordingTest, AHistoryThatCannotBeWrittenLeavesMonitoringAndTheLogAlone) {
  // A plain file where a folder is needed makes the history path impossible to create.
  std::ofstream(dir_.File("blocked")) << "a file where the history folder should be";
  const std::string path = dir_.File("blocked/history.sqlite");
  StartEngine(path);
  const int host = AddHost("127.0.0.1", 0, 0);
  CheckAll();
  EXPECT_TRUE(writer_->Status().paused);
  EXPECT_EQ(hosts_.Get(host).status, Alive);
  // Verifying then Alive: the failed write added no status and no other post for the host.
  EXPECT_EQ(frame_.HostStatuses(host), (std::vector<int>{Verifying, Alive}));
  // The log is written even while the history is paused.
  EXPECT_NE(LogText().find("Host: 127.0.0.1 Port: N/A"), std::string::npos);

  // With the file gone the folder can be made, so the next flush resumes and also writes the row
  // held from the paused check.
  std::filesystem::remove(dir_.File("blocked"));
  CheckAll();
  EXPECT_FALSE(writer_->Status().paused) << writer_->Status().reason;
  EXPECT_EQ(Stored(path, host).size(), 2u) << "the check from the pause is kept too";
}

}  // namespace
}  // namespace kestrelon
