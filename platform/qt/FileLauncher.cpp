// Placeholder until the alert actions land: nothing is started.
#include "platform/qt/FileLauncher.h"

namespace kestrelon {

bool FileLauncher::Start(const FileRequest&) { return false; }
void FileLauncher::SetRecording(bool, bool) {}
std::vector<FileRequest> FileLauncher::TakeRequests() { return {}; }

}  // namespace kestrelon
