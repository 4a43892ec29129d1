// The game's sounds: the harvester's engine (louder off hard ground), a
// harvest, a throw, an explosion, a rumble that grows as a worm comes and is
// heard on its side, the gulp and the ship; and the music of the front
// screen and of play, below the effects and quieter still for a moment under
// each of them. The volumes are the menu's (World::musicVolume and
// effectsVolume). Played through KSound, the music streamed through KMusic;
// silent without an audio device.
#pragma once

class KMusic;
class KSound;
struct World;

class GameAudio {
 public:
  GameAudio() = default;
  ~GameAudio() { stop(); }
  GameAudio(const GameAudio &) = delete;
  GameAudio &operator=(const GameAudio &) = delete;

  // Loads the sounds from the world's data folder.
  void start(const World &world);
  // Frees them (before the program ends).
  void stop();
  // Once per frame of the front screen and the ending: their music.
  void frontScreen(World &world);
  // Once per frame of play: the cues the rules raised, the engine, the rumble, the music.
  void update(World &world);
  // Stops the engine and the rumble (paused, front screen, level screens).
  void quiet(const World &world);
  // Plays the cues the rules raised (the gulp, the ship) outside play frames.
  void playCues(World &world);

 private:
  enum { ENGINE, HARVEST, THROW, EXPLOSION, RUMBLE, GULP, SHIP, SOUND_COUNT };
  enum { MUSIC_FRONT, MUSIC_PLAY, MUSIC_COUNT };
  void applyMute(const World &world);
  // An effect, at a volume under the effects' volume; the music gives way.
  void play(const World &world, int which, float volume = 1.0f);
  // A looping sound at a volume; below 0.01 it stops.
  void loop(int which, float volume);
  // One piece of music plays (the other stops) at the music's volume.
  void music(const World &world, int which);

  KSound *m_sounds[SOUND_COUNT] = {};
  KMusic *m_music[MUSIC_COUNT] = {};
  // Frames until the explosion of the grenade thrown last is heard (0: none due).
  int m_explosionIn = 0;
  // How far the music is turned down under the effects: 1 not at all.
  float m_duck = 1.0f;
  // The rumble as it is heard now: it follows rumbleFor smoothly.
  float m_rumbleVolume = 0, m_rumblePan = 0;
};
