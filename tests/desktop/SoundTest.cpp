#include "desktop/Sound.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSoundEffect>

namespace kestrelon {
namespace {

QList<QSoundEffect*> Sounds() { return qApp->findChildren<QSoundEffect*>(); }

// Without an audio device the sounds stay silent; what is asked of them is
// still what the user chose.
TEST(SoundTest, ANewSoundReplacesThePlayingOneAndStopEndsIt) {
  Sound::PlayWav("/sounds/alarm.wav", true);
  ASSERT_EQ(Sounds().size(), 1);
  EXPECT_EQ(Sounds()[0]->loopCount(), QSoundEffect::Infinite);
  EXPECT_EQ(Sounds()[0]->source(), QUrl::fromLocalFile("/sounds/alarm.wav"));

  Sound::PlayWav("/sounds/once.wav", false);
  ASSERT_EQ(Sounds().size(), 1);
  EXPECT_EQ(Sounds()[0]->loopCount(), 1);
  EXPECT_EQ(Sounds()[0]->source(), QUrl::fromLocalFile("/sounds/once.wav"));

  Sound::StopAll();
  EXPECT_TRUE(Sounds().isEmpty());
}

}  // namespace
}  // namespace kestrelon
