#pragma once

#include <QUrl>
#include <vector>

namespace kestrelon {

// Every web page and mail address the program opens goes through here, so
// that tests can answer instead of a real browser starting.
class UrlOpener {
 public:
  // Hands the address to the desktop's default handler; false when the
  // desktop could not open it.
  static bool Open(const QUrl& url);

  // --- test hook: while recording, nothing opens; addresses are kept and
  // answered with the given result.
  static void SetRecording(bool on, bool result = true);
  static std::vector<QUrl> TakeOpened();
};

// Installs the recording hook for the life of the object.
class ScopedUrlRecording {
 public:
  explicit ScopedUrlRecording(bool result = true) { UrlOpener::SetRecording(true, result); }
  ~ScopedUrlRecording() { UrlOpener::SetRecording(false); }
  ScopedUrlRecording(const ScopedUrlRecording&) = delete;
  ScopedUrlRecording& operator=(const ScopedUrlRecording&) = delete;
};

}  // namespace kestrelon
