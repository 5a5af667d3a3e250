/*
 * Starts a file request in three stages: the test recording if on, then ProgramStarter, then
 * opening the file as a document by its local URL. The recording state is shared and guarded by
 * its mutex.
 */
#include "desktop/FileLauncher.h"

#include <QFileInfo>
#include <QUrl>
#include <mutex>

#include "desktop/ProgramStarter.h"
#include "desktop/UrlOpener.h"

namespace kestrelon {
namespace {

struct Recording {
  std::mutex mutex;
  bool on = false;
  bool result = true;
  std::vector<FileRequest> requests;
};

Recording& TheRecording() {
  static Recording recording;
  return recording;
}

bool Recorded(const FileRequest& request, bool* result) {
  Recording& r = TheRecording();
  std::lock_guard lock(r.mutex);
  if (!r.on) return false;
  r.requests.push_back(request);
  *result = r.result;
  return true;
}

}  // namespace

bool FileLauncher::Start(const FileRequest& request) {
  bool recorded = false;
  // While recording, the request is only logged and answered with the configured result.
  if (Recorded(request, &recorded)) return recorded;
  // Only when ProgramStarter gives no answer is the file treated as a document.
  if (const std::optional<bool> started = ProgramStarter::Start(request)) return *started;
  const QFileInfo document(QString::fromStdString(request.file));
  // A missing file yields false without asking UrlOpener.
  return document.exists() && UrlOpener::Open(QUrl::fromLocalFile(document.absoluteFilePath()));
}

void FileLauncher::SetRecording(bool on, bool result) {
  std::lock_guard lock(TheRecording().mutex);
  TheRecording().on = on;
  TheRecording().result = result;
  // Switching recording on or off drops requests kept before.
  TheRecording().requests.clear();
}

std::vector<FileRequest> FileLauncher::TakeRequests() {
  std::lock_guard lock(TheRecording().mutex);
  return std::exchange(TheRecording().requests, {});
}

}  // namespace kestrelon
