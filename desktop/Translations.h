#pragma once

#include <QString>

class QCoreApplication;

namespace kestrelon {

// The folder the program's .qm files are in: beside the program as
// installed, which is also where the build tree puts them.
QString TranslationsFolder();

// Loads Kestrelon's translation for the user's locale from folder, and Qt's
// own (its buttons and standard dialogs) from where Qt keeps them. A locale
// without a translation leaves the English texts; true when Kestrelon's was
// found.
bool InstallTranslations(QCoreApplication& app, const QString& folder = TranslationsFolder());

}  // namespace kestrelon
