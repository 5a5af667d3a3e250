#pragma once

#include "shell/Commands.h"

namespace kestrelon::test {

// Each online command and the address it must open.
struct OnlinePage {
  int command;
  const char* address;
};
inline constexpr OnlinePage kOnlinePages[] = {
    {ID_ONLINE_WHATS_NEW, "https://www.kestrelon.example/whatsnew.html"},
    {ID_ONLINE_FAQ, "https://www.kestrelon.example/faqs.html"},
    {ID_ONLINE_CONTACT_US, "https://www.kestrelon.example/contactus.html"},
    {ID_ONLINE_SUPPORT, "https://www.kestrelon.example/support.html"},
    {ID_ONLINE_HOME_PAGE, "https://www.kestrelon.example"},
};

}  // namespace kestrelon::test
