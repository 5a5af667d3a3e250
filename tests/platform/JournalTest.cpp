// Operator notes: structured fields in the journal's own protocol, read off a
// journal socket the test puts in a mount namespace of its own; lines on
// standard error otherwise.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/Journal.h"

namespace kestrelon {
namespace {

// A Warning note whose extra PORT field must reach the journal as KESTRELON_PORT, beside
// KESTRELON_HOST and KESTRELON_STATUS.
OperatorNote DownNote() {
  OperatorNote note;
  note.priority = NotePriority::Warning;
  note.message = "web.example: No Answer";
  note.host = "web.example";
  note.status = "No Answer";
  note.fields = {{"PORT", "443"}};
  return note;
}

// Reads until end of file or an error, so it returns only once every write end of fd is closed.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

// In a child with a private /run: binds the journal's socket, sends the note
// and writes the datagram it got to the pipe. Empty when namespaces are not allowed.
std::string JournalDatagram(const OperatorNote& note) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // A new mount namespace, with / made recursively private, lets the tmpfs over /run hide the
    // host's journal socket without showing outside the child. Exit code 2 means this was not
    // permitted.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0)
      ::_exit(2);
    ::mkdir("/run/systemd", 0755);
    ::mkdir("/run/systemd/journal", 0755);
    const int journal = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/run/systemd/journal/socket");
    // Bound before Note so that the note's datagram queues here; the child exits with 3 when
    // binding fails.
    if (::bind(journal, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    JournalLog("kestrelond", true).Note(note);
    char datagram[65536];
    // MSG_DONTWAIT makes a missing datagram fail at once, and the child exits with 4 instead of
    // hanging.
    const ssize_t got = ::recv(journal, datagram, sizeof datagram, MSG_DONTWAIT);
    if (got > 0) [[maybe_unused]] auto n = ::write(out[1], datagram, static_cast<size_t>(got));
    ::_exit(got > 0 ? 0 : 4);
  }
  ::close(out[1]);
  // The parent's write end is already closed, so ReadAll ends once the child exits.
  const std::string datagram = ReadAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 2 is accepted: without a namespace the datagram stays empty and the test skips.
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2))
      << "child status " << WEXITSTATUS(status);
  return datagram;
}

TEST(Journal, UnderSystemdANoteCarriesItsHostStatusAndPriority) {
  const std::string datagram = JournalDatagram(DownNote());
  if (datagram.empty()) GTEST_SKIP() << "no mount namespace for a journal of the test's own";
  // PRIORITY=4 is the syslog warning level, matching NotePriority::Warning.
  for (const char* field :
       {"MESSAGE=web.example: No Answer\n", "PRIORITY=4\n", "SYSLOG_IDENTIFIER=kestrelond\n",
        "KESTRELON_HOST=web.example\n", "KESTRELON_STATUS=No Answer\n", "KESTRELON_PORT=443\n"})
    EXPECT_NE(datagram.find(field), std::string::npos) << field << " in\n" << datagram;
}

TEST(Journal, ElsewhereANoteIsALineOnStandardError) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Not under systemd, the note goes as one line to the given descriptor, prefixed with the
  // identifier and ": ".
  JournalLog log("kestrelond", false, pipeFds[1]);
  log.Note(DownNote());
  ::close(pipeFds[1]);
  EXPECT_EQ(ReadAll(pipeFds[0]), "kestrelond: web.example: No Answer\n");
  ::close(pipeFds[0]);
}

TEST(Journal, SystemdIsToldByItsEnvironment) {
  struct Case {
    const char* journalStream;
    const char* invocationId;
    bool underSystemd;
  };
  // Either variable set and non-empty counts as systemd, while two empty values count as neither.
  const Case cases[] = {{nullptr, nullptr, false}, {"8:12345", nullptr, true},
                        {nullptr, "0123456789abcdef", true}, {"", "", false}};
  for (const Case& c : cases) {
    for (auto [name, value] : {std::pair{"JOURNAL_STREAM", c.journalStream},
                               std::pair{"INVOCATION_ID", c.invocationId}}) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    EXPECT_EQ(JournalLog::UnderSystemd(), c.underSystemd)
        << (c.journalStream ? c.journalStream : "-") << " " << (c.invocationId ? c.invocationId : "-");
  }
  ::unsetenv("JOURNAL_STREAM");
  ::unsetenv("INVOCATION_ID");
}

}  // namespace
}  // namespace kestrelon
