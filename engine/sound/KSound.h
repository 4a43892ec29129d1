// KSound: one sound (WAV or OGG) loaded from a file, from a registered TAR
// archive or from memory, played once or in a loop, stopped, with its own
// volume under a process-wide master volume. Renderer-independent; plays
// through the platform layer (SDL2_mixer). Without an audio device (or with
// SDL's dummy audio driver) every call is harmless and nothing is heard:
// loads then fail with false and play does nothing.
#pragma once

#include "KEngineExport.h"

struct KPlatformSound;

class KENGINE_API KSound {
 public:
  KSound();
  ~KSound();
  KSound(const KSound &) = delete;
  KSound &operator=(const KSound &) = delete;

  // Reads a WAV or OGG file through the file layer (archives first, then the
  // disk); false when it cannot be read or decoded, or there is no audio device.
  bool loadSample(const char *path);
  // The same from bytes in memory (copied as needed).
  bool loadFromMemory(const void *data, int size);
  // Frees the sound (stopping it).
  void release();
  bool isLoaded() const { return m_sound != nullptr; }

  // Starts the sound from its beginning; playLoop repeats it until stop.
  void play();
  void playLoop();
  void stop();
  bool isPlaying() const;
  // 0 (silent) to 1 (as recorded); applies at once, also while playing.
  void setVolume(float volume);
  float getVolume() const { return m_volume; }

  // The volume every sound is scaled by, 0 to 1 (0 mutes).
  static void setMasterVolume(float volume);
  static float getMasterVolume();
  // True while an audio device is open (the first sound loaded opens it).
  static bool isAudioAvailable();

 private:
  void start(bool loop);

  KPlatformSound *m_sound;
  int m_channel;  // the mixer channel it plays on, -1 when none
  float m_volume;
};
