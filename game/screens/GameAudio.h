// The game's sounds: the harvester's engine (louder off hard ground), a
// harvest, a throw, an explosion, a rumble while a worm is near, the gulp
// and the ship. Played through KSound; silent without an audio device.
#pragma once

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
  // Once per frame of play: the cues the rules raised, the engine and the rumble.
  void update(World &world);
  // Stops the engine and the rumble (paused, front screen, level screens).
  void quiet(const World &world);
  // Plays the cues the rules raised (the gulp, the ship) outside play frames.
  void playCues(World &world);

 private:
  enum { ENGINE, HARVEST, THROW, EXPLOSION, RUMBLE, GULP, SHIP, SOUND_COUNT };
  void applyMute(const World &world);
  void play(int which, float volume = 1.0f);
  // A looping sound at a volume; below 0.01 it stops.
  void loop(int which, float volume);

  KSound *m_sounds[SOUND_COUNT] = {};
  // Frames until the explosion of the grenade thrown last is heard (0: none due).
  int m_explosionIn = 0;
};
