#pragma once

#include <QUrl>

namespace kestrelon {

// The product's web site; every online page lives under it.
inline constexpr char kWebSiteBase[] = "https://www.kestrelon.example";

// True for the "Kestrelon Online" commands of the tray menu.
bool IsOnlineCommand(int commandId);

// The page a "Kestrelon Online" command opens; empty for any other command.
QUrl OnlinePageUrl(int commandId);

// Opens the command's page in the browser. Whether it opened is not looked
// at: a failure shows nothing.
void OpenOnlinePage(int commandId);

}  // namespace kestrelon
