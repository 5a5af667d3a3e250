/*
 * Checks the event log writer. A run calls WriteStartBanner, then WriteEventLine for each result,
 * then Close, which writes a terminate banner and renames the file, beside the log, to a name
 * ArchiveName makes from the close time. After Close further lines are dropped and a second Close
 * does nothing. An OperatorLog given to TellOperator gets a note for each result line without
 * changing the file; unwritable or missing directories get no file, concurrent writers get whole
 * lines, and RenameNoReplace never overwrites.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "model/HostRecord.h"
#include "eventlog/EventLog.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Whole file as raw bytes, so the tests see line ends exactly as written.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const kTime = "12/12/26 21:04:05";

// Each status prints as its text. The start banner is followed by a blank line, and an empty
// description leaves two spaces before "Status:".
TEST(EventLog, BannersAndResultLines) {
  test::TempDir dir;
  EventLog log(dir.File("Kestrelon.dat"));
  log.WriteStartBanner(kTime);
  log.WriteEventLine(kTime, "gate", "N/A", "N/A", "Front door", Alive);
  log.WriteEventLine(kTime, "ns1", "53", "UDP", "Resolver", ServiceOk);
  log.WriteEventLine(kTime, "db", "5432", "TCP", "", ServiceFailed);
  log.WriteEventLine(kTime, "far", "N/A", "N/A", "x", NoAnswer);
  EXPECT_EQ(Read(log.Path()),
            "Kestrelon started at 12/12/26 21:04:05\n\n"
            "Time: 12/12/26 21:04:05 Host: gate Port: N/A Protocol: N/A Description: Front door "
            "Status: Host is alive\n"
            "Time: 12/12/26 21:04:05 Host: ns1 Port: 53 Protocol: UDP Description: Resolver "
            "Status: Service OK\n"
            "Time: 12/12/26 21:04:05 Host: db Port: 5432 Protocol: TCP Description:  "
            "Status: Service failed\n"
            "Time: 12/12/26 21:04:05 Host: far Port: N/A Protocol: N/A Description: x "
            "Status: No answer from host\n");
}

// Collects every note in arrival order.
struct KeptNotes : OperatorLog {
  void Note(const OperatorNote& note) override { notes.push_back(note); }
  std::vector<OperatorNote> notes;
};

// The operator reads each state change with its host and status as fields;
// the file has the same lines as without.
TEST(EventLog, EveryResultLineIsAlsoANoteForTheOperator) {
  test::TempDir dir;
  EventLog plain(dir.File("plain.dat")), told(dir.File("told.dat"));
  KeptNotes kept;
  told.TellOperator(&kept);
  // The same calls go to both logs, so their files can be compared byte for byte.
  for (EventLog* log : {&plain, &told}) {
    log->WriteEventLine(kTime, "ns1", "53", "UDP", "Resolver", ServiceFailed);
    log->WriteEventLine(kTime, "gate", "N/A", "N/A", "", Alive);
  }
  EXPECT_EQ(Read(told.Path()), Read(plain.Path()));
  ASSERT_EQ(kept.notes.size(), 2u);
  const OperatorNote& failed = kept.notes[0];
  // A line with a port gives host, port/protocol, then the status text. A failure gets Warning
  // priority and port, protocol and description as named fields in that order.
  EXPECT_EQ(failed.message, "ns1 53/UDP: Service failed");
  EXPECT_EQ(failed.priority, NotePriority::Warning);
  EXPECT_EQ(failed.host, "ns1");
  EXPECT_EQ(failed.status, "Service failed");
  EXPECT_EQ(failed.fields, (std::vector<std::pair<std::string, std::string>>{
                               {"PORT", "53"}, {"PROTOCOL", "UDP"}, {"DESCRIPTION", "Resolver"}}));
  // The host-only line, with N/A port and protocol and no description, gives "host: status",
  // Notice priority and no fields.
  EXPECT_EQ(kept.notes[1].message, "gate: Host is alive");
  EXPECT_EQ(kept.notes[1].priority, NotePriority::Notice);
  EXPECT_TRUE(kept.notes[1].fields.empty());

  told.Close(kTime);
  told.WriteEventLine(kTime, "late", "N/A", "N/A", "", NoAnswer);
  EXPECT_EQ(kept.notes.size(), 2u) << "nothing after the terminate banner";
}

TEST(EventLog, LineBreaksInTextsKeepOneLinePerResult) {
  test::TempDir dir;
  EventLog log(dir.File("Kestrelon.dat"));
  // Each '\n' and '\r' becomes a space, so "two\r\nlines" gets two spaces and the file keeps one
  // line per result.
  log.WriteEventLine(kTime, "a\nb", "N/A", "N/A", "two\r\nlines", Alive);
  EXPECT_EQ(Read(log.Path()),
            "Time: 12/12/26 21:04:05 Host: a b Port: N/A Protocol: N/A Description: two  lines "
            "Status: Host is alive\n");
}

TEST(EventLog, ArchiveNameReplacesSeparators) {
  // '/' becomes '-', ':' becomes '.', spaces stay, and ".log" is appended.
  EXPECT_EQ(ArchiveName("12/12/26 21:04:05"), "12-12-26 21.04.05.log");
  EXPECT_EQ(ArchiveName("2026-12-12 9:04:05 PM"), "2026-12-12 9.04.05 PM.log");
}

TEST(EventLog, CloseWritesTerminateBannerAndArchives) {
  test::TempDir dir;
  // The default EventLog writes its file in the current directory, which ScopedCwd makes the
  // temporary one.
  test::ScopedCwd cwd(dir.Path());
  {
    // Declared inside the block so the log is destroyed before the checks.
    EventLog log;
    log.WriteStartBanner(kTime);
    log.Close("12/12/26 21:09:00");
    log.WriteEventLine(kTime, "late", "N/A", "N/A", "", Alive);  // after the banner: dropped
  }
  EXPECT_FALSE(std::filesystem::exists("Kestrelon.dat"));
  // The archive holds the start banner and the terminate banner, which opens and ends with a blank
  // line; the late line is absent.
  EXPECT_EQ(Read("12-12-26 21.09.00.log"),
            "Kestrelon started at 12/12/26 21:04:05\n\n"
            "\nKestrelon terminated at 12/12/26 21:09:00\n\n");
}

TEST(EventLog, TheArchiveGoesBesideTheLogWhateverTheCurrentDirectory) {
  test::TempDir logDir, workDir;
  test::ScopedCwd cwd(workDir.Path());
  EventLog log(logDir.File("Kestrelon.dat"));
  log.WriteStartBanner(kTime);
  log.Close("12/12/26 21:09:00");
  EXPECT_TRUE(std::filesystem::exists(logDir.File("12-12-26 21.09.00.log")));
  EXPECT_FALSE(std::filesystem::exists(logDir.File("Kestrelon.dat")));
  // Nothing is created in the working directory.
  EXPECT_TRUE(std::filesystem::is_empty(workDir.Path()));
}

// The exit handler and the destructor may both close the log: the second
// close finds nothing to do, whatever time it is given.
TEST(EventLog, ClosingTwiceLeavesOnlyTheOneArchive) {
  for (const char* secondTime : {"12/12/26 21:09:00", "12/12/26 21:09:01"}) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.Path());
    EventLog log;
    log.WriteStartBanner(kTime);
    log.Close("12/12/26 21:09:00");
    // The second time may match the first or differ; either way no second archive appears.
    log.Close(secondTime);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"12-12-26 21.09.00.log"}) << secondTime;
    EXPECT_EQ(Read("12-12-26 21.09.00.log"),
              "Kestrelon started at 12/12/26 21:04:05\n\n"
              "\nKestrelon terminated at 12/12/26 21:09:00\n\n");
  }
}

TEST(EventLog, ArchiveClashKeepsTheCurrentLogAndNextRunAppends) {
  test::TempDir dir;
  test::ScopedCwd cwd(dir.Path());
  // All three runs close at the same time, so each asks for the same archive name.
  for (int run = 0; run < 3; ++run) {
    EventLog log;
    log.WriteStartBanner(kTime);
    log.Close(kTime);
  }
  // The first run made the archive; the second could not replace it, so the
  // third appended to the second's file, which stays in place.
  EXPECT_EQ(Read("12-12-26 21.04.05.log"),
            "Kestrelon started at 12/12/26 21:04:05\n\n"
            "\nKestrelon terminated at 12/12/26 21:04:05\n\n");
  const std::string current = Read("Kestrelon.dat");
  EXPECT_EQ(current.find("Kestrelon started"), 0u);
  // Searching from offset 10 skips the first start banner, so a match is the second run's.
  EXPECT_NE(current.find("Kestrelon started", 10), std::string::npos) << "two runs in one file";
}

TEST(EventLog, ReadOnlyDirectoryIsSilent) {
  test::TempDir dir;
  // Everyone may read and enter the directory, but no one may write to it.
  chmod(dir.Path().c_str(), 0555);
  // Root writes anywhere, so the writer runs as an ordinary user then.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As root, switch real, effective and saved ids to 65534; if that fails, exit 2 so the
    // parent's check fails.
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(2);
    EventLog log(dir.File("Kestrelon.dat"));
    log.WriteStartBanner(kTime);
    log.WriteEventLine(kTime, "gate", "N/A", "N/A", "", Alive);
    log.Close(kTime);
    // _exit skips atexit handlers and static destructors, so the child leaves the parent's test
    // framework state alone.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Exit status 0 shows every call returned; the empty directory shows nothing was written.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(EventLog, MissingDirectoryIsSilent) {
  test::TempDir dir;
  EventLog log(dir.File("gone/Kestrelon.dat"));
  log.WriteStartBanner(kTime);
  log.WriteEventLine(kTime, "gate", "N/A", "N/A", "", Alive);
  log.Close(kTime);
  // The log does not create its missing directory.
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
}

TEST(EventLog, ConcurrentWritersNeverInterleave) {
  test::TempDir dir;
  EventLog log(dir.File("Kestrelon.dat"));
  const std::string description(150, 'd');
  std::vector<std::thread> writers;
  // 8 writers of 50 lines each, 400 lines in all, with 150-character descriptions so each line is
  // long; i % 2 alternates OK and failed.
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i)
        log.WriteEventLine(kTime, "host" + std::to_string(w), std::to_string(i), "TCP",
                           description, i % 2 ? ServiceOk : ServiceFailed);
    });
  for (auto& t : writers) t.join();

  std::istringstream lines(Read(log.Path()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // Each line must start with "Time: " and end with a status, which interleaved writes would
    // break.
    EXPECT_EQ(line.rfind("Time: ", 0), 0u) << line;
    EXPECT_TRUE(line.ends_with("Status: Service OK") || line.ends_with("Status: Service failed"))
        << line;
  }
  EXPECT_EQ(count, 400);
}

TEST(EventLog, RenameNeverReplacesAnExistingFile) {
  test::TempDir dir;
  std::ofstream(dir.File("a")) << "new";
  std::ofstream(dir.File("b")) << "old";
  // The target exists, so the call fails and both files keep their contents.
  EXPECT_FALSE(RenameNoReplace(dir.File("a"), dir.File("b")));
  EXPECT_EQ(Read(dir.File("b")), "old");
  EXPECT_EQ(Read(dir.File("a")), "new");
  EXPECT_TRUE(RenameNoReplace(dir.File("a"), dir.File("c")));
  EXPECT_EQ(Read(dir.File("c")), "new");
}

}  // namespace
}  // namespace kestrelon
