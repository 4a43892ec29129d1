#include "GameAudio.h"

#include <cmath>

#include "KSound.h"
#include "World.h"

static const char *const kFiles[] = {"engine.wav", "harvest.wav", "throw.wav", "explosion.wav",
                                     "rumble.wav", "gulp.wav",    "ship.wav"};

void GameAudio::applyMute(const World &world) { KSound::setMasterVolume(world.muted ? 0.0f : 1.0f); }

void GameAudio::play(int which, float volume) {
  KSound *sound = m_sounds[which];
  if (!sound) return;
  sound->setVolume(volume);
  sound->play();
}

void GameAudio::loop(int which, float volume) {
  KSound *sound = m_sounds[which];
  if (!sound) return;
  if (volume < 0.01f) {
    sound->stop();
    return;
  }
  sound->setVolume(volume);
  if (!sound->isPlaying()) sound->playLoop();
}

void GameAudio::start(const World &world) {
  static_assert(sizeof(kFiles) / sizeof(*kFiles) == SOUND_COUNT, "one file for every sound");
  for (int i = 0; i < SOUND_COUNT; i++) {
    m_sounds[i] = new KSound;
    // Without an audio device the first sound tells: the others are not tried.
    if (!m_sounds[i]->loadSample(world.assets.path(kFiles[i]).c_str()) && !KSound::isAudioAvailable()) break;
  }
  applyMute(world);
}

void GameAudio::stop() {
  for (KSound *&sound : m_sounds) {
    delete sound;
    sound = nullptr;
  }
}

void GameAudio::playCues(World &world) {
  applyMute(world);
  uint32_t cues = world.cues;
  world.cues = 0;
  if (cues & (CUE_HARVEST | CUE_PICKUP)) play(HARVEST, 0.8f);
  if (cues & CUE_THROW) {
    play(THROW, 0.7f);
    m_explosionIn = 20;  // the grenade's flight
  }
  if (cues & CUE_SHIP) play(SHIP);
  if (cues & CUE_EATEN) play(GULP);
}

void GameAudio::update(World &world) {
  playCues(world);
  if (m_explosionIn > 0 && --m_explosionIn == 0) play(EXPLOSION);
  // The engine runs all the time; off hard ground it is louder (that is what
  // the worms hear).
  loop(ENGINE, world.playerQuiet ? 0.25f : 0.6f);
  // The rumble grows as the nearest worm comes within 400 pixels.
  float nearest = 1e30f;
  for (const pMoveable &w : world.worms)
    nearest = std::fmin(nearest, vecLength(w.x - world.player.x, w.y - world.player.y));
  float rumble = nearest < 400 ? (400 - nearest) / 300.0f : 0.0f;
  loop(RUMBLE, rumble > 1 ? 1.0f : rumble);
}

void GameAudio::quiet(const World &world) {
  applyMute(world);
  m_explosionIn = 0;
  for (int which : {ENGINE, RUMBLE})
    if (m_sounds[which]) m_sounds[which]->stop();
}
