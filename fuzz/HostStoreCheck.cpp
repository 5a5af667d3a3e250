// A settings store edited by hand or left by an older version, its answers
// taken from the input: the loaded table keeps every promise the checks and
// timers rely on.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/Require.h"
#include "model/HostStore.h"

namespace kestrelon::fuzz {
namespace {

// Values a hand edit likes to leave: the edges of every range, and beyond.
constexpr int kEdges[] = {0, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 80, 81, 100, 101, 360, 361,
                          500, 501, 512, 513, 600, 601, 65535, 65536, INT32_MIN, INT32_MAX};

// Answers every read from the input and remembers what it answered.
class InputProfile final : public Profile {
 public:
  // The profile reads from the caller's FuzzInput by reference, so the input must outlive it. Each
  // read takes the next bytes in call order, so the order in which the load reads keys decides
  // which bytes answer which key.
  explicit InputProfile(FuzzInput& in) : in_(in) {}

  int GetInt(std::string_view section, std::string_view key, int def) override {
    // Only the host count goes through NextCount; every other integer key goes through NextInt. A
    // missing answer returns def and records nothing in ints_.
    const std::optional<int> v = key == "Host Number" ? NextCount() : NextInt();
    if (v) ints_[Key(section, key)] = *v;
    return v.value_or(def);
  }
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def) override {
    std::optional<std::string> v;
    // A text costs one presence byte, which must be odd, then up to the next NUL, cut to 300
    // bytes; once the input is used up, every key is missing.
    if (!in_.Empty() && in_.Bool()) v = in_.Text(300);
    if (v) texts_[Key(section, key)] = *v;
    return v.value_or(std::string(def));
  }
  bool WriteInt(std::string_view section, std::string_view key, int value) override {
    // Writes never change what later reads return. They are only recorded, integers as
    // "Section/Key=value", so CheckHostStore can compare the exact list.
    writes_.push_back(Key(section, key) + "=" + std::to_string(value));
    return true;
  }
  bool WriteString(std::string_view section, std::string_view key, std::string_view) override {
    // Only the key is recorded, not the text.
    writes_.push_back(Key(section, key));
    return true;
  }
  bool RemoveSection(std::string_view section) override {
    writes_.push_back(std::string(section));
    return true;
  }

  // What a key of "Options" was answered with; nothing when it was missing
  // or never read.
  std::optional<int> IntAnswer(const std::string& key) const {
    // Answers are stored under "Section/Key", so only the "Options" section is looked up here.
    const auto it = ints_.find("Options/" + key);
    return it == ints_.end() ? std::nullopt : std::optional<int>(it->second);
  }
  std::optional<std::string> TextAnswer(const std::string& key) const {
    const auto it = texts_.find("Options/" + key);
    return it == texts_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Whether any key of the host with this number had an answer.
  bool AnsweredAnyOf(int number) const {
    // The trailing blank keeps host 1 from matching host 10: "Options/Host 1 " is not a prefix of
    // "Options/Host 10 Port".
    const std::string prefix = "Options/Host " + std::to_string(number) + " ";
    const auto startsWithPrefix = [&](const auto& map) {
      // In an ordered map, every key that begins with the prefix sorts at or after
      // lower_bound(prefix), and the first such key sits right there, so one comparison decides.
      const auto it = map.lower_bound(prefix);
      return it != map.end() && it->first.starts_with(prefix);
    };
    return startsWithPrefix(ints_) || startsWithPrefix(texts_);
  }
  const std::vector<std::string>& Writes() const { return writes_; }

 private:
  static std::string Key(std::string_view section, std::string_view key) {
    return std::string(section) + "/" + std::string(key);
  }
  // Mostly a few hosts: a full table costs a hundred times more to load.
  std::optional<int> NextCount() {
    if (in_.Empty()) return std::nullopt;
    const std::uint8_t b = in_.Byte();
    // One byte in eight (b % 8 == 7) falls through to NextInt for wide values, and b % 8 == 6
    // leaves the count missing. Any other byte gives b / 8 % 9 - 1, from -1 to 7; b = 16 gives 1
    // host, and b = 0 gives -1.
    if (b % 8 == 7) return NextInt();
    return b % 8 == 6 ? std::nullopt : std::optional<int>(b / 8 % 9 - 1);
  }
  std::optional<int> NextInt() {
    if (in_.Empty()) return std::nullopt;
    // A selector byte, then 0, 1, 1 or 4 more bytes: missing, a listed edge, a byte shifted into
    // -8..247, or any 32-bit value.
    switch (in_.Pick(4)) {
      case 0: return std::nullopt;
      case 1: return kEdges[in_.Pick(std::size(kEdges))];
      case 2: return static_cast<int>(in_.Byte()) - 8;
      default: return in_.Int32();
    }
  }

  FuzzInput& in_;
  // ints_ and texts_ map "Section/Key" to the last answer given, so a key read twice keeps its
  // later value.
  std::map<std::string, int> ints_;
  std::map<std::string, std::string> texts_;
  // Every write and section removal, in call order.
  std::vector<std::string> writes_;
};

struct Range {
  const char* word;  // the key without "Host %u "
  // Both bounds are inclusive, as std::clamp uses them.
  int min, max;
};

// The ranges the dialogs enforce, which a load restores.
constexpr Range kHostRanges[] = {
    {"Verify", 0, 1}, {"Port", 0, 65535}, {"Protocol", 0, 1}, {"Interval", 1, 360},
    {"Timeout", 1, 20}, {"Packet Size", 8, 512}, {"Retries", 0, 5}, {"Audible Alert", 0, 1},
    {"Play WAV File", 0, 1}, {"Play Sound Repeatedly", 0, 1},
    {"Audible First After Failures", 1, 100}, {"Audible Every Failures", 1, 100},
    {"Audible Alerts", 1, 100}, {"Message Alert", 0, 1}, {"Icon", 0, 3}, {"Always On Top", 0, 1},
    {"Close Manually", 0, 1}, {"Sec", 1, 600}, {"Message First After Failures", 1, 100},
    {"Message Every Failures", 1, 100}, {"Message Alerts", 1, 100}, {"E-mail Alert", 0, 1},
    {"E-mail First After Failures", 1, 100}, {"E-mail Every Failures", 1, 100},
    {"E-mail Alerts", 1, 100}, {"File Alert", 0, 1}, {"Mode", 0, 2},
    {"File First After Failures", 1, 100}, {"File Every Failures", 1, 100},
    {"File Alerts", 1, 100}};

std::map<std::string, long long> IntegersOf(const HostRecord& h) {
  const auto& a = h.audible;
  const auto& m = h.messageBox;
  const auto& e = h.email;
  const auto& f = h.file;
  // The keys must spell the words of kHostRanges exactly, because RequireHost looks each one up
  // with map::at, which throws on a missing key.
  return {{"Verify", h.verify}, {"Port", h.port}, {"Protocol", h.protocol},
          {"Interval", h.interval}, {"Timeout", h.timeout}, {"Packet Size", h.packetSize},
          {"Retries", h.retries}, {"Audible Alert", h.audibleAlert},
          {"Play WAV File", a.playWavFile}, {"Play Sound Repeatedly", a.playSoundRepeatedly},
          {"Audible First After Failures", a.audibleSchedule.firstAfter},
          {"Audible Every Failures", a.audibleSchedule.every},
          {"Audible Alerts", a.audibleSchedule.alerts}, {"Message Alert", h.messageAlert},
          {"Icon", m.icon}, {"Always On Top", m.alwaysOnTop}, {"Close Manually", m.closeManually},
          {"Sec", m.sec}, {"Message First After Failures", m.messageSchedule.firstAfter},
          {"Message Every Failures", m.messageSchedule.every},
          {"Message Alerts", m.messageSchedule.alerts}, {"E-mail Alert", h.emailAlert},
          {"E-mail First After Failures", e.emailSchedule.firstAfter},
          {"E-mail Every Failures", e.emailSchedule.every},
          {"E-mail Alerts", e.emailSchedule.alerts}, {"File Alert", h.fileAlert},
          {"Mode", f.mode}, {"File First After Failures", f.fileSchedule.firstAfter},
          {"File Every Failures", f.fileSchedule.every}, {"File Alerts", f.fileSchedule.alerts}};
}

// The texts without a length limit.
std::map<std::string, std::string> OtherTextsOf(const HostRecord& h) {
  // Keyed by the words that follow "Host N " in the store keys.
  return {{"WAV File", h.audible.wavFile}, {"Text", h.messageBox.text},
          {"Server", h.email.server}, {"Sender", h.email.sender},
          {"Recipient", h.email.recipient}, {"Subject", h.email.subject},
          {"Message", h.email.message}, {"File", h.file.file},
          {"Parameters", h.file.parameters}, {"Start In", h.file.startIn}};
}

// Characters of a valid UTF-8 text; nothing when it is not valid.
std::optional<std::size_t> Utf8Characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF give length 0, which rejects the text. Example: "é" (C3
    // A9) is one character of two bytes.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0                 ? 3
                               : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                             : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
    // The index guard matters only for length 1, where second is the lead itself; none of the
    // checks below can then match, since each needs a lead of 0xE0 or more.
    const unsigned second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
      return std::nullopt;  // overlong, surrogate or beyond U+10FFFF
    i += length;
  }
  return count;
}

// Name and description: at most 80 characters, cut from the stored text,
// and valid UTF-8 whenever the stored text was.
void RequireText80(const std::string& loaded, const std::optional<std::string>& stored) {
  // A missing stored text counts as empty, so the loaded text must then be empty too.
  const std::string whole = stored.value_or("");
  Require(whole.starts_with(loaded), "an 80-character text is the start of the stored one", loaded);
  // When the stored text is not valid UTF-8, only the prefix rule is checked.
  if (!Utf8Characters(whole)) return;
  const std::optional<std::size_t> characters = Utf8Characters(loaded);
  Require(characters.has_value(), "a cut text stays valid UTF-8", loaded);
  Require(*characters <= 80, "at most 80 characters", loaded);
  // A text shorter than 80 characters is allowed only when nothing was cut: 100 stored ASCII
  // letters must load as their first 80, while 50 load whole.
  Require(*characters == 80 || loaded == whole, "80 characters are held whole", loaded);
}

void RequireHost(const InputProfile& profile, int number, const HostRecord& h) {
  const std::string prefix = "Host " + std::to_string(number) + " ";
  const std::map<std::string, long long> integers = IntegersOf(h);
  for (const Range& r : kHostRanges) {
    // A key that was never answered counts as a stored 0; Interval missing therefore expects
    // clamp(0, 1, 360) = 1.
    const long long stored = profile.IntAnswer(prefix + r.word).value_or(0);
    const long long expected = std::clamp<long long>(stored, r.min, r.max);
    Require(integers.at(r.word) == expected, "a stored integer loads clamped to its range",
            prefix + r.word + " = " + std::to_string(integers.at(r.word)));
  }
  RequireText80(h.name, profile.TextAnswer(prefix + "Name"));
  RequireText80(h.description, profile.TextAnswer(prefix + "Description"));
  // These texts are never cut: each loads exactly as answered, or empty when missing.
  for (const auto& [word, loaded] : OtherTextsOf(h))
    Require(loaded == profile.TextAnswer(prefix + word).value_or(""), "other texts load whole",
            prefix + word);
  Require(h.status == NotChecked, "a loaded host is not checked yet");
  Require(h.counters == AlertCounters{} && h.since.empty() && h.checkStarted.empty(),
          "a loaded host starts with no run-time state");
}

}  // namespace

void CheckHostStore(std::string_view input) {
  FuzzInput in(input);
  InputProfile profile(in);
  HostTable table;
  // The table load draws its answers from the input first, and LoadDefaults below takes whatever
  // bytes the table load left.
  LoadHostTable(profile, table);

  // A missing count means 0. A stored 700 expects 500 hosts and exactly one write-back of 500; a
  // stored -1 expects 0 hosts and no writes.
  const long long stored = profile.IntAnswer("Host Number").value_or(0);
  const int count = table.Count();
  Require(count == std::clamp<long long>(stored, 0, 500), "at most 500 hosts, as many as stored");
  const std::vector<std::string> writeBack = {"Options/Host Number=500"};
  Require(profile.Writes() == (stored > 500 ? writeBack : std::vector<std::string>{}),
          "a load writes back only a count it clamped");
  bool checkedAnUnanswered = false;
  for (int i = 0; i < count; ++i) {
    // Hosts the store says nothing of all load alike: one stands for all.
    const bool answered = profile.AnsweredAnyOf(i + 1);
    // The first unanswered host is checked and sets the flag, and later unanswered ones are
    // skipped; every answered host is checked.
    if (!answered && checkedAnUnanswered) continue;
    checkedAnUnanswered = checkedAnUnanswered || !answered;
    // Store numbers start at 1, table indexes at 0.
    RequireHost(profile, i + 1, table.Get(i));
  }

  // Of the defaults, only the message icon and the window mode are checked.
  const HostDefaults defaults = LoadDefaults(profile);
  Require(defaults.messageBox.icon >= 0 && defaults.messageBox.icon <= 3,
          "the default message icon is one of the four");
  Require(defaults.file.mode >= 0 && defaults.file.mode <= 2,
          "the default window mode is one of the three");
}

}  // namespace kestrelon::fuzz
