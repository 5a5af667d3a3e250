/*
 * Installs two translators for the current locale on the application: Qt's own from the path Qt
 * reports, then the program's from a folder beside the program. Only the program's outcome is
 * returned.
 */
#include "desktop/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kestrelon {

QString TranslationsFolder() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral(KESTRELON_TRANSLATIONS_FROM_PROGRAM));
}

namespace {

bool Install(QCoreApplication& app, const QString& name, const QString& folder) {
  // Parented to app, so an installed translator lives as long as the application; one that fails
  // to load or install is deleted at once.
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), name, QStringLiteral("_"), folder) &&
      QCoreApplication::installTranslator(translator))
    return true;
  delete translator;
  return false;
}

}  // namespace

bool InstallTranslations(QCoreApplication& app, const QString& folder) {
  Install(app, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  return Install(app, QStringLiteral("kestrelon"), folder);
}

}  // namespace kestrelon
