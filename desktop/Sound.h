#pragma once

#include <QString>
#include <vector>

namespace kestrelon {

// Every sound of the program. Without an audio device nothing is heard and
// nothing is reported, as a failed PlaySound was.
class Sound {
 public:
  // The desktop's "dialog-error" event sound, else the plain beep.
  static void PlayErrorBeep();
  // A WAV file once or looping; a new sound replaces the playing one.
  static void PlayWav(const QString& path, bool loop);
  static void StopAll();

  // --- test hook: while recording, nothing is played; requests are kept.
  struct Request {
    enum Kind { ErrorBeep, Wav, Stop } kind;
    QString path;
    bool loop = false;
  };
  static void SetRecording(bool on);
  static std::vector<Request> TakeRequests();
};

}  // namespace kestrelon
