/*
 * Holds one platform music handle together with its own volume. Both loaders release the old piece
 * before anything can fail, then pass the bytes to decode, so a failed load leaves the object
 * empty. The volume stays in the object across loads and goes along with each start.
 */
#include "KMusic.h"

#include <vector>

#include "core/FileRead.h"
#include "platform/Platform.h"

namespace platform = kengine::platform;

// Music files are read whole and decoded as they play; an hour of OGG is
// far below this.
static const size_t kMaxFileBytes = 64 << 20;

KMusic::KMusic() : m_music(nullptr), m_volume(1.0f) {}

KMusic::~KMusic() { release(); }

void KMusic::release() {
  platform::freeMusic(m_music);
  m_music = nullptr;
}

bool KMusic::loadMusic(const char *path) {
  release();
  std::vector<unsigned char> bytes;
  kengine::core::ReadFailure failure = kengine::core::readWholeFile(path, kMaxFileBytes, &bytes);
  if (failure != kengine::core::ReadFailure::None) {
    kengine::core::logRefusedLoad("music", path, kengine::core::readFailureText(failure));
    return false;
  }
  // The vector dies when this returns, while the piece is decoded later as it plays, so the
  // platform layer cannot rely on this pointer.
  return decode(path, bytes.data(), bytes.size());
}

bool KMusic::loadFromMemory(const void *data, int size) {
  release();
  if (!data || size <= 0) return false;
  return decode("(memory)", data, static_cast<size_t>(size));
}

bool KMusic::decode(const char *name, const void *data, size_t size) {
  platform::SoundFailure failure = platform::SOUND_LOADED;
  m_music = platform::loadMusic(data, size, &failure);
  if (!m_music) kengine::core::logRefusedLoad("music", name, platform::soundFailureText(failure));
  return m_music != nullptr;
}

void KMusic::start(bool loop, int fadeInMs) {
  if (m_music) platform::playMusic(m_music, loop, m_volume, fadeInMs);
}

void KMusic::play(int fadeInMs) { start(false, fadeInMs); }

void KMusic::playLoop(int fadeInMs) { start(true, fadeInMs); }

void KMusic::stop(int fadeOutMs) { platform::stopMusic(m_music, fadeOutMs); }

bool KMusic::isPlaying() const { return platform::isMusicPlaying(m_music); }

void KMusic::setVolume(float volume) {
  // The negated test also sends NaN to 0; 1.5 becomes 1 and -0.2 becomes 0.
  m_volume = !(volume > 0) ? 0.0f : volume > 1 ? 1.0f : volume;
  platform::setMusicVolume(m_music, m_volume);
}
