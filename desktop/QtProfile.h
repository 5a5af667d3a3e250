#pragma once

#include <QSettings>
#include <memory>

#include "model/Profile.h"

namespace kestrelon {

// The settings store: QSettings("Quenmarsh", "Kestrelon") in the native
// format (~/.config/Quenmarsh/Kestrelon.conf), or a given file for tests.
class QtProfile final : public Profile {
 public:
  QtProfile();
  explicit QtProfile(const QString& iniFile);

  int GetInt(std::string_view section, std::string_view key, int def) override;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def = {}) override;
  bool WriteInt(std::string_view section, std::string_view key, int value) override;
  bool WriteString(std::string_view section, std::string_view key,
                   std::string_view value) override;
  bool RemoveSection(std::string_view section) override;
  bool Sync() override;

  QSettings& Settings() { return *settings_; }

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kestrelon
