#pragma once

#include <vector>

#include "engine/FrameServices.h"

namespace kestrelon {

// Starts what a file alert or its Test names. An executable file runs
// directly, its parameters split the way a shell splits words but with no
// shell, in the start-in folder; any other file opens with its associated
// program. False when nothing could be started.
class FileLauncher {
 public:
  static bool Start(const FileRequest& request);

  // --- test hook: while recording, nothing starts; requests are kept and
  // answered with the given result. Documents open through UrlOpener, whose
  // own hook keeps tests from opening real programs.
  static void SetRecording(bool on, bool result = true);
  static std::vector<FileRequest> TakeRequests();
};

}  // namespace kestrelon
