#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrelon {

// The settings store: integer and text values under keys in sections, as the
// profile calls of the original program saw it. Missing keys read as the
// default given.
class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetInt(std::string_view section, std::string_view key, int def) = 0;
  virtual std::string GetString(std::string_view section, std::string_view key,
                                std::string_view def = {}) = 0;
  virtual bool WriteInt(std::string_view section, std::string_view key, int value) = 0;
  virtual bool WriteString(std::string_view section, std::string_view key,
                           std::string_view value) = 0;
  virtual bool RemoveSection(std::string_view section) = 0;
  // Writes what is pending and takes in what other programs wrote meanwhile;
  // false when the store could not be written or read.
  virtual bool Sync() { return true; }
};

// A profile held in memory, for the Qt-free tests.
class MemoryProfile final : public Profile {
 public:
  int GetInt(std::string_view section, std::string_view key, int def) override;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def = {}) override;
  bool WriteInt(std::string_view section, std::string_view key, int value) override;
  bool WriteString(std::string_view section, std::string_view key,
                   std::string_view value) override;
  bool RemoveSection(std::string_view section) override;

  bool Has(std::string_view section, std::string_view key) const;
  std::size_t Size() const;

 private:
  static std::string Path(std::string_view section, std::string_view key);
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace kestrelon
