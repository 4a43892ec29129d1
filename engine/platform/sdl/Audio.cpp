// Sound over SDL2_mixer: decoded chunks played on mixer channels. The audio
// device opens with the first sound decoded and closes with the last one
// freed, so a program without sounds never touches the audio system. With no
// device (or SDL's dummy driver refusing) loads return null and the other
// calls find nothing to act on.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "platform/Platform.h"

struct KPlatformSound {
  Mix_Chunk *chunk = nullptr;
};

namespace kengine::platform {

namespace {

int s_sounds = 0;  // sounds alive; the device is open while above 0
bool s_open = false;
float s_master = 1.0f;

int toMixVolume(float volume) {
  if (!(volume > 0)) return 0;  // also NaN
  if (volume >= 1) return MIX_MAX_VOLUME;
  return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

bool openDevice() {
  if (s_open) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(32);
  Mix_MasterVolume(toMixVolume(s_master));
  s_open = true;
  return true;
}

void closeDevice() {
  if (!s_open) return;
  Mix_HaltChannel(-1);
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

KPlatformSound *loadSound(const void *data, size_t size) {
  if (!data || size == 0 || size > static_cast<size_t> INT32_MAX) return nullptr;
  if (!openDevice()) return nullptr;
  SDL_RWops *stream = SDL_RWFromConstMem(data, static_cast<int>(size));
  Mix_Chunk *chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
  if (!chunk) {
    if (s_sounds == 0) closeDevice();
    return nullptr;
  }
  s_sounds++;
  KPlatformSound *sound = new KPlatformSound;
  sound->chunk = chunk;
  return sound;
}

void freeSound(KPlatformSound *sound) {
  if (!sound) return;
  // Freeing a chunk halts the channels that play it.
  Mix_FreeChunk(sound->chunk);
  delete sound;
  if (--s_sounds == 0) closeDevice();
}

int playSound(KPlatformSound *sound, bool loop, float volume) {
  if (!s_open || !sound) return -1;
  int channel = Mix_PlayChannel(-1, sound->chunk, loop ? -1 : 0);
  if (channel >= 0) Mix_Volume(channel, toMixVolume(volume));
  return channel;
}

bool isSoundPlaying(int channel, const KPlatformSound *sound) { return playsOn(channel, sound); }

void stopSound(int channel, const KPlatformSound *sound) {
  if (playsOn(channel, sound)) Mix_HaltChannel(channel);
}

void setSoundVolume(int channel, const KPlatformSound *sound, float volume) {
  if (playsOn(channel, sound)) Mix_Volume(channel, toMixVolume(volume));
}

void setMasterVolume(float volume) {
  s_master = !(volume > 0) ? 0.0f : volume > 1 ? 1.0f : volume;
  if (s_open) Mix_MasterVolume(toMixVolume(s_master));
}

float getMasterVolume() { return s_master; }

bool isAudioOpen() { return s_open; }

}  // namespace kengine::platform
