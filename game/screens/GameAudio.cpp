#include "GameAudio.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KMusic.h"
#include "KSound.h"
#include "Rumble.h"
#include "World.h"

static const char *const kFiles[] = {"engine.wav", "harvest.wav", "throw.wav", "explosion.wav",
                                     "rumble.wav", "gulp.wav",    "ship.wav"};
static const char *const kMusicFiles[] = {"music_front.ogg", "music_play.ogg"};

// The music sits this far under the effects at the same volume setting, and
// is turned down to kDuck of that for a moment under each effect.
static const float kMusicLevel = 0.5f, kDuck = 0.45f, kDuckRecovery = 0.02f;

static float effectsGain(const World &world) {
  return static_cast<float>(std::min(std::max(world.effectsVolume, 0), static_cast<int32_t>(MAX_VOLUME))) / MAX_VOLUME;
}

void GameAudio::applyMute(const World &world) { KSound::setMasterVolume(world.muted ? 0.0f : 1.0f); }

void GameAudio::play(const World &world, int which, float volume) {
  KSound *sound = m_sounds[which];
  if (!sound) return;
  sound->setVolume(volume * effectsGain(world));
  sound->play();
  m_duck = kDuck;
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

void GameAudio::music(const World &world, int which) {
  m_duck = std::min(1.0f, m_duck + kDuckRecovery);
  float volume = static_cast<float>(std::min(std::max(world.musicVolume, 0), static_cast<int32_t>(MAX_VOLUME))) /
                 MAX_VOLUME * kMusicLevel * m_duck;
  int other = which == MUSIC_FRONT ? MUSIC_PLAY : MUSIC_FRONT;
  if (m_music[other]) m_music[other]->stop();
  KMusic *piece = m_music[which];
  if (!piece) return;
  piece->setVolume(volume);
  if (volume < 0.01f)
    piece->stop();
  else if (!piece->isPlaying())
    piece->playLoop(800);
}

void GameAudio::start(const World &world) {
  static_assert(sizeof(kFiles) / sizeof(*kFiles) == SOUND_COUNT, "one file for every sound");
  static_assert(sizeof(kMusicFiles) / sizeof(*kMusicFiles) == MUSIC_COUNT, "one file for every piece");
  // Without an audio device two sounds in a row fail and the rest are not
  // tried; a sound that fails while others load is a damaged or missing file.
  std::vector<const char *> failed;
  int failedInARow = 0;
  for (int i = 0; i < SOUND_COUNT; i++) {
    m_sounds[i] = new KSound;
    if (m_sounds[i]->loadSample(world.assets.path(kFiles[i]).c_str())) {
      failedInARow = 0;
      continue;
    }
    failed.push_back(kFiles[i]);
    if (!KSound::isAudioAvailable() && ++failedInARow >= 2) break;
  }
  // The music is decoded as it plays: a minute of it costs its file, not
  // the ten megabytes of its samples.
  for (int i = 0; i < MUSIC_COUNT && KSound::isAudioAvailable(); i++) {
    m_music[i] = new KMusic;
    if (!m_music[i]->loadMusic(world.assets.path(kMusicFiles[i]).c_str())) failed.push_back(kMusicFiles[i]);
  }
  if (KSound::isAudioAvailable())
    for (const char *file : failed) world.assets.reportLoadFault("sound", file);
  applyMute(world);
}

void GameAudio::stop() {
  for (KMusic *&music : m_music) {
    delete music;
    music = nullptr;
  }
  for (KSound *&sound : m_sounds) {
    delete sound;
    sound = nullptr;
  }
}

void GameAudio::frontScreen(World &world) {
  applyMute(world);
  music(world, MUSIC_FRONT);
}

void GameAudio::playCues(World &world) {
  applyMute(world);
  uint32_t cues = world.cues;
  world.cues = 0;
  if (cues & (CUE_HARVEST | CUE_PICKUP)) play(world, HARVEST, 0.8f);
  if (cues & CUE_THROW) {
    play(world, THROW, 0.7f);
    m_explosionIn = 20;  // the grenade's flight
  }
  if (cues & CUE_SHIP) play(world, SHIP);
  if (cues & CUE_EATEN) play(world, GULP);
}

void GameAudio::update(World &world) {
  playCues(world);
  if (m_explosionIn > 0 && --m_explosionIn == 0) play(world, EXPLOSION);
  music(world, MUSIC_PLAY);
  float effects = effectsGain(world);
  // The engine runs all the time; off hard ground it is louder (that is what
  // the worms hear).
  loop(ENGINE, (world.playerQuiet ? 0.2f : 0.45f) * effects);
  // The rumble grows as worms close in and comes from their side; it
  // follows them over a few frames, so neither its volume nor its side
  // jumps when another worm becomes the nearest.
  RumbleCue cue = rumbleFor(world);
  m_rumbleVolume += (cue.volume - m_rumbleVolume) * 0.25f;
  m_rumblePan += (cue.pan - m_rumblePan) * 0.2f;
  if (m_sounds[RUMBLE]) m_sounds[RUMBLE]->setPan(m_rumblePan);
  loop(RUMBLE, m_rumbleVolume * effects);
}

void GameAudio::quiet(const World &world) {
  applyMute(world);
  m_explosionIn = 0;
  m_rumbleVolume = 0;
  for (int which : {ENGINE, RUMBLE})
    if (m_sounds[which]) m_sounds[which]->stop();
}
