/// \file
/// KMusic: a piece of music (OGG, or WAV) loaded from a file, from a
/// registered TAR archive or from memory, and decoded while it plays rather
/// than held whole, so that minutes of music cost their file's size, not
/// their samples'. Renderer-independent; plays through SDL2_mixer, beside
/// the sounds of KSound and under the same master volume and limiter.
#pragma once

#include <cstddef>

#include "KEngineExport.h"

/// The platform layer's loaded music; opaque to programs.
struct KPlatformMusic;

/// One piece of music. One piece plays at a time: starting one stops the
/// piece that played before.
///
/// Like KSound, the first piece loaded opens the audio device if no sound
/// did; without an audio device loads fail with false and every other call
/// does nothing.
/// \code
/// KMusic theme;
/// if (theme.loadMusic("music/theme.ogg")) {
///   theme.setVolume(0.4f);     // under the sound effects
///   theme.playLoop(500);       // fades in over half a second, repeats until stopped
/// }
/// \endcode
class KENGINE_API KMusic {
 public:
  /// No music.
  KMusic();
  /// Stops and frees the music.
  ~KMusic();
  /// A piece owns its bytes: it is never copied.
  KMusic(const KMusic &) = delete;
  /// Not assignable, for the same reason.
  KMusic &operator=(const KMusic &) = delete;

  /// Frees the old piece and reads an OGG or WAV file through the file layer
  /// (registered archives first, then the disk).
  /// \return false when the file cannot be read whole, is empty or larger
  ///   than 64 MiB, is not music the mixer can decode, memory runs out, or
  ///   there is no audio device; the reason goes to the engine's log (see
  ///   KLogger).
  bool loadMusic(const char *path);
  /// The same from `size` bytes in memory (copied: the caller may free them
  /// afterwards).
  /// \return false for null or empty data, data that does not decode, or no
  ///   audio device.
  bool loadFromMemory(const void *data, int size);
  /// Stops and frees the piece; the object is empty afterwards.
  void release();
  /// True while a piece is loaded.
  bool isLoaded() const { return m_music != nullptr; }

  /// Plays the piece from its beginning, once, rising from silence over
  /// `fadeInMs` milliseconds (0: at once). Stops any other piece first.
  void play(int fadeInMs = 0);
  /// The same, repeated until stop.
  void playLoop(int fadeInMs = 0);
  /// Stops the piece, fading it out over `fadeOutMs` milliseconds (0: at
  /// once); nothing happens when it is not playing.
  void stop(int fadeOutMs = 0);
  /// True while the piece plays (also while it fades out).
  bool isPlaying() const;
  /// The piece's own volume, 0 to 1, clamped, under the master volume of
  /// KSound::setMasterVolume; applies at once and to later plays. 1 by default.
  void setVolume(float volume);
  /// The piece's own volume, 0 to 1.
  float getVolume() const { return m_volume; }

 private:
  void start(bool loop, int fadeInMs);
  // Decodes the bytes into this music; a refusal goes to the log under `name`.
  bool decode(const char *name, const void *data, size_t size);

  KPlatformMusic *m_music;
  float m_volume;
};
