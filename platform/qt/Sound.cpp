/*
 * Plays sound requests or records them. While recording is on, each request goes into a
 * process-wide, mutex-guarded list instead of being acted on, and TakeRequests hands that list
 * over and empties it.
 */
#include "platform/qt/Sound.h"

#include <QApplication>
#include <mutex>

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

}  // namespace

void Sound::PlayErrorBeep() {
  if (Recorded({Request::ErrorBeep, {}, false})) return;
  QApplication::beep();
}

void Sound::PlayWav(const QString& path, bool loop) {
  if (Recorded({Request::Wav, path, loop})) return;
}

void Sound::StopAll() {
  if (Recorded({Request::Stop, {}, false})) return;
}

// Turning recording on or off drops any requests not yet taken.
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
