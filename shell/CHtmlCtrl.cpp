/*
 * A text browser that routes every link it is asked to follow. App-scheme links become commands
 * for OnAppLink, relative, file and qrc links load in the view, and any other link goes to
 * UrlOpener. CreateInPlaceOfStatic swaps the control in for a placeholder found by its numeric
 * object name.
 */
#include "shell/CHtmlCtrl.h"

#include <QFile>
#include <QLayout>

#include "desktop/UrlOpener.h"

namespace kestrelon {
namespace {

constexpr QLatin1StringView kAppScheme("app");

bool IsOwnPage(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isRelative() || scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

}  // namespace

CHtmlCtrl::CHtmlCtrl(QWidget* parent) : QTextBrowser(parent) {}

bool CHtmlCtrl::CreateInPlaceOfStatic(int id, QWidget* dialog) {
  const QString name = QString::number(id);
  QWidget* placeholder = dialog ? dialog->findChild<QWidget*>(name) : nullptr;
  if (!placeholder || placeholder == this) return false;
  QWidget* holder = placeholder->parentWidget();
  setParent(holder);
  QLayout* layout = holder->layout();
  // When the holder's layout managed the placeholder, the control takes its slot; otherwise it
  // takes the placeholder's old geometry.
  QLayoutItem* replaced = layout ? layout->replaceWidget(placeholder, this) : nullptr;
  if (replaced)
    delete replaced;
  else
    setGeometry(placeholder->geometry());
  delete placeholder;
  setObjectName(name);
  show();
  return true;
}

bool CHtmlCtrl::LoadFromResource(const QString& name) {
  const QString path = QStringLiteral(":/") + name;
  if (!QFile::exists(path)) return false;
  setSource(QUrl(QStringLiteral("qrc") + path));
  return true;
}

QString CHtmlCtrl::AppCommand(const QUrl& url) {
  if (url.scheme().compare(kAppScheme, Qt::CaseInsensitive) != 0) return {};
  // Everything after the first colon, as written (QUrl lowercases only the scheme).
  const QString text = url.toString();
  // "app:ok" gives "ok". The null string returned above means the link is not an app link, and
  // doSetSource tells that apart from an empty command.
  return text.mid(text.indexOf(QLatin1Char(':')) + 1);
}

void CHtmlCtrl::OnAppLink(const QString&) {}

void CHtmlCtrl::doSetSource(const QUrl& name, QTextDocument::ResourceType type) {
  const QString command = AppCommand(name);
  if (!command.isNull()) {
    OnAppLink(command);
    return;
  }
  if (!IsOwnPage(name)) {
    UrlOpener::Open(name);
    return;
  }
  QTextBrowser::doSetSource(name, type);
}

}  // namespace kestrelon
