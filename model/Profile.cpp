/*
 * Keeps settings in an ordered map from "section/key" strings to text, and each call holds the
 * mutex for its whole access. Integers are stored as decimal text and read back with atoi.
 */
#include "model/Profile.h"

#include <cstdlib>

namespace kestrelon {

std::string MemoryProfile::Path(std::string_view section, std::string_view key) {
  std::string path(section);
  path += '/';
  path += key;
  return path;
}

int MemoryProfile::GetInt(std::string_view section, std::string_view key, int def) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(Path(section, key));
  // A stored value that is not a number reads as 0 through atoi, not as def.
  return it == values_.end() ? def : std::atoi(it->second.c_str());
}

std::string MemoryProfile::GetString(std::string_view section, std::string_view key,
                                     std::string_view def) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(Path(section, key));
  return it == values_.end() ? std::string(def) : it->second;
}

bool MemoryProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  std::lock_guard lock(mutex_);
  values_[Path(section, key)] = std::to_string(value);
  return true;
}

bool MemoryProfile::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
  std::lock_guard lock(mutex_);
  values_[Path(section, key)] = std::string(value);
  return true;
}

bool MemoryProfile::RemoveSection(std::string_view section) {
  std::lock_guard lock(mutex_);
  // The trailing slash of "section/" keeps a section "Host" from removing "Hosts File" keys. The
  // ordered map keeps every key of the section in one run, starting at lower_bound.
  const std::string prefix = Path(section, "");
  for (auto it = values_.lower_bound(prefix);
       it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = values_.erase(it);
  return true;
}

bool MemoryProfile::Has(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.count(Path(section, key)) != 0;
}

std::size_t MemoryProfile::Size() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

}  // namespace kestrelon
