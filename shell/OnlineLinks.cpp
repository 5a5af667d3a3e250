/*
 * Maps the Kestrelon Online commands to pages under the web site base and opens them in the
 * browser; any other command gives an empty address and opens nothing.
 */
#include "shell/OnlineLinks.h"

#include "desktop/UrlOpener.h"
#include "shell/Commands.h"

namespace kestrelon {
namespace {

struct OnlinePage {
  int command;
  const char* page;  // empty: the home page, the base address itself
};

constexpr OnlinePage kOnlinePages[] = {
    {ID_ONLINE_WHATS_NEW, "whatsnew.html"},
    {ID_ONLINE_FAQ, "faqs.html"},
    {ID_ONLINE_CONTACT_US, "contactus.html"},
    {ID_ONLINE_SUPPORT, "support.html"},
    {ID_ONLINE_HOME_PAGE, ""},
};

const OnlinePage* Find(int commandId) {
  for (const OnlinePage& p : kOnlinePages)
    if (p.command == commandId) return &p;
  return nullptr;
}

}  // namespace

bool IsOnlineCommand(int commandId) { return Find(commandId) != nullptr; }

QUrl OnlinePageUrl(int commandId) {
  const OnlinePage* p = Find(commandId);
  if (!p) return {};
  QString address = QString::fromLatin1(kWebSiteBase);
  // A page name is joined with a slash, e.g. ID_ONLINE_FAQ gives the base followed by /faqs.html;
  // the home page's empty name leaves the base as it is.
  if (*p->page) address += QLatin1Char('/') + QLatin1String(p->page);
  return QUrl(address);
}

void OpenOnlinePage(int commandId) {
  const QUrl url = OnlinePageUrl(commandId);
  if (url.isValid()) UrlOpener::Open(url);
}

}  // namespace kestrelon
