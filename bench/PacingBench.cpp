// Pacing benchmark: runs the game, as a player starts it, on its front
// screen and then in play, and prints for each the processor time the game
// takes (all its threads, as a share of one core) and how its frames keep to
// the 60 Hz ticks, from the frame log the software device writes
// (KENGINE_FRAME_LOG): frames shown, frames late by more than 2 ms after
// their tick, the latest, and ticks passed without a frame. Keys and clicks
// reach the game through the X server (xdotool), as a person's would.
// Usage: bench_pacing [seconds per screen] [game program]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/XInput.h"

extern char **environ;

namespace {

const char *const kTitle = "Mirzan: Worms";
const double kTickMicros = 1e6 / 60;

double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time of a process, all its threads, in seconds; -1 when it is gone.
double processSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // After the name: state, then fields 4..13, then utime (14) and stime (15).
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) system = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Frame {
  double tick, start;  // monotonic microseconds; tick 0: a present without a wait
};

std::vector<Frame> readFrames(const std::string &path) {
  std::vector<Frame> frames;
  std::ifstream in(path);
  long long tick = 0, start = 0, end = 0;
  while (in >> tick >> start >> end) frames.push_back(Frame{static_cast<double>(tick), static_cast<double>(start)});
  return frames;
}

// Polls until the condition holds or the seconds have passed.
template <class Condition>
bool waitFor(Condition condition, double seconds) {
  double end = monotonicSeconds() + seconds;
  while (!condition()) {
    if (monotonicSeconds() > end) return false;
    usleep(20000);
  }
  return true;
}

struct Phase {
  const char *name;
  double target;  // most processor time allowed, in % of a core
  double from = 0, to = 0, cpu = 0;
};

// The processor share over the next `seconds`, and the phase's time span.
bool measure(pid_t pid, double seconds, Phase *phase) {
  double c0 = processSeconds(pid), t0 = monotonicSeconds();
  usleep(static_cast<useconds_t>(seconds * 1e6));
  double c1 = processSeconds(pid), t1 = monotonicSeconds();
  if (c0 < 0 || c1 < 0) return false;
  phase->from = t0 * 1e6;
  phase->to = t1 * 1e6;
  phase->cpu = 100.0 * (c1 - c0) / (t1 - t0);
  return true;
}

void report(const Phase &p, const std::vector<Frame> &frames) {
  if (frames.empty()) {
    std::printf("%-13s %5.1f %% of a core (target at most %.0f %%); no frame log\n", p.name, p.cpu, p.target);
    return;
  }
  int shown = 0, late = 0, missed = 0;
  double latest = 0, previousTick = 0;
  for (const Frame &f : frames) {
    if (f.start < p.from || f.start > p.to) continue;
    ++shown;
    if (f.tick > 0) {
      double lateness = (f.start - f.tick) / 1000.0;
      latest = std::max(latest, lateness);
      if (lateness > 2.0) ++late;
      if (previousTick > 0) missed += std::max(0, static_cast<int>((f.tick - previousTick) / kTickMicros + 0.5) - 1);
      previousTick = f.tick;
    }
  }
  std::printf(
      "%-13s %5.1f %% of a core (target at most %.0f %%); %d frames, %d late by more than 2 ms (latest %.2f ms after "
      "its tick), %d ticks without a frame\n",
      p.name, p.cpu, p.target, shown, late, latest, missed);
}

}  // namespace

int main(int argc, char **argv) {
  double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
  std::string game = argc > 2 ? argv[2] : MIRZAN_PROGRAM;
  std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  std::string pattern = (tmp.empty() ? std::string("/tmp") : tmp) + "/bench_pacing.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = name.data(), log = dir + "/frames.log";

  // The game's settings go to a home of its own: it starts as a first-time player's does.
  std::vector<std::string> env = {"HOME=" + dir, "XDG_DATA_HOME=" + dir + "/data", "XDG_CONFIG_HOME=" + dir + "/config",
                                  "KENGINE_FRAME_LOG=" + log, "SDL_AUDIODRIVER=dummy"};
  for (char **e = environ; *e; ++e) {
    std::string s = *e;
    std::string key = s.substr(0, s.find('='));
    if (key != "HOME" && key != "XDG_DATA_HOME" && key != "XDG_CONFIG_HOME" && key != "KENGINE_FRAME_LOG" &&
        key != "SDL_AUDIODRIVER")
      env.push_back(s);
  }
  std::vector<char *> envp, args = {const_cast<char *>(game.c_str()), nullptr};
  for (std::string &s : env) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, game.c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", game.c_str());
    return 1;
  }
  std::printf("%s, %.0f s per screen\n", game.c_str(), seconds);
  auto framesShown = [&] { return readFrames(log).size(); };
  int status = 0;
  Phase front{"front screen", 3}, play{"play", 10};
  // The window, then a second of frames (a game that logs none, built before
  // the log, is given the second all the same).
  bool ok = testx::xdotool({"search", "--sync", "--name", std::string("^") + kTitle + "$"});
  auto settle = [&] {
    size_t before = framesShown();
    if (!waitFor([&] { return framesShown() >= before + 60; }, 1.5)) usleep(1000000);
  };
  settle();
  // The front screen as it waits for the player.
  ok = ok && measure(pid, seconds, &front);
  // Return starts the first level, frozen under "Click 2 Start"; a click starts it.
  ok = ok && testx::focusWindow(kTitle) && testx::xdotool({"key", "Return"});
  settle();
  ok = ok && testx::xdotool({"search", "--name", std::string("^") + kTitle + "$", "mousemove", "--window", "%1", "400",
                             "300", "click", "1"});
  settle();
  ok = ok && measure(pid, seconds, &play);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  std::vector<Frame> frames = readFrames(log);
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::fprintf(stderr, "the game did not go through its screens (%zu frames logged)\n", frames.size());
    return 1;
  }
  report(front, frames);
  report(play, frames);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
