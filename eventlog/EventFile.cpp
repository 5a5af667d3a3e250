/*
 * Reads an event log into rows of six fields, keeping only the newest rows that fit a memory
 * budget. LineReader hands out lines from 64 KiB chunks and keeps only the head and tail of an
 * overlong line. SplitEventLine finds the writer's labels in each line, then cuts and caps the
 * fields. ReadEvents drops the oldest rows while their estimated size exceeds maxBytes, and counts
 * how many went.
 */
#include "eventlog/EventFile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>

#include "model/Utf8Text.h"

namespace kestrelon {
namespace {

constexpr std::string_view kTime = "Time: ";
constexpr std::string_view kHost = " Host: ";
constexpr std::string_view kPort = " Port: ";
constexpr std::string_view kProtocol = " Protocol: ";
constexpr std::string_view kDescription = " Description: ";
constexpr std::string_view kStatus = " Status: ";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// A long line keeps its first 16 KiB and last 4 KiB; lines up to 20 KiB are kept whole.
constexpr std::size_t kLineHead = 16u << 10;
constexpr std::size_t kLineTail = 4u << 10;
constexpr std::size_t kChunk = 64u << 10;

bool IsGoodStatusText(std::string_view status) {
  return status == "Host is alive" || status == "Service OK";
}

std::string Capped(std::string_view text) {
  // FirstCharacters decides how much of the text makes up kEventFieldChars characters; the marker
  // is added only when something was cut.
  const std::string_view kept = FirstCharacters(text, kEventFieldChars);
  std::string field(kept);
  if (kept.size() < text.size()) field += kEllipsis;
  return field;
}

// The blank-free text at pos and where it ends; empty when there is none.
std::string_view Token(std::string_view line, std::size_t pos, std::size_t& end) {
  end = line.find(' ', pos);
  if (end == std::string_view::npos) end = line.size();
  return line.substr(pos, end - pos);
}

bool StartsAt(std::string_view line, std::size_t pos, std::string_view label) {
  return line.substr(pos, label.size()) == label;
}

// Where the writer's " Port: P Protocol: R Description: " starts at or
// after from; a host name has no blanks, so the first such run is the writer's.
std::size_t FindMiddle(std::string_view line, std::size_t from, std::string_view& port,
                       std::string_view& protocol, std::size_t& descriptionAt) {
  for (std::size_t at = line.find(kPort, from); at != std::string_view::npos;
       at = line.find(kPort, at + 1)) {
    std::size_t end = 0;
    port = Token(line, at + kPort.size(), end);
    // A " Port: " not followed by a token and " Protocol: " is skipped, and the search goes on
    // past it.
    if (port.empty() || !StartsAt(line, end, kProtocol)) continue;
    protocol = Token(line, end + kProtocol.size(), end);
    if (protocol.empty() || !StartsAt(line, end, kDescription)) continue;
    descriptionAt = end + kDescription.size();
    return at;
  }
  return std::string_view::npos;
}

// Lines with their line feed, each in bounded memory: a line longer than
// head and tail together keeps its first and its last bytes.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in), chunk_(kChunk) {}

  bool Next(std::string& line) {
    line.clear();
    tail_.clear();
    long_ = false;
    bool any = false;
    while (true) {
      // A line that reaches the end of the stream without a line feed is still returned, and
      // SplitEventLine then rejects it.
      if (pos_ == end_ && !Fill()) break;
      any = true;
      const char* start = chunk_.data() + pos_;
      const void* lf = std::memchr(start, '\n', end_ - pos_);
      const std::size_t n = lf ? static_cast<const char*>(lf) - start + 1 : end_ - pos_;
      Append(line, std::string_view(start, n));
      pos_ += n;
      if (lf) break;
    }
    // The tail, which holds a long line's line feed, goes back after the head.
    line += tail_;
    return any;
  }

 private:
  bool Fill() {
    in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
  }

  void Append(std::string& line, std::string_view piece) {
    if (!long_ && line.size() + piece.size() <= kLineHead + kLineTail) {
      line += piece;
      return;
    }
    if (!long_) {
      long_ = true;
      // On the first overflow, bytes already past the head move to the tail, so the head keeps
      // exactly the line's first bytes.
      if (line.size() > kLineHead) {
        tail_.assign(line, kLineHead);
        line.resize(kLineHead);
      }
    }
    // For a 70000-byte line, the first 65536-byte piece gives 16384 bytes to the head and its last
    // 4096 to the tail. The final 4464 bytes go to the tail, which again keeps its last 4096.
    const std::size_t toHead = std::min(piece.size(), kLineHead - line.size());
    line += piece.substr(0, toHead);
    tail_ += piece.substr(toHead);
    if (tail_.size() > kLineTail) tail_.erase(0, tail_.size() - kLineTail);
  }

  std::istream& in_;
  std::vector<char> chunk_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::string tail_;
  bool long_ = false;
};

std::size_t Footprint(const EventRow& row) {
  // Estimates a row's memory as the struct plus each field's capacity, not its length.
  std::size_t bytes = sizeof(EventRow);
  for (const std::string& field : row.fields) bytes += field.capacity();
  return bytes;
}

}  // namespace

bool SplitEventLine(std::string_view line, EventRow& row) {
  const std::size_t lf = line.find('\n');
  if (lf == std::string_view::npos) return false;
  line = line.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  const std::size_t time = line.find(kTime);
  if (time == std::string_view::npos) return false;
  const std::size_t timeAt = time + kTime.size();
  const std::size_t host = line.find(kHost, timeAt);
  if (host == std::string_view::npos) return false;
  const std::size_t hostAt = host + kHost.size();
  std::string_view port, protocol;
  std::size_t descriptionAt = 0;
  const std::size_t middle = FindMiddle(line, hostAt, port, protocol, descriptionAt);
  // The last " Status: " is taken, so a description containing that text stays in the description.
  const std::size_t status = line.rfind(kStatus);
  if (middle == std::string_view::npos || status == std::string_view::npos ||
      status < descriptionAt)
    return false;

  // The line "Time: t Host: h Port: 80 Protocol: TCP Description: web Status: Service OK" with its
  // line feed gives the fields t, h, 80, TCP, web and Service OK, and good is true.
  row.fields = {Capped(line.substr(timeAt, host - timeAt)),
                Capped(line.substr(hostAt, middle - hostAt)),
                Capped(port),
                Capped(protocol),
                Capped(line.substr(descriptionAt, status - descriptionAt)),
                Capped(line.substr(status + kStatus.size()))};
  row.good = IsGoodStatusText(row.fields[5]);
  return true;
}

EventFileContents ReadEvents(std::istream& in, std::size_t maxBytes) {
  std::deque<EventRow> kept;
  std::deque<std::size_t> sizes;
  std::size_t bytes = 0;
  EventFileContents contents;
  LineReader reader(in);
  std::string line;
  EventRow row;
  while (reader.Next(line)) {
    if (!SplitEventLine(line, row)) continue;
    sizes.push_back(Footprint(row));
    bytes += sizes.back();
    kept.push_back(std::move(row));
    // A single row larger than maxBytes is dropped too; with maxBytes 0, every row is counted in
    // olderRowsLeftOut.
    while (bytes > maxBytes && !kept.empty()) {
      bytes -= sizes.front();
      sizes.pop_front();
      kept.pop_front();
      ++contents.olderRowsLeftOut;
    }
  }
  contents.rows.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  return contents;
}

EventFileContents ReadEventFile(const std::string& path, std::size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return ReadEvents(in, maxBytes);
}

}  // namespace kestrelon
