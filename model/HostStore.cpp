#include "model/HostStore.h"

#include <algorithm>
#include <vector>

#include "model/SettingsKeys.h"
#include "model/Utf8Text.h"

namespace kestrelon {
namespace {

template <class T>
T Clamp(std::int64_t v, const Field& f) {
  return static_cast<T>(std::clamp<std::int64_t>(v, f.min, f.max));
}

void LoadField(Profile& p, const std::string& key, const Field& f, bool clampToRange) {
  const int missing = clampToRange && !f.factoryWhenMissing ? 0 : f.factory;
  if (auto* s = std::get_if<std::string*>(&f.target)) {
    **s = p.GetString(kOptionsSection, key);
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

}  // namespace

void LoadHostTable(Profile& profile, HostTable& table) {
  int count = profile.GetInt(kOptionsSection, kHostNumberKey, 0);
  if (count > kMaxHosts) {
    count = kMaxHosts;
    profile.WriteInt(kOptionsSection, kHostNumberKey, count);
  }
  count = std::max(count, 0);

  HostTable::Records loaded;
  for (int n = 1; n <= count; ++n) {
    HostRecord& h = loaded[static_cast<std::size_t>(n - 1)];
    ForEachHostField(h, [&](const std::string& word, const Field& f) {
      LoadField(profile, HostKey(n, word.c_str()), f, true);
    });
    h.status = NotChecked;
  }
  table.Edit([&](HostTable::Records& records, int& tableCount) {
    for (int i = 0; i < count; ++i) records[i] = std::move(loaded[i]);
    tableCount = count;
  });
}

namespace {

// The old record when it has exactly the loaded one's settings.
const HostRecord* SameSettings(const HostRecord& loaded, const std::vector<HostRecord>& old) {
  for (const HostRecord& o : old) {
    HostRecord settings = o;
    settings.status = loaded.status;
    settings.since = loaded.since;
    settings.checkStarted = loaded.checkStarted;
    settings.counters = loaded.counters;
    if (settings == loaded) return &o;
  }
  return nullptr;
}

}  // namespace

void ReloadHostTable(Profile& profile, HostTable& table) {
  HostTable fresh;
  LoadHostTable(profile, fresh);
  const int freshCount = fresh.Count();
  table.Edit([&](HostTable::Records& records, int& count) {
    const std::vector<HostRecord> old(records.begin(), records.begin() + count);
    for (int i = 0; i < std::max(count, freshCount); ++i) {
      HostRecord host = i < freshCount ? fresh.Get(i) : HostRecord{};
      if (const HostRecord* kept = SameSettings(host, old)) {
        host.status = kept->status == Verifying ? NotChecked : kept->status;
        host.since = kept->since;
        host.checkStarted = kept->checkStarted;
        host.counters = kept->counters;
      }
      records[static_cast<std::size_t>(i)] = std::move(host);
    }
    count = freshCount;
  });
}

void SetPausedUntil(HostTable& table, Profile& profile, const std::vector<int>& positions,
                    std::int64_t until) {
  const std::vector<int> paused = table.Edit([&](HostTable::Records& records, int count) {
    std::vector<int> inUse;
    for (int position : positions) {
      if (position < 0 || position >= count) continue;
      records[static_cast<std::size_t>(position)].pausedUntil = until;
      inUse.push_back(position);
    }
    return inUse;
  });
  for (int position : paused)
    profile.WriteString(kOptionsSection, HostKey(position + 1, "Paused Until"),
                        std::to_string(until));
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
    if (auto* i = std::get_if<int*>(&f.target)) **i = f.factory;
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
