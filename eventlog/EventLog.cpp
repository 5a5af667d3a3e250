/*
 * Writes one run's event log as appended text and passes each result line on to the operator as a
 * note. Every write goes through Append while holding mutex_. Close sets closed_ once, and from
 * then on banners and lines are dropped, so the terminate banner stays the file's last text. Close
 * then moves the file into the log's own folder under a name made from the time, never replacing
 * an archive that is already there.
 */
#include "eventlog/EventLog.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "model/HostRecord.h"

namespace kestrelon {

EventLog::EventLog(std::string path) : path_(std::move(path)) {}

void EventLog::Append(const std::string& text) {
  // The file is opened and closed on each call, so every write lands at the file's current end;
  // when fopen fails, the text is dropped.
  if (std::FILE* f = std::fopen(path_.c_str(), "a")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

void EventLog::WriteStartBanner(const std::string& time) {
  std::lock_guard lock(mutex_);
  if (!closed_) Append("Kestrelon started at " + time + "\n\n");
}

void EventLog::WriteEventLine(const std::string& time, const std::string& host,
                              const std::string& portText, const std::string& protocolText,
                              const std::string& description, int status) {
  // The line is built before the lock is taken. Host and description pass through OneLine, so a
  // line break inside them cannot split one result across two lines.
  std::string line = "Time: " + time + " Host: " + OneLine(host) + " Port: " + portText +
                     " Protocol: " + protocolText + " Description: " + OneLine(description) +
                     " Status: " + StatusText(status) + "\n";
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    Append(line);
  }
  // The note is sent only when the line was appended, because a closed log returns above. It is
  // sent after the lock is released, so the note sink does not hold up other writers.
  if (notes_) notes_->Note(StateChangeNote(host, portText, protocolText, description, status));
}

OperatorNote StateChangeNote(const std::string& host, const std::string& portText,
                             const std::string& protocolText, const std::string& description,
                             int status) {
  OperatorNote note;
  note.priority = IsGoodStatus(status) ? NotePriority::Notice : NotePriority::Warning;
  // Example: port "80" and protocol "TCP" give " 80/TCP" and the message "host 80/TCP: status"; a
  // port of "N/A" leaves the service empty and adds no port or protocol fields.
  const std::string service = portText == "N/A" ? "" : " " + portText + "/" + protocolText;
  note.message = OneLine(host) + service + ": " + StatusText(status);
  note.host = host;
  note.status = StatusText(status);
  if (!service.empty()) note.fields = {{"PORT", portText}, {"PROTOCOL", protocolText}};
  if (!description.empty()) note.fields.emplace_back("DESCRIPTION", description);
  return note;
}

void EventLog::Close(const std::string& time) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  Append("\nKestrelon terminated at " + time + "\n\n");
  // folder keeps its trailing slash, or is empty for a bare file name, so the archive lands beside
  // the log; "logs/Kestrelon.dat" gives "logs/".
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  RenameNoReplace(path_, folder + ArchiveName(time));
}

std::string ArchiveName(const std::string& time) {
  std::string name = time;
  // Example: "10:05:30 PM" becomes "10.05.30 PM.log"; all other characters, blanks included, are
  // kept.
  for (char& c : name) {
    if (c == ':') c = '.';
    else if (c == '/') c = '-';
  }
  return name + ".log";
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // EINVAL or ENOSYS means the flag or the call is not supported, so the hard link is tried; any
  // other error, EEXIST among them, returns false.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link also refuses to replace.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace kestrelon
