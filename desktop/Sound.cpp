#include "desktop/Sound.h"

#include <QApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <mutex>

#ifdef KESTRELON_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace kestrelon {
namespace {

struct Recorder {
  std::mutex mutex;
  bool on = false;
  std::vector<Sound::Request> requests;
};

Recorder& TheRecorder() {
  static Recorder r;
  return r;
}

bool Recorded(Sound::Request request) {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  if (!r.on) return false;
  r.requests.push_back(std::move(request));
  return true;
}

// The one WAV sound that may play; only the user-interface thread touches
// it. The application owns it, so it never outlives the audio back end.
QPointer<QSoundEffect>& CurrentWav() {
  static QPointer<QSoundEffect> effect;
  return effect;
}

void StopCurrentWav() {
  if (QSoundEffect* effect = CurrentWav()) {
    effect->stop();
    delete effect;
  }
}

#ifdef KESTRELON_HAVE_CANBERRA
// The desktop's own event sound; false when no sound system could play it.
bool PlayDesktopErrorSound() {
  static ca_context* context = [] {
    ca_context* c = nullptr;
    return ca_context_create(&c) == CA_SUCCESS ? c : nullptr;
  }();
  return context && ca_context_play(context, 0, CA_PROP_EVENT_ID, "dialog-error",
                                    CA_PROP_EVENT_DESCRIPTION, "Kestrelon alert",
                                    nullptr) == CA_SUCCESS;
}
#else
bool PlayDesktopErrorSound() { return false; }
#endif

}  // namespace

void Sound::PlayErrorBeep() {
  if (Recorded({Request::ErrorBeep, {}, false})) return;
  if (!PlayDesktopErrorSound()) QApplication::beep();
}

// A file that cannot be loaded or no audio device leaves the effect silent
// in its error state, which is all a failed sound ever does here.
void Sound::PlayWav(const QString& path, bool loop) {
  if (Recorded({Request::Wav, path, loop})) return;
  StopCurrentWav();
  auto* effect = new QSoundEffect(qApp);
  effect->setSource(QUrl::fromLocalFile(path));
  effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
  effect->play();
  CurrentWav() = effect;
}

void Sound::StopAll() {
  if (Recorded({Request::Stop, {}, false})) return;
  StopCurrentWav();
}

void Sound::SetRecording(bool on) {
  std::lock_guard lock(TheRecorder().mutex);
  TheRecorder().on = on;
  TheRecorder().requests.clear();
}

std::vector<Sound::Request> Sound::TakeRequests() {
  std::lock_guard lock(TheRecorder().mutex);
  return std::exchange(TheRecorder().requests, {});
}

}  // namespace kestrelon
