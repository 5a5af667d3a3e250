#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrelon {

// Private notifications to the Details window, with their historic numbers.
inline constexpr int WM_USER = 0x0400;
inline constexpr int WM_TRAY_NOTIFY = WM_USER + 1;
inline constexpr int WM_PROGRAM_STATUS = WM_USER + 2;
inline constexpr int WM_HOST_STATUS = WM_USER + 3;  // wParam position, lParam HostStatus
inline constexpr int WM_SOUND_PLAYING = WM_USER + 4;
// The host table was read again from the store: the list shows it afresh.
inline constexpr int WM_HOSTS_RELOADED = WM_USER + 5;
// A pause of alerts began, ended or ran out: the rows show it.
inline constexpr int WM_PAUSES_CHANGED = WM_USER + 6;

// Icons of the program state (tray and Details window).
inline constexpr int IDI_MONITOR_RUNNING = 126;
inline constexpr int IDI_MONITOR_STOPPED = 127;
inline constexpr int IDI_HOST_FAILED = 128;
// This machine's own network is down: host failures say nothing of the hosts.
inline constexpr int IDI_OWN_LINK_DOWN = 129;

// Message box styles, with the values the stored settings and callers use.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  std::string text;
  std::string caption;  // empty: the application name, "Kestrelon"
  unsigned style = MB_OK | MB_ICONERROR;
  // A timed box closes itself after timeoutMs (0 = never) by pressing
  // defaultButton, and shows countdownFormat ("%d" = seconds left) below text.
  unsigned timeoutMs = 0;
  int defaultButton = IDOK;
  std::string countdownFormat;
};

// What a file alert starts: an executable runs with its parameters split as
// a shell would split them (no shell runs), any other file opens with its
// associated program. mode: 0 normal window, 1 minimized, 2 maximized.
struct FileRequest {
  std::string file;
  std::string parameters;
  std::string startIn;
  int mode = 0;
  // Added to the started program's environment: what happened, for a program
  // that passes it on (KESTRELON_HOST, ...). A document gets none.
  std::vector<std::pair<std::string, std::string>> environment{};
};

// A desktop notification about the host at position; its actions ("Details",
// "Pause 1 hour") act on that host while it still has that name. A host has
// one notification at most: the next one about it takes its place.
struct NotificationRequest {
  int position = -1;
  std::string hostName;
  std::string summary;
  std::string body;
  bool critical = true;
};

struct MessageBoxResult {
  int button = IDOK;
  bool stoppedByUser = true;
};

// What the engine needs of the program around it. Every call may come from
// any thread and never waits for the user-interface thread.
class FrameServices {
 public:
  virtual ~FrameServices() = default;
  // Reaches the open Details window later, on its thread; dropped while none is open.
  virtual void PostToDetails(int message, int wParam, int lParam) = 0;
  virtual void SetTrayIcon(int iconId) = 0;
  // The desktop's error sound (the stop-sign beep).
  virtual void MessageBeep() = 0;
  // Shows a non-modal box on the user-interface thread; done runs on an
  // unspecified thread once it closes.
  virtual void ShowMessageBox(MessageBoxRequest request,
                              std::function<void(MessageBoxResult)> done) = 0;
  // A WAV file once or looping (replacing what plays); failures are silent.
  virtual void PlayWav(const std::string& path, bool loop) = 0;
  // done(false) when it could not be started; runs on an unspecified thread.
  virtual void StartFile(FileRequest request, std::function<void(bool started)> done) = 0;
  // In the desktop's notification area, or the tray's balloon without one.
  virtual void ShowNotification(NotificationRequest request) = 0;
  // Takes the host's notification off the desktop, if it is still there.
  virtual void WithdrawNotification(int position, std::string hostName) = 0;
};

}  // namespace kestrelon
