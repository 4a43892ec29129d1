// Sound over SDL2_mixer: decoded chunks played on mixer channels. The audio
// device opens with the first sound decoded and closes with the last one
// freed, so a program without sounds never touches the audio system. With no
// device (or SDL's dummy driver refusing) loads return null and the other
// calls find nothing to act on.
//
// The mix is made in 32-bit floats, where a sum of loud sounds may go past
// full scale without being cut, and a limiter over the finished mix brings it
// back under full scale before the device gets it: several loud sounds at
// once come out quieter for a moment, never clipped.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Platform.h"

struct KPlatformSound {
  Mix_Chunk *chunk = nullptr;
  float pan = 0;  // -1 left .. 1 right
};

struct KPlatformMusic {
  std::vector<unsigned char> bytes;  // streamed from while it plays
  Mix_Music *music = nullptr;
  float volume = 1.0f;
};

namespace kengine::platform {

namespace {

int s_sounds = 0;  // sounds and pieces of music alive; the device is open while above 0
bool s_open = false;
float s_master = 1.0f;
KPlatformMusic *s_music = nullptr;  // the piece that plays or played last

// The limiter: the mix in blocks of kBlock frames, each with the gain that
// keeps its peak under kCeiling. The gain is a line from block start to block
// start, at most the gains of the blocks on either side of each point, so no
// sample passes the ceiling; it falls ahead of a loud block within the buffer
// (at most kAttack a block) and comes back slowly after it (from deep down in
// about a fifth of a second), so it neither clicks nor pumps.
const int kBlock = 64;
const float kCeiling = 0.98f;
const float kAttack = 0.25f;
float s_limiterGain = 1.0f;  // the gain at the end of the last buffer
int s_rate = 44100, s_channels = 2;

void limit(void *, Uint8 *stream, int length) {
  float *samples = reinterpret_cast<float *>(stream);
  const int frames = length / static_cast<int>(sizeof(float)) / s_channels;
  const int blocks = (frames + kBlock - 1) / kBlock;
  if (blocks == 0) return;
  std::vector<float> allowed(static_cast<size_t>(blocks)), node(static_cast<size_t>(blocks) + 1);
  for (int b = 0; b < blocks; b++) {
    float peak = 0;
    int end = std::min(frames, (b + 1) * kBlock) * s_channels;
    for (int i = b * kBlock * s_channels; i < end; i++) peak = std::max(peak, std::fabs(samples[i]));
    allowed[static_cast<size_t>(b)] = peak > kCeiling ? kCeiling / peak : 1.0f;
  }
  // The gain at each block's start, then at the buffer's end.
  node[0] = std::min(s_limiterGain, allowed[0]);
  for (int b = 1; b < blocks; b++)
    node[static_cast<size_t>(b)] = std::min(allowed[static_cast<size_t>(b - 1)], allowed[static_cast<size_t>(b)]);
  node[static_cast<size_t>(blocks)] = allowed[static_cast<size_t>(blocks - 1)];
  for (int b = blocks - 1; b >= 1; b--)
    node[static_cast<size_t>(b)] = std::min(node[static_cast<size_t>(b)], node[static_cast<size_t>(b + 1)] + kAttack);
  const float release = static_cast<float>(kBlock) / (0.2f * static_cast<float>(s_rate));
  for (int b = 1; b <= blocks; b++)
    node[static_cast<size_t>(b)] = std::min(node[static_cast<size_t>(b)], node[static_cast<size_t>(b - 1)] + release);
  for (int b = 0; b < blocks; b++) {
    int first = b * kBlock, last = std::min(frames, first + kBlock);
    float from = node[static_cast<size_t>(b)], to = node[static_cast<size_t>(b + 1)];
    for (int f = first; f < last; f++) {
      float g = from + (to - from) * static_cast<float>(f - first) / static_cast<float>(last - first);
      for (int c = 0; c < s_channels; c++) {
        float &v = samples[f * s_channels + c];
        v = std::min(1.0f, std::max(-1.0f, v * g));
      }
    }
  }
  s_limiterGain = node[static_cast<size_t>(blocks)];
}

int toMixVolume(float volume) {
  if (!(volume > 0)) return 0;  // also NaN
  if (volume >= 1) return MIX_MAX_VOLUME;
  return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

bool openDevice() {
  if (s_open) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, AUDIO_F32SYS, 2, 1024) != 0) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Uint16 format = 0;
  if (Mix_QuerySpec(&s_rate, &format, &s_channels) == 0 || s_channels < 1) s_channels = 2;
  s_limiterGain = 1.0f;
  // SDL_mixer keeps the format asked for (it converts for the device itself).
  if (format == AUDIO_F32SYS) Mix_SetPostMix(limit, nullptr);
  Mix_AllocateChannels(32);
  Mix_MasterVolume(toMixVolume(s_master));
  s_open = true;
  return true;
}

void closeDevice() {
  if (!s_open) return;
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  Mix_SetPostMix(nullptr, nullptr);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s_open = false;
}

bool playsOn(int channel, const KPlatformSound *sound) {
  return s_open && sound && channel >= 0 && channel < Mix_AllocateChannels(-1) && Mix_Playing(channel) &&
         Mix_GetChunk(channel) == sound->chunk;
}

}  // namespace

const char *soundFailureText(SoundFailure failure) {
  switch (failure) {
    case SOUND_LOADED:
      return "";
    case SOUND_NO_DEVICE:
      return "no audio device";
    case SOUND_NO_MEMORY:
      return "no memory";
    case SOUND_UNDECODABLE:
      break;
  }
  return "format not recognised or damaged";
}

KPlatformSound *loadSound(const void *data, size_t size, SoundFailure *failure) {
  SoundFailure why = SOUND_UNDECODABLE;
  KPlatformSound *sound = nullptr;
  if (data && size > 0 && size <= static_cast<size_t> INT32_MAX) {
    if (!openDevice()) {
      why = SOUND_NO_DEVICE;
    } else {
      sound = new (std::nothrow) KPlatformSound;
      SDL_RWops *stream = sound ? SDL_RWFromConstMem(data, static_cast<int>(size)) : nullptr;
      Mix_Chunk *chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
      if (chunk) {
        s_sounds++;
        sound->chunk = chunk;
        why = SOUND_LOADED;
      } else {
        // SDL says when it ran out of memory; anything else is data it cannot decode.
        if (!sound || !stream || strstr(SDL_GetError(), "Out of memory")) why = SOUND_NO_MEMORY;
        delete sound;
        sound = nullptr;
        if (s_sounds == 0) closeDevice();
      }
    }
  }
  if (failure) *failure = why;
  return sound;
}

void freeSound(KPlatformSound *sound) {
  if (!sound) return;
  // Freeing a chunk halts the channels that play it.
  Mix_FreeChunk(sound->chunk);
  delete sound;
  if (--s_sounds == 0) closeDevice();
}

// Pans a channel: -1 all left, 0 both sides at full level, 1 all right.
// A centred channel has no panning effect at all (a channel keeps its effect
// for the next sound it plays, so every play sets it).
void applyPan(int channel, float pan) {
  int left = pan > 0 ? static_cast<int>(std::lround(255 * (1 - pan))) : 255;
  int right = pan < 0 ? static_cast<int>(std::lround(255 * (1 + pan))) : 255;
  Mix_SetPanning(channel, static_cast<Uint8>(left), static_cast<Uint8>(right));
}

int playSound(KPlatformSound *sound, bool loop, float volume) {
  if (!s_open || !sound) return -1;
  // Panned and at its volume before it starts, so its first samples are too.
  int channel = Mix_GroupAvailable(-1);
  if (channel >= 0) {
    Mix_HaltChannel(channel);
    applyPan(channel, sound->pan);
    Mix_Volume(channel, toMixVolume(volume));
    channel = Mix_PlayChannel(channel, sound->chunk, loop ? -1 : 0);
  }
  return channel;
}

void setSoundPan(int channel, KPlatformSound *sound, float pan) {
  if (!sound) return;
  sound->pan = !(pan > -1) ? (pan <= -1 ? -1.0f : 0.0f) : pan > 1 ? 1.0f : pan;  // NaN: the middle
  if (playsOn(channel, sound)) applyPan(channel, sound->pan);
}

float getSoundPan(const KPlatformSound *sound) { return sound ? sound->pan : 0.0f; }

bool isSoundPlaying(int channel, const KPlatformSound *sound) { return playsOn(channel, sound); }

void stopSound(int channel, const KPlatformSound *sound) {
  if (playsOn(channel, sound)) Mix_HaltChannel(channel);
}

void setSoundVolume(int channel, const KPlatformSound *sound, float volume) {
  if (playsOn(channel, sound)) Mix_Volume(channel, toMixVolume(volume));
}

// The mixer's master volume leaves the music alone: it is scaled here.
static void applyMusicVolume() {
  if (s_open && s_music) Mix_VolumeMusic(toMixVolume(s_music->volume * s_master));
}

static bool musicPlays(const KPlatformMusic *music) {
  return s_open && music && s_music == music && Mix_PlayingMusic();
}

KPlatformMusic *loadMusic(const void *data, size_t size, SoundFailure *failure) {
  if (failure) *failure = SOUND_UNDECODABLE;
  if (!data || size == 0 || size > static_cast<size_t> INT32_MAX) return nullptr;
  if (!openDevice()) {
    if (failure) *failure = SOUND_NO_DEVICE;
    return nullptr;
  }
  KPlatformMusic *music = new (std::nothrow) KPlatformMusic;
  SDL_RWops *stream = nullptr;
  if (music) {
    try {
      const unsigned char *bytes = static_cast<const unsigned char *>(data);
      music->bytes.assign(bytes, bytes + size);
      stream = SDL_RWFromConstMem(music->bytes.data(), static_cast<int>(size));
    } catch (const std::bad_alloc &) {
      stream = nullptr;
    }
  }
  if (music && stream) music->music = Mix_LoadMUS_RW(stream, 1);
  if (!music || !music->music) {
    // SDL says when it ran out of memory; anything else is data it cannot decode.
    if (failure && (!music || !stream || strstr(SDL_GetError(), "Out of memory"))) *failure = SOUND_NO_MEMORY;
    delete music;
    if (s_sounds == 0) closeDevice();
    return nullptr;
  }
  s_sounds++;
  if (failure) *failure = SOUND_LOADED;
  return music;
}

void freeMusic(KPlatformMusic *music) {
  if (!music) return;
  if (s_music == music) {
    Mix_HaltMusic();
    s_music = nullptr;
  }
  Mix_FreeMusic(music->music);
  delete music;
  if (--s_sounds == 0) closeDevice();
}

bool playMusic(KPlatformMusic *music, bool loop, float volume, int fadeInMs) {
  if (!s_open || !music) return false;
  // A piece still fading out would make the mixer wait for its end: it
  // stops at once instead.
  Mix_HaltMusic();
  s_music = music;
  music->volume = !(volume > 0) ? 0.0f : volume > 1 ? 1.0f : volume;
  applyMusicVolume();
  int loops = loop ? -1 : 1;
  return (fadeInMs > 0 ? Mix_FadeInMusic(music->music, loops, fadeInMs) : Mix_PlayMusic(music->music, loops)) == 0;
}

bool isMusicPlaying(const KPlatformMusic *music) { return musicPlays(music); }

void stopMusic(const KPlatformMusic *music, int fadeOutMs) {
  if (!musicPlays(music)) return;
  if (fadeOutMs <= 0 || !Mix_FadeOutMusic(fadeOutMs)) Mix_HaltMusic();
}

void setMusicVolume(KPlatformMusic *music, float volume) {
  if (!music) return;
  music->volume = !(volume > 0) ? 0.0f : volume > 1 ? 1.0f : volume;
  if (s_music == music) applyMusicVolume();
}

void setMasterVolume(float volume) {
  s_master = !(volume > 0) ? 0.0f : volume > 1 ? 1.0f : volume;
  if (!s_open) return;
  Mix_MasterVolume(toMixVolume(s_master));
  applyMusicVolume();
}

float getMasterVolume() { return s_master; }

bool isAudioOpen() { return s_open; }

}  // namespace kengine::platform
