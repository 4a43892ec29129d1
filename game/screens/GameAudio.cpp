#include "GameAudio.h"

#include <cmath>

#include "Events.h"
#include "KSound.h"
#include "World.h"

namespace {

enum { ENGINE, HARVEST, THROW, EXPLOSION, RUMBLE, GULP, SHIP, SOUND_COUNT };
const char *const kFiles[SOUND_COUNT] = {"engine.wav", "harvest.wav", "throw.wav", "explosion.wav",
                                         "rumble.wav", "gulp.wav",    "ship.wav"};
KSound *s_sounds[SOUND_COUNT] = {};
// Frames until the explosion of the grenade thrown last is heard (0: none due).
int s_explosionIn = 0;

void applyMute() { KSound::setMasterVolume(gameMuted ? 0.0f : 1.0f); }

void play(int which, float volume = 1.0f) {
  KSound *sound = s_sounds[which];
  if (!sound) return;
  sound->setVolume(volume);
  sound->play();
}

// A looping sound at a volume; below 0.01 it stops.
void loop(int which, float volume) {
  KSound *sound = s_sounds[which];
  if (!sound) return;
  if (volume < 0.01f) {
    sound->stop();
    return;
  }
  sound->setVolume(volume);
  if (!sound->isPlaying()) sound->playLoop();
}

}  // namespace

void startGameAudio() {
  for (int i = 0; i < SOUND_COUNT; i++) {
    s_sounds[i] = new KSound;
    // Without an audio device the first sound tells: the others are not tried.
    if (!s_sounds[i]->loadSample(gameDataPath(kFiles[i]).c_str()) && !KSound::isAudioAvailable()) break;
  }
  applyMute();
}

void stopGameAudio() {
  for (KSound *&sound : s_sounds) {
    delete sound;
    sound = nullptr;
  }
}

void playGameCues() {
  applyMute();
  uint32_t cues = gameCues;
  gameCues = 0;
  if (cues & (CUE_HARVEST | CUE_PICKUP)) play(HARVEST, 0.8f);
  if (cues & CUE_THROW) {
    play(THROW, 0.7f);
    s_explosionIn = 20;  // the grenade's flight
  }
  if (cues & CUE_SHIP) play(SHIP);
  if (cues & CUE_EATEN) play(GULP);
}

void updateGameAudio() {
  playGameCues();
  if (s_explosionIn > 0 && --s_explosionIn == 0) play(EXPLOSION);
  // The engine runs all the time; off hard ground it is louder (that is what
  // the worms hear).
  loop(ENGINE, playerQuiet ? 0.25f : 0.6f);
  // The rumble grows as the nearest worm comes within 400 pixels.
  float nearest = 1e30f;
  for (const pMoveable &w : worms) nearest = std::fmin(nearest, vecLength(w.x - player.x, w.y - player.y));
  float rumble = nearest < 400 ? (400 - nearest) / 300.0f : 0.0f;
  loop(RUMBLE, rumble > 1 ? 1.0f : rumble);
}

void quietGameAudio() {
  applyMute();
  s_explosionIn = 0;
  for (int which : {ENGINE, RUMBLE})
    if (s_sounds[which]) s_sounds[which]->stop();
}
