#include "app/CMonitorApp.h"
#include "platform/TimeText.h"

int main(int argc, char** argv) {
  kestrelon::UseUserTimeLocale();
  kestrelon::CMonitorApp app(argc, argv);
  if (!app.InitInstance()) return 0;
  return app.exec();
}
