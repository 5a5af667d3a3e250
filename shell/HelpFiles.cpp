/*
 * Finds help pages in an ordered folder list that defaults to the compiled-in :/help, turning the
 * first hit into a qrc: or file: address.
 */
#include "shell/HelpFiles.h"

#include <QDir>
#include <QFileInfo>

namespace kestrelon {
namespace {

QStringList& Folders() {
  static QStringList folders{QStringLiteral(":/help")};
  return folders;
}

QUrl PageUrl(const QString& folder, const QString& page) {
  const QString path = QDir(folder).filePath(page);
  if (path.startsWith(QLatin1Char(':'))) return QUrl(QStringLiteral("qrc") + path);
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QStringList HelpFiles::SearchPath() { return Folders(); }

void HelpFiles::SetSearchPath(QStringList folders) { Folders() = std::move(folders); }

QUrl HelpFiles::Locate(const QString& topic) {
  // With no '#', hash is -1 and left() keeps the whole topic; "Kestrelon.htm#setup" gives page
  // Kestrelon.htm and fragment setup, while "#setup" alone gives an empty address.
  const qsizetype hash = topic.indexOf(QLatin1Char('#'));
  const QString page = topic.left(hash);
  if (page.isEmpty()) return {};
  for (const QString& folder : Folders()) {
    if (!QFileInfo(QDir(folder).filePath(page)).isFile()) continue;
    QUrl url = PageUrl(folder, page);
    if (hash >= 0) url.setFragment(topic.mid(hash + 1));
    return url;
  }
  return {};
}

}  // namespace kestrelon
