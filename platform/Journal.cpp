/*
 * Sends operator notes either to the systemd journal as structured fields or as "PROGRAM: MESSAGE"
 * lines on a file descriptor. The choice is fixed when the log is built, and UnderSystemd supplies
 * its default from the environment.
 */
#include "platform/Journal.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdlib>

namespace kestrelon {

bool JournalLog::UnderSystemd() {
  // A variable counts only when it is set and non-empty, so an exported but blank JOURNAL_STREAM
  // does not select the journal.
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("JOURNAL_STREAM") || set("INVOCATION_ID");
}

JournalLog::JournalLog(std::string program, bool toJournal, int errorFd)
    : program_(std::move(program)), toJournal_(toJournal), errorFd_(errorFd) {}

void JournalLog::Note(const OperatorNote& note) {
  if (toJournal_) return ToJournal(note);
  const std::string line = program_ + ": " + note.message + "\n";
  // One write a line, so notes of two threads never interleave.
  std::lock_guard lock(lineMutex_);
  [[maybe_unused]] auto written = ::write(errorFd_, line.data(), line.size());
}

void JournalLog::ToJournal(const OperatorNote& note) {
  // sd_journal_sendv, not a format: a host name or message is never a format string.
  std::vector<std::string> fields = {
      "MESSAGE=" + note.message,
      "PRIORITY=" + std::to_string(static_cast<int>(note.priority)),
      "SYSLOG_IDENTIFIER=" + program_,
  };
  if (!note.host.empty()) fields.push_back("KESTRELON_HOST=" + note.host);
  if (!note.status.empty()) fields.push_back("KESTRELON_STATUS=" + note.status);
  for (const auto& [name, value] : note.fields) fields.push_back("KESTRELON_" + name + "=" + value);
  std::vector<iovec> parts;
  // The iovecs point into the strings held by fields, so fields must stay alive and unchanged
  // until sd_journal_sendv returns.
  for (std::string& field : fields) parts.push_back({field.data(), field.size()});
  sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
}

}  // namespace kestrelon
