/*
 * Keeps the program's profile in QSettings, either the native per-user store or a given INI file.
 * Each section and key become one slash-joined settings key. Reads fall back to the default only
 * when the key is absent. Writes report only whether the store can be written, and Sync reports
 * whether the changes reached it.
 */
#include "desktop/QtProfile.h"

namespace kestrelon {
namespace {

// The slash is QSettings' group separator, so section "Alerts" and key "Count" become
// "Alerts/Count", and RemoveSection can drop the whole group.
QString Key(std::string_view section, std::string_view key) {
  return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
         QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

QtProfile::QtProfile()
    : settings_(std::make_unique<QSettings>(QStringLiteral("Quenmarsh"),
                                            QStringLiteral("Kestrelon"))) {}

QtProfile::QtProfile(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

int QtProfile::GetInt(std::string_view section, std::string_view key, int def) {
  const QVariant v = settings_->value(Key(section, key));
  if (!v.isValid()) return def;
  bool ok = false;
  const int n = v.toInt(&ok);
  // A value that does not convert whole, such as "12abc", still yields its leading number through
  // atoi (12). Text with no leading digits gives 0, not def.
  return ok ? n : std::atoi(v.toString().toUtf8().constData());
}

std::string QtProfile::GetString(std::string_view section, std::string_view key,
                                 std::string_view def) {
  const QVariant v = settings_->value(Key(section, key));
  if (!v.isValid()) return std::string(def);
  return v.toString().toStdString();
}

bool QtProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  settings_->setValue(Key(section, key), value);
  // setValue only changes the QSettings cache. Whether the write reached the store is known only
  // from Sync.
  return settings_->isWritable();
}

bool QtProfile::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
  settings_->setValue(Key(section, key),
                      QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  return settings_->isWritable();
}

bool QtProfile::RemoveSection(std::string_view section) {
  // Removing the group name removes every key stored under "section/".
  settings_->remove(QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())));
  return settings_->isWritable();
}

bool QtProfile::Sync() {
  settings_->sync();
  // sync writes pending changes and rereads the store; status then tells whether that failed on
  // access or format.
  return settings_->status() == QSettings::NoError;
}

}  // namespace kestrelon
