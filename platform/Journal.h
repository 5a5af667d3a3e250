#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrelon {

// syslog's levels, as PRIORITY= takes them.
enum class NotePriority : int { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// One thing an operator reads of a run: a state change, an alert raised and
// how it went, a reload, an event of the own network.
struct OperatorNote {
  NotePriority priority = NotePriority::Info;
  std::string message;
  std::string host;    // KESTRELON_HOST=; empty: about no one host
  std::string status;  // KESTRELON_STATUS=; empty: none
  // More fields, names without the KESTRELON_ prefix ("ALERT", "OUTCOME").
  std::vector<std::pair<std::string, std::string>> fields;
};

// Where notes go; whoever has something to tell the operator calls Note, from
// any thread.
class OperatorLog {
 public:
  virtual ~OperatorLog() = default;
  virtual void Note(const OperatorNote& note) = 0;
};

// To the journal with structured fields when systemd started the program
// (JOURNAL_STREAM or INVOCATION_ID set), else as "PROGRAM: MESSAGE" lines on
// standard error. The event log is another matter and stays as it is.
class JournalLog final : public OperatorLog {
 public:
  static bool UnderSystemd();
  // program: SYSLOG_IDENTIFIER= and the prefix of a line; errorFd: where lines go.
  JournalLog(std::string program, bool toJournal = UnderSystemd(), int errorFd = 2);
  void Note(const OperatorNote& note) override;

 private:
  void ToJournal(const OperatorNote& note);
  std::string program_;
  bool toJournal_;
  int errorFd_;
  std::mutex lineMutex_;
};

}  // namespace kestrelon
