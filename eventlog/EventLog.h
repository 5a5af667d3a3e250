#pragma once

#include <mutex>
#include <string>

#include "platform/Journal.h"

namespace kestrelon {

inline constexpr const char* kEventLogFile = "Kestrelon.dat";

// The event log of one run: a start banner, one line per recorded change of
// a host's result, a terminate banner, then the file is moved to its archive
// name. Each line is its own open-append-close, so readers see whole lines;
// every failure is silent and monitoring goes on.
class EventLog {
 public:
  explicit EventLog(std::string path = kEventLogFile);

  void WriteStartBanner(const std::string& time);
  // Every result line also goes to notes as a state change (set before the
  // first check; null: nowhere).
  void TellOperator(OperatorLog* notes) { notes_ = notes; }
  // portText/protocolText are "N/A" for a host without service check.
  void WriteEventLine(const std::string& time, const std::string& host,
                      const std::string& portText, const std::string& protocolText,
                      const std::string& description, int status);
  // Terminate banner, then the rename to the archive name in the log's own
  // folder. Lines that come later are dropped, so
  // the banner stays the last line whatever checks are still running.
  void Close(const std::string& time);

  const std::string& Path() const { return path_; }

 private:
  void Append(const std::string& text);

  std::mutex mutex_;
  OperatorLog* notes_ = nullptr;
  std::string path_;
  bool closed_ = false;
};

// A result line as the operator reads it: "HOST[ PORT/PROTOCOL]: STATUS",
// a failure a warning, a good result a notice.
OperatorNote StateChangeNote(const std::string& host, const std::string& portText,
                             const std::string& protocolText, const std::string& description,
                             int status);

// The time text with ":" → "." and "/" → "-", then ".log".
std::string ArchiveName(const std::string& time);

// Renames without ever replacing an existing file; false when to exists.
bool RenameNoReplace(const std::string& from, const std::string& to);

// One log line must stay one line: line breaks in names become blanks.
std::string OneLine(std::string text);

}  // namespace kestrelon
