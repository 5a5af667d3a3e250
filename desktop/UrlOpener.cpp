/*
 * Opens addresses through the desktop's default handler unless recording is on in the shared
 * process-wide state; while it is on, Open only keeps each address and answers with the stored
 * result.
 */
#include "desktop/UrlOpener.h"

#include <QDesktopServices>

namespace kestrelon {
namespace {

// Only the user-interface thread opens addresses, so no lock is needed.
struct Recording {
  bool on = false;
  bool result = true;
  std::vector<QUrl> opened;
};

Recording& State() {
  static Recording state;
  return state;
}

}  // namespace

bool UrlOpener::Open(const QUrl& url) {
  Recording& state = State();
  if (state.on) {
    state.opened.push_back(url);
    return state.result;
  }
  return QDesktopServices::openUrl(url);
}

void UrlOpener::SetRecording(bool on, bool result) {
  Recording& state = State();
  state.on = on;
  state.result = result;
  // Switching either way empties the list, so addresses kept before do not turn up in the next
  // recording.
  state.opened.clear();
}

std::vector<QUrl> UrlOpener::TakeOpened() {
  std::vector<QUrl> opened;
  opened.swap(State().opened);
  return opened;
}

}  // namespace kestrelon
