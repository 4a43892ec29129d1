/*
 * Pairs a loaded platform sound with the channel it was last started on. Loading releases the old
 * sound first, so a failed load leaves the object empty. Each start stores a new channel, which
 * stop, isPlaying, setVolume and setPan pass down with the sound. The volume is kept here and
 * outlasts a reload; the pan is not.
 */
#include "KSound.h"

#include <vector>

#include "core/FileRead.h"
#include "platform/Platform.h"

namespace platform = kengine::platform;

// A sound file is read whole before decoding; no sound effect comes near this.
static const size_t kMaxFileBytes = 64 << 20;

KSound::KSound() : m_sound(nullptr), m_channel(-1), m_volume(1.0f) {}

KSound::~KSound() { release(); }

void KSound::release() {
  platform::freeSound(m_sound);
  m_sound = nullptr;
  m_channel = -1;
}

bool KSound::loadSample(const char *path) {
  release();
  std::vector<unsigned char> bytes;
  kengine::core::ReadFailure failure = kengine::core::readWholeFile(path, kMaxFileBytes, &bytes);
  if (failure != kengine::core::ReadFailure::None) {
    kengine::core::logRefusedLoad("sound", path, kengine::core::readFailureText(failure));
    return false;
  }
  return decode(path, bytes.data(), bytes.size());
}

bool KSound::loadFromMemory(const void *data, int size) {
  release();
  // Checked while size is still signed: -1 cast to size_t would be a huge length.
  if (!data || size <= 0) return false;
  return decode("(memory)", data, static_cast<size_t>(size));
}

bool KSound::decode(const char *name, const void *data, size_t size) {
  platform::SoundFailure failure = platform::SOUND_LOADED;
  m_sound = platform::loadSound(data, size, &failure);
  if (!m_sound) kengine::core::logRefusedLoad("sound", name, platform::soundFailureText(failure));
  return m_sound != nullptr;
}

void KSound::start(bool loop) {
  if (!m_sound) return;
  // Must come before m_channel is overwritten: afterwards this object could no longer stop the old
  // playback.
  platform::stopSound(m_channel, m_sound);
  m_channel = platform::playSound(m_sound, loop, m_volume);
}

void KSound::play() { start(false); }

void KSound::playLoop() { start(true); }

void KSound::stop() {
  platform::stopSound(m_channel, m_sound);
  m_channel = -1;
}

// Nothing here resets m_channel when a sound ends by itself, so a number other than -1 does not
// prove that it plays.
bool KSound::isPlaying() const { return platform::isSoundPlaying(m_channel, m_sound); }

void KSound::setVolume(float volume) {
  m_volume = !(volume > 0) ? 0.0f : volume > 1 ? 1.0f : volume;
  platform::setSoundVolume(m_channel, m_sound, m_volume);
}

void KSound::setPan(float pan) { platform::setSoundPan(m_channel, m_sound, pan); }

float KSound::getPan() const { return platform::getSoundPan(m_sound); }

void KSound::setMasterVolume(float volume) { platform::setMasterVolume(volume); }

float KSound::getMasterVolume() { return platform::getMasterVolume(); }

bool KSound::isAudioAvailable() { return platform::isAudioOpen(); }
