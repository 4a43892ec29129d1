/// \file
/// KSound: one sound (WAV or OGG) loaded from a file, from a registered TAR
/// archive or from memory, played once or in a loop, with its own volume
/// under a process-wide master volume. Renderer-independent; plays through
/// SDL2_mixer.
#pragma once

#include <cstddef>

#include "KEngineExport.h"

/// The platform layer's loaded sound; opaque to programs.
struct KPlatformSound;

/// A sound effect or a piece of music.
///
/// All sounds are mixed together and a limiter over the mix keeps it below
/// full scale: loud sounds at once are turned down for a moment, never cut.
///
/// The first sound loaded opens the audio device. Without an audio device
/// every call is harmless and nothing is heard: loads then fail with false
/// and play does nothing. SDL's dummy audio driver (SDL_AUDIODRIVER=dummy)
/// is a device that plays into nothing: there loads succeed and sounds play
/// silently. A sound may be loaded before a window exists.
/// \code
/// KSound step;
/// if (!step.loadSample("sounds/step.wav")) warn("no sound");  // the game goes on silent
/// step.setVolume(0.5f);
/// step.play();          // from the start, also while it still plays
/// KSound::setMasterVolume(0.8f);
/// \endcode
class KENGINE_API KSound {
 public:
  /// An empty sound.
  KSound();
  /// Stops and frees the sound.
  ~KSound();
  /// A sound owns its samples: it is never copied.
  KSound(const KSound &) = delete;
  /// Not assignable, for the same reason.
  KSound &operator=(const KSound &) = delete;

  /// Frees the old sound and reads a WAV or OGG file through the file layer
  /// (registered archives first, then the disk).
  /// \return false when the file cannot be read whole (also a read that
  ///   fails midway), is empty or larger than 64 MiB, cannot be decoded,
  ///   memory runs out, or there is no audio device; the reason goes to the
  ///   engine's log (see KLogger).
  bool loadSample(const char *path);
  /// The same from `size` bytes in memory (copied as needed: the caller may
  /// free them afterwards).
  /// \return false for null or empty data, data that does not decode, or
  ///   no audio device.
  bool loadFromMemory(const void *data, int size);
  /// Stops and frees the sound; the object is empty afterwards.
  void release();
  /// True while a sound is loaded.
  bool isLoaded() const { return m_sound != nullptr; }

  /// Starts the sound from its beginning, once (restarting it when it plays).
  /// Does nothing when nothing is loaded.
  void play();
  /// Starts the sound from its beginning and repeats it until stop.
  void playLoop();
  /// Stops the sound; nothing happens when it is not playing.
  void stop();
  /// True while the sound plays.
  bool isPlaying() const;
  /// The sound's own volume, 0 (silent) to 1 (as recorded), clamped; applies
  /// at once, also while it plays, and to later plays. 1 by default.
  void setVolume(float volume);
  /// The sound's own volume, 0 to 1.
  float getVolume() const { return m_volume; }
  /// Where the loaded sound is heard: -1 all on the left, 0 both sides at
  /// its full volume, 1 all on the right; clamped (NaN is the middle).
  /// Applies at once, also while it plays, and to later plays; a sound
  /// loaded (again) is in the middle. Nothing happens when none is loaded.
  void setPan(float pan);
  /// Where the sound is heard, -1 to 1; 0 when none is loaded.
  float getPan() const;

  /// The volume every sound and the music (KMusic) are scaled by, 0 to 1
  /// (0 mutes); 1 by default.
  static void setMasterVolume(float volume);
  /// The master volume, 0 to 1.
  static float getMasterVolume();
  /// True while an audio device is open (the first sound loaded opens it).
  static bool isAudioAvailable();

 private:
  void start(bool loop);
  // Decodes the bytes into this sound; a refusal goes to the log under `name`.
  bool decode(const char *name, const void *data, size_t size);

  KPlatformSound *m_sound;
  int m_channel;  // the mixer channel it plays on, -1 when none
  float m_volume;
};
