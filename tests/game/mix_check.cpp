// The game's sound as the player hears it, checked for clipped samples: a
// long play of the levels by a simple driver (for the nearest plant, then
// the ship, throwing its grenades), with the game's own sounds and music
// (GameAudio) at full volume, the front screen's music first, and every
// twenty seconds all the effects at once, the loudest moment the game can
// make. SDL's disk driver writes the device's mix into a pipe that this
// program reads, and reads only as far as the frames played so far, so the
// mix keeps in step with the play however fast both run. Every sample is
// counted: at or above full scale it would clip on the way to a speaker.
//
//     mirzan_mix_check [--data DIR] [--minutes M] [--check]
//
// Prints the samples mixed, the peak, the loudness and the clipped samples;
// with --check, exits 1 when any sample clipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "Events.h"
#include "GameAudio.h"
#include "KSound.h"
#include "Level.h"
#include "Outcome.h"
#include "World.h"
#include "support/PngSize.h"

namespace {

const int kRate = 44100;
const int kFramesPerGameFrame = kRate / 60;  // the game runs 60 frames a second

struct Options {
  std::string data = std::string(KENGINE_SOURCE_DIR) + "/game/data";
  double minutes = 2;
  bool check = false;
};

// Reads the device's mix from the pipe, as far as it is allowed to.
class MixReader {
 public:
  explicit MixReader(const std::string &pipe) : m_pipe(pipe) {}

  void start() {
    m_thread = std::thread([this] { run(); });
  }
  // Lets the device mix up to this many frames.
  void allow(long long upTo) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allowed = upTo;
    m_changed.notify_all();
  }
  // Waits until the mix has reached this many frames; false when the pipe closed first.
  bool waitFor(long long upTo) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_frames >= upTo || m_closed; });
    return m_frames >= upTo;
  }
  // Reads whatever comes until the device closes its end.
  void finish() {
    allow(-1);
    if (m_thread.joinable()) m_thread.join();
  }

  long long frames = 0, clipped = 0;
  double peak = 0, sumSquares = 0;
  bool opened = false;

 private:
  void run() {
    int fd = open(m_pipe.c_str(), O_RDONLY);
    opened = fd >= 0;
    if (fd >= 0) {
      // A small pipe keeps the device within a few hundred frames of what was read.
      fcntl(fd, F_SETPIPE_SZ, 4096);
      float buffer[1024];
      size_t pending = 0;  // bytes of a sample cut by a read
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(m_mutex);
          m_changed.wait(lock, [&] { return m_allowed < 0 || m_frames < m_allowed; });
        }
        ssize_t n = read(fd, reinterpret_cast<char *>(buffer) + pending, sizeof(buffer) - pending);
        if (n <= 0) break;
        size_t bytes = pending + static_cast<size_t>(n);
        size_t samples = bytes / sizeof(float);
        for (size_t i = 0; i < samples; i++) {
          double s = std::fabs(static_cast<double>(buffer[i]));
          if (!(s < 1.0)) clipped++;
          peak = std::max(peak, s);
          sumSquares += s * s;
        }
        pending = bytes - samples * sizeof(float);
        memmove(buffer, reinterpret_cast<char *>(buffer) + samples * sizeof(float), pending);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples += static_cast<long long>(samples);
        m_frames = m_samples / 2;
        frames = m_frames;
        m_changed.notify_all();
      }
      close(fd);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
  }

  std::string m_pipe;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  long long m_allowed = 0, m_samples = 0, m_frames = 0;
  bool m_closed = false;
};

// The driver: for the nearest plant, or the ship once all are in, taking
// of sixteen ways the one nearest the target's that no blocking object
// closes; when it has not got anywhere for a second it drives a random way
// for a second. A grenade is thrown ahead of it every four seconds while it
// has one.
class Driver {
 public:
  explicit Driver(uint32_t seed) : m_random(seed) {}

  void drive(World &world, long frame) {
    pPlayer &p = world.player;
    if (frame % 60 == 0) {
      bool stuck = std::hypot(p.x - m_lastX, p.y - m_lastY) < 30;
      m_lastX = p.x;
      m_lastY = p.y;
      m_wander = stuck ? 60 : 0;
      if (stuck) {
        std::uniform_real_distribution<float> angle(0, 6.2831853f);
        m_angle = angle(m_random);
      }
    }
    float want = m_angle;
    if (m_wander > 0) {
      m_wander--;
    } else {
      float best = 1e30f;
      for (const pStatic &o : world.statics) {
        bool wanted = world.plantsLeft > 0 ? o.drop == DROP_PLANT : o.drop == DROP_SHIP;
        float d = std::hypot(o.x - p.x, o.y - p.y);
        if (wanted && d < best) {
          best = d;
          want = std::atan2(o.y - p.y, o.x - p.x);
        }
      }
    }
    float way = want;
    for (int turn = 0; turn <= 8; turn++) {
      for (int side : {1, -1}) {
        float a = want + static_cast<float>(side * turn) * 0.3926991f;
        if (turn > 0 && side < 0 && turn == 8) continue;
        if (isFree(world, p.x + 20 * std::cos(a), p.y + 20 * std::sin(a))) {
          way = a;
          turn = 9;
          break;
        }
      }
    }
    // The harvester moves against its direction, as the keys set it.
    p.dirX = -std::cos(way);
    p.dirY = -std::sin(way);
    if (frame % 240 == 120 && world.grenades > 0) {
      world.pressTime = world.clock() - 1200;
      releaseGrenade(world, static_cast<int>(p.x - world.cameraX + 150 * std::cos(way)),
                     static_cast<int>(p.y - world.cameraY + 150 * std::sin(way)));
    }
  }

 private:
  static bool isFree(const World &world, float x, float y) {
    for (const pStatic &o : world.statics)
      if (!o.walkable && o.drop != DROP_GROUND && std::fabs(o.x - x) < 0.6f * o.width &&
          std::fabs(o.y - y) < 0.6f * o.height)
        return false;
    return true;
  }

  std::mt19937 m_random;
  float m_lastX = 0, m_lastY = 0, m_angle = 0;
  int m_wander = 0;
};

int usage() {
  fputs("Usage: mirzan_mix_check [--data DIR] [--minutes M] [--check]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      options.data = argv[++i];
    } else if (a == "--minutes" && i + 1 < argc) {
      options.minutes = atof(argv[++i]);
      if (!(options.minutes > 0)) return usage();
    } else if (a == "--check") {
      options.check = true;
    } else {
      return usage();
    }
  }

  char folder[] = "/tmp/mirzan-mix-XXXXXX";
  if (!mkdtemp(folder)) {
    perror("mirzan_mix_check: a temporary folder");
    return 1;
  }
  std::string pipe = std::string(folder) + "/mix.f32";
  if (mkfifo(pipe.c_str(), 0600) != 0) {
    perror("mirzan_mix_check: a pipe");
    return 1;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);

  MixReader reader(pipe);
  reader.start();

  long frame = 0;
  long long playFrames = static_cast<long long>(options.minutes * 60 * 60);
  int levelsCleared = 0, eaten = 0, bursts = 0, throws = 0;
  {
    World world;
    world.assets.dataFolder = options.data;
    // No pictures are drawn, but the objects take their pictures' sizes.
    world.assets.pictureSize = testx::pngSize;
    world.clock = [&frame] { return static_cast<uint32_t>(frame * 1000 / 60); };
    world.musicVolume = world.effectsVolume = MAX_VOLUME;
    GameAudio audio;
    audio.start(world);
    if (!KSound::isAudioAvailable()) {
      fprintf(stderr, "mirzan_mix_check: no audio device through SDL's disk driver\n");
      // The reader still waits for a writer: one that writes nothing ends it.
      int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      reader.finish();
      return 1;
    }
    // Each frame waits for the mix of the frames before it, then lets the
    // device mix its own.
    auto nextFrame = [&] {
      reader.allow((frame + 1) * kFramesPerGameFrame);
      reader.waitFor(frame * kFramesPerGameFrame);
      frame++;
    };
    // Ten seconds of the front screen.
    for (int i = 0; i < 600; i++) {
      audio.frontScreen(world);
      nextFrame();
    }
    Driver driver(27);
    world.level = 1;
    world.frameStep = 42949;
    startLevel(world, levelFileName(world.level).c_str());
    while (frame < playFrames) {
      if (world.gameState == GAME_READY) world.gameState = GAME_PLAYING;
      world.frameStep = 42949;
      driver.drive(world, frame);
      if (world.cues & CUE_THROW) throws++;
      stepPlayFrame(world);
      // Every twenty seconds, everything at once.
      if (frame % 1200 == 600) {
        world.cues |= CUE_HARVEST | CUE_PICKUP | CUE_THROW | CUE_SHIP | CUE_EATEN;
        bursts++;
      }
      if (world.gameState == GAME_PLAYING) {
        audio.update(world);
        nextFrame();
        continue;
      }
      // The screens between levels, as they sound in the game: the eaten
      // animation or "Level N cleared".
      bool caught = world.gameState == GAME_EATEN;
      audio.quiet(world);
      audio.playCues(world);
      for (int i = 0; i < (caught ? 117 : 108); i++) nextFrame();
      if (caught) {
        eaten++;
        clearWorld(world);
        restartLevel(world);
      } else {
        levelsCleared++;
        nextLevel(world);
        if (world.gameState == GAME_ENDING) {
          world.level = 1;
          clearWorld(world);
          startLevel(world, levelFileName(world.level).c_str());
        }
      }
    }
    // The last sound freed closes the device, which waits for its last
    // writes: the reader takes everything from here on.
    reader.allow(-1);
    audio.stop();
  }
  reader.finish();
  unlink(pipe.c_str());
  rmdir(folder);

  if (!reader.opened || reader.frames == 0) {
    fprintf(stderr, "mirzan_mix_check: the disk driver wrote nothing\n");
    return 1;
  }
  double seconds = static_cast<double>(reader.frames) / kRate;
  double rms = std::sqrt(reader.sumSquares / static_cast<double>(reader.frames * 2));
  printf("%.1f s mixed (%.1f of play, %d levels cleared, %d eaten, %d grenades, %d bursts)\n", seconds,
         static_cast<double>(playFrames) / 60.0, levelsCleared, eaten, throws, bursts);
  printf("  peak %.3f (%.2f dBFS), loudness %.1f dBFS RMS, clipped samples %lld\n", reader.peak,
         20 * std::log10(std::max(reader.peak, 1e-9)), 20 * std::log10(std::max(rms, 1e-9)), reader.clipped);
  if (options.check && reader.clipped > 0) {
    fprintf(stderr, "mirzan_mix_check: %lld samples clipped\n", reader.clipped);
    return 1;
  }
  return 0;
}
