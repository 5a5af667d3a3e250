/*
 * Reads and writes hosts and defaults in the profile's options section by walking field lists
 * whose entries point at a record's members and carry range and factory values. A load fills a
 * full-size array outside the lock and appends hosts-file entries up to the limit. It then moves
 * them into the shared table in one Edit. A reload loads afresh and pairs each new host with an
 * unused old one of equal name and settings, carrying the old run-time state over.
 */
#include "model/HostStore.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "model/SettingsKeys.h"
#include "model/Utf8Text.h"

namespace kestrelon {
namespace {

// Clamps in 64 bits to the field's min..max and only then narrows, so -5 loaded into a uint32
// field with min 0 becomes 0 rather than wrapping.
template <class T>
T Clamp(std::int64_t v, const Field& f) {
  return static_cast<T>(std::clamp<std::int64_t>(v, f.min, f.max));
}

void LoadField(Profile& p, const std::string& key, const Field& f, bool clampToRange) {
  // A missing key reads as the factory value, except in a clamped host load of a field that does
  // not ask for its factory value, where it reads as 0.
  const int missing = clampToRange && !f.factoryWhenMissing ? 0 : f.factory;
  if (auto* s = std::get_if<std::string*>(&f.target)) {
    **s = p.GetString(kOptionsSection, key, f.factoryText);
    // Only a clamped load with a positive max cuts the text, counting characters through
    // FirstCharacters.
    if (clampToRange && f.max > 0)
      **s = std::string(FirstCharacters(**s, static_cast<std::size_t>(f.max)));
  } else if (auto* i = std::get_if<int*>(&f.target)) {
    const int v = p.GetInt(kOptionsSection, key, missing);
    **i = clampToRange || f.picksFromList ? Clamp<int>(v, f) : v;
  } else if (auto* u = std::get_if<std::uint32_t*>(&f.target)) {
    const int v = p.GetInt(kOptionsSection, key, missing);
    **u = clampToRange ? Clamp<std::uint32_t>(v, f) : static_cast<std::uint32_t>(v);
  } else if (auto* l = std::get_if<std::int64_t*>(&f.target)) {
    const std::string text = p.GetString(kOptionsSection, key);
    // Stored as text to keep the full 64-bit range; empty text or a value below min gives the
    // factory value.
    const long long v = text.empty() ? f.factory : std::strtoll(text.c_str(), nullptr, 10);
    **l = v < f.min ? f.factory : v;
  }
}

void WriteField(Profile& p, const std::string& key, const Field& f) {
  if (auto* s = std::get_if<std::string*>(&f.target))
    p.WriteString(kOptionsSection, key, **s);
  else if (auto* i = std::get_if<int*>(&f.target))
    p.WriteInt(kOptionsSection, key, **i);
  else if (auto* u = std::get_if<std::uint32_t*>(&f.target))
    p.WriteInt(kOptionsSection, key, static_cast<int>(**u));
  else if (auto* l = std::get_if<std::int64_t*>(&f.target))
    p.WriteString(kOptionsSection, key, std::to_string(**l));
}

// "Host Number" within 0..500; a count above is written back clamped.
int StoredHostCount(Profile& profile) {
  const int count = profile.GetInt(kOptionsSection, kHostNumberKey, 0);
  // A negative count reads as no hosts without a write-back; only a count above the limit is
  // rewritten.
  if (count <= kMaxHosts) return std::max(count, 0);
  profile.WriteInt(kOptionsSection, kHostNumberKey, kMaxHosts);
  return kMaxHosts;
}

// Host n's fields whose key words wanted() takes, clamped as a load does.
template <class Wanted>
void LoadHost(Profile& profile, int n, HostRecord& h, Wanted wanted) {
  ForEachHostField(h, [&](const std::string& word, const Field& f) {
    if (wanted(word)) LoadField(profile, HostKey(n, word.c_str()), f, true);
  });
  h.status = NotChecked;
}

}  // namespace

void LoadHostTable(Profile& profile, HostTable& table, const std::vector<HostRecord>& fileHosts) {
  const int stored = StoredHostCount(profile);
  // Filled outside the table's lock, so the lock is held only while the records are moved in.
  HostTable::Records loaded;
  for (int n = 1; n <= stored; ++n)
    LoadHost(profile, n, loaded[static_cast<std::size_t>(n - 1)], [](const std::string&) {
      return true;
    });
  int count = stored;
  for (const HostRecord& host : fileHosts) {
    // Hosts-file entries beyond the limit are dropped; with 500 stored hosts, none is added.
    if (count == kMaxHosts) break;
    loaded[static_cast<std::size_t>(count++)] = host;
  }
  table.Edit([&](HostTable::Records& records, int& tableCount) {
    for (int i = 0; i < count; ++i) records[i] = std::move(loaded[i]);
    tableCount = count;
  });
}

namespace {

// Both hold the same stored settings, the pause and the parent aside: they
// change no check, so a reload takes them as stored without restarting the host.
bool SameSettings(HostRecord a, HostRecord b) {
  // Origin and labels must match first; then the pause and parent are copied from b so they never
  // decide the result.
  if (a.fromFile != b.fromFile || a.labels != b.labels) return false;
  a.pausedUntil = b.pausedUntil;
  a.dependsOn = b.dependsOn;
  // Both walks run over the same record type, so the k-th entries pair up and std::get on B's
  // target asks for the pointer type A's entry holds.
  std::vector<Field> fieldsOfA, fieldsOfB;
  ForEachHostField(a, [&](const std::string&, const Field& f) { fieldsOfA.push_back(f); });
  ForEachHostField(b, [&](const std::string&, const Field& f) { fieldsOfB.push_back(f); });
  for (std::size_t k = 0; k < fieldsOfA.size(); ++k) {
    const bool same = std::visit(
        [&](auto* valueOfA) {
          return *valueOfA == *std::get<decltype(valueOfA)>(fieldsOfB[k].target);
        },
        fieldsOfA[k].target);
    if (!same) return false;
  }
  return true;
}

// The old positions of the hosts, by name, each taken at most once.
class OldHosts {
 public:
  explicit OldHosts(const std::vector<HostRecord>& old) : old_(old), taken_(old.size()) {
    // Each name lists its old positions in order, so repeated names are matched first to last.
    for (std::size_t k = 0; k < old.size(); ++k) byName_[old[k].name].push_back(k);
  }
  // The old position of the host with loaded's settings, -1 when none.
  int Take(const HostRecord& loaded) {
    const auto found = byName_.find(loaded.name);
    if (found == byName_.end()) return -1;
    for (std::size_t k : found->second) {
      // A position already taken, or one whose settings differ, is skipped, so two identical old
      // hosts pair with two new ones one-to-one.
      if (taken_[k] || !SameSettings(old_[k], loaded)) continue;
      taken_[k] = true;
      return static_cast<int>(k);
    }
    return -1;
  }

 private:
  const std::vector<HostRecord>& old_;
  std::vector<bool> taken_;
  std::unordered_map<std::string, std::vector<std::size_t>> byName_;
};

}  // namespace

std::vector<int> ReloadHostTable(Profile& profile, HostTable& table,
                                 const std::vector<HostRecord>& fileHosts) {
  HostTable fresh;
  LoadHostTable(profile, fresh, fileHosts);
  const int freshCount = fresh.Count();
  std::vector<int> carried(static_cast<std::size_t>(freshCount), -1);
  table.Edit([&](HostTable::Records& records, int& count) {
    // A copy, because the loop overwrites records in place while matches still read the old hosts.
    const std::vector<HostRecord> old(records.begin(), records.begin() + count);
    OldHosts oldHosts(old);
    // Runs over the longer of the two counts, so slots past freshCount are reset to an empty
    // HostRecord.
    for (int i = 0; i < std::max(count, freshCount); ++i) {
      HostRecord host = i < freshCount ? fresh.Get(i) : HostRecord{};
      const int from = i < freshCount ? oldHosts.Take(host) : -1;
      if (from >= 0) {
        // Everything the run added comes along, a check under way included.
        HostRecord loaded = std::move(host);
        host = old[static_cast<std::size_t>(from)];
        // A stored host takes the stored pause; a hosts-file host keeps the old run's pause, since
        // the store holds none for it. The parent always comes from the load.
        if (!loaded.fromFile) host.pausedUntil = loaded.pausedUntil;
        host.dependsOn = std::move(loaded.dependsOn);
        carried[static_cast<std::size_t>(i)] = from;
      }
      records[static_cast<std::size_t>(i)] = std::move(host);
    }
    count = freshCount;
  });
  return carried;
}

std::vector<HostRecord> LoadHostIdentities(Profile& profile) {
  std::vector<HostRecord> hosts(static_cast<std::size_t>(StoredHostCount(profile)));
  for (std::size_t k = 0; k < hosts.size(); ++k)
    LoadHost(profile, static_cast<int>(k + 1), hosts[k], [](const std::string& word) {
      return word == "Name" || word == "Verify" || word == "Port" || word == "Protocol" ||
             word == "Depends On";
    });
  return hosts;
}

void SetPausedUntil(HostTable& table, Profile& profile, const std::vector<int>& positions,
                    std::int64_t until) {
  // The store numbers of the stored hosts paused: hosts of the hosts file
  // may stand between them.
  const std::vector<int> paused = table.Edit([&](HostTable::Records& records, int count) {
    std::vector<int> numbers;
    for (int position : positions) {
      if (position < 0 || position >= count) continue;
      records[static_cast<std::size_t>(position)].pausedUntil = until;
      if (records[static_cast<std::size_t>(position)].fromFile) continue;
      // The store number is 1 plus the stored hosts before the position: with position 0 stored, 1
      // from the file and 2 stored, position 2 is host 2.
      numbers.push_back(1 + static_cast<int>(std::count_if(
                                records.begin(), records.begin() + position,
                                [](const HostRecord& h) { return !h.fromFile; })));
    }
    return numbers;
  });
  // Written after Edit returns, so the profile is never touched under the table's lock.
  for (int number : paused)
    profile.WriteString(kOptionsSection, HostKey(number, "Paused Until"), std::to_string(until));
}

void WriteHostKeys(Profile& profile, int number, const HostRecord& host) {
  HostRecord copy = host;
  ForEachHostField(copy, [&](const std::string& word, const Field& f) {
    WriteField(profile, HostKey(number, word.c_str()), f);
  });
}

HostDefaults HostDefaults::Factory() {
  HostDefaults d;
  ForEachDefaultField(d, [](const std::string&, const Field& f) {
    // Only int, string and uint32 fields are set here; any other field keeps its HostDefaults
    // initial value.
    if (auto* i = std::get_if<int*>(&f.target)) **i = f.factory;
    else if (auto* t = std::get_if<std::string*>(&f.target)) **t = f.factoryText;
    else if (auto* u = std::get_if<std::uint32_t*>(&f.target))
      **u = static_cast<std::uint32_t>(f.factory);
  });
  return d;
}

HostDefaults LoadDefaults(Profile& profile) {
  HostDefaults d;
  ForEachDefaultField(d, [&](const std::string& key, const Field& f) {
    LoadField(profile, key, f, false);
  });
  return d;
}

void SaveDefaults(Profile& profile, const HostDefaults& defaults) {
  HostDefaults copy = defaults;
  ForEachDefaultField(copy, [&](const std::string& key, const Field& f) {
    WriteField(profile, key, f);
  });
}

}  // namespace kestrelon
