#pragma once

namespace kestrelon {

// Commands of the tray menu, with their historic numbers.
inline constexpr int IDR_TRAY_MENU = 123;
inline constexpr int ID_HELP_TOPICS = 32772;
inline constexpr int ID_ONLINE_WHATS_NEW = 32773;
inline constexpr int ID_ONLINE_FAQ = 32774;
inline constexpr int ID_ONLINE_CONTACT_US = 32775;
inline constexpr int ID_ONLINE_SUPPORT = 32776;
inline constexpr int ID_ONLINE_HOME_PAGE = 32777;
inline constexpr int ID_START_STOP = 32778;
inline constexpr int ID_DETAILS = 32779;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;

}  // namespace kestrelon
