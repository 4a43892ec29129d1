// The levels as a person plays them: the human-like bot (HumanBot.h) plays
// every level on many worm placements and the table says how often it won
// and what a win cost (time to clear, close calls, grenades, waits on hard
// ground). With --check the program fails unless every level is won in at
// least 95 % of its placements and the effort rises from level to level.
//
//     mirzan_level_table [--data DIR] [--set held-out|tuning] [--placements N]
//                        [--levels A-B] [--threads N] [--check]
//
// The tuning set is what tools/content/tune_levels.py tunes the levels on;
// the held-out set (the default) is never used for tuning.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HumanBot.h"

namespace {

struct Options {
  std::string data = std::string(KENGINE_SOURCE_DIR) + "/game/data";
  bool heldOut = true;
  int placements = 100;
  int first = 1, last = 10;
  int threads = 0;
  bool check = false;
};

int usage() {
  fputs(
      "Usage: mirzan_level_table [--data DIR] [--set held-out|tuning] [--placements N] [--levels A-B] "
      "[--threads N] [--check]\n",
      stderr);
  return 2;
}

bool parse(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--check") {
      o->check = true;
    } else if (a == "--data" && more) {
      o->data = argv[++i];
    } else if (a == "--set" && more) {
      std::string set = argv[++i];
      if (set != "held-out" && set != "tuning") return false;
      o->heldOut = set == "held-out";
    } else if (a == "--placements" && more) {
      o->placements = atoi(argv[++i]);
      if (o->placements < 1) return false;
    } else if (a == "--threads" && more) {
      o->threads = atoi(argv[++i]);
    } else if (a == "--levels" && more) {
      std::string range = argv[++i];
      size_t dash = range.find('-');
      o->first = atoi(range.c_str());
      o->last = dash == std::string::npos ? o->first : atoi(range.c_str() + dash + 1);
      if (o->first < 1 || o->last > LAST_LEVEL || o->first > o->last) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The CPUs this process may run on, at most eight.
int defaultThreads() {
  cpu_set_t set;
  int n = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::max(1, std::min(n, 8));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Row {
  int won = 0, timedOut = 0, lostWithoutGrenade = 0;
  double medianSeconds = 0, closeCalls = 0, grenades = 0, waits = 0;
  // Seconds to clear plus 5 s for every close call, both of a typical win.
  double effort() const { return medianSeconds + 5.0 * closeCalls; }
};

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!parse(argc, argv, &options)) return usage();
  int levels = options.last - options.first + 1;
  std::vector<bot::Attempt> attempts(static_cast<size_t>(levels * options.placements));
  std::atomic<size_t> next{0};
  int threads = options.threads > 0 ? options.threads : defaultThreads();
  // Every attempt plays a world of its own, so they run side by side.
  auto work = [&] {
    for (size_t job; (job = next++) < attempts.size();) {
      int level = options.first + static_cast<int>(job) / options.placements;
      int index = static_cast<int>(job) % options.placements;
      attempts[job] = bot::playLevel(options.data, level, bot::placementSeed(level, index, options.heldOut));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) pool.emplace_back(work);
  for (std::thread &t : pool) t.join();

  printf("%s placements, %d per level\n", options.heldOut ? "held-out" : "tuning", options.placements);
  printf(" level   won  median s  close calls  grenades  waits  lost, none left  timed out  effort\n");
  std::vector<Row> rows;
  bool fair = true;
  for (int l = 0; l < levels; l++) {
    Row row;
    std::vector<double> seconds;
    int wins = 0;
    for (int i = 0; i < options.placements; i++) {
      const bot::Attempt &a = attempts[static_cast<size_t>(l * options.placements + i)];
      if (a.won) {
        wins++;
        seconds.push_back(a.frames / 60.0);
        row.closeCalls += a.closeCalls;
        row.grenades += a.grenadesThrown;
        row.waits += a.plateWaits;
      } else if (a.timedOut) {
        row.timedOut++;
      } else if (a.grenadesLeft == 0) {
        row.lostWithoutGrenade++;
      }
    }
    row.won = wins;
    row.medianSeconds = median(seconds);
    if (wins > 0) {
      row.closeCalls /= wins;
      row.grenades /= wins;
      row.waits /= wins;
    }
    rows.push_back(row);
    bool enough = row.won * 100 >= 95 * options.placements;
    bool rises = rows.size() < 2 || row.effort() > rows[rows.size() - 2].effort();
    if (!enough || !rises) fair = false;
    printf(" %5d  %3d%%  %8.1f  %11.2f  %8.2f  %5.2f  %15d  %9d  %6.1f%s%s\n", options.first + l,
           row.won * 100 / options.placements, row.medianSeconds, row.closeCalls, row.grenades, row.waits,
           row.lostWithoutGrenade, row.timedOut, row.effort(), enough ? "" : "  (below 95 %)",
           rises ? "" : "  (not harder)");
  }
  if (options.check && !fair) {
    printf("Not every level is fair: each must be won in 95 %% of its placements, each harder than the one before.\n");
    return 1;
  }
  return 0;
}
