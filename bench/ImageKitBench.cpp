// Image kit benchmark: the cost of the worst regression input of each format
// (fuzz/corpus/FORMAT/regressions: small files that once declared huge
// pictures) against the format's own well-formed test picture, measured in
// the same run. Each file is decoded in a child process of its own, so that
// its peak memory is its own; the time is the mean of repeated decodes.
// Usage: bench_imagekit [seconds per file]
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/imagekit/ImageKit.h"

namespace {

// Result of timing one file, sent as raw bytes through a pipe from the forked child to its parent.
// It holds only plain values, so copying its bytes is enough, and the defaults stand for a child
// that gave no result.
struct Cost {
  double microseconds = -1;  // per decode; -1 when the child failed
  double peakMiB = 0;        // growth of the peak resident memory
  bool decoded = false;
};

// A file that cannot be opened yields an empty vector, because the iterator over the failed stream
// starts at its end.
std::vector<unsigned char> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Cost measure(const std::vector<unsigned char> &bytes, int format, double seconds) {
  int pipeFds[2];
  Cost cost;
  if (pipe(pipeFds) != 0) return cost;
  // The child inherits a copy of the stdio buffers, so they are emptied first to keep pending
  // report text from being written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    long runs = 0;
    bool decoded = false;
    // Testing the time after the decode guarantees at least one run, so the division below never
    // sees zero, even when seconds is 0.
    do {
      kengine::imagekit::Image image(bytes.data(), bytes.size(), format);
      decoded = image.getWidth() > 0;
      runs++;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < seconds);
    getrusage(RUSAGE_SELF, &after);
    Cost out;
    // For example, 600 runs in 0.3 s give 500 microseconds each.
    out.microseconds = elapsed * 1e6 / static_cast<double>(runs);
    // Linux reports ru_maxrss in KiB, so a growth of 2048 becomes 2.0 MiB. It is a high-water
    // mark: repeated decodes do not add up unless memory is kept between them.
    out.peakMiB = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
    out.decoded = decoded;
    if (write(pipeFds[1], &out, sizeof(out)) != static_cast<ssize_t>(sizeof(out))) _exit(1);
    // _exit skips the exit handlers and stdio flushing that belong to the parent.
    _exit(0);
  }
  // The parent must drop its own write end before reading; otherwise a child that died without
  // writing would leave read waiting forever instead of returning 0.
  close(pipeFds[1]);
  // A short read may have filled part of cost, so it is reset to the failed state.
  if (child > 0 && read(pipeFds[0], &cost, sizeof(cost)) != static_cast<ssize_t>(sizeof(cost))) cost = Cost();
  close(pipeFds[0]);
  // Reaps the child so that no zombies pile up over the files.
  if (child > 0) waitpid(child, nullptr, 0);
  return cost;
}

std::vector<std::string> filesIn(const std::string &folder) {
  std::vector<std::string> files;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') files.push_back(folder + "/" + entry->d_name);
    closedir(dir);
  }
  // readdir promises no order; sorting keeps the measuring order stable between runs.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char **argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
  const std::string source = KENGINE_SOURCE_DIR;
  const struct {
    const char *name;
    int format;
    const char *peer;
  } formats[] = {{"png", kengine::imagekit::FORMAT_PNG, "pic.png"},
                 {"jpeg", kengine::imagekit::FORMAT_JPG, "pic.jpg"},
                 {"gif", kengine::imagekit::FORMAT_GIF, "pic.gif"},
                 {"bmp", kengine::imagekit::FORMAT_BMP, "pic_rle8.bmp"},
                 {"tga", kengine::imagekit::FORMAT_TGA, "pic_rle.tga"}};
  std::printf("%-5s %-44s %7s %11s %9s %8s  %s\n", "kit", "worst regression input", "bytes", "us/decode", "peak MiB",
              "decoded", "peer (20 x 12 test picture): us/decode, peak MiB, ratio of times");
  for (const auto &f : formats) {
    std::string worst;
    Cost worstCost;
    size_t worstBytes = 0;
    for (const std::string &file : filesIn(source + "/fuzz/corpus/" + f.name + "/regressions")) {
      std::vector<unsigned char> bytes = readFile(file);
      Cost cost = measure(bytes, f.format, seconds);
      // Both start at -1, so a failed child never becomes the worst, and on a tie the earlier file
      // stays.
      if (cost.microseconds > worstCost.microseconds) {
        worst = file.substr(file.rfind('/') + 1);
        worstCost = cost;
        worstBytes = bytes.size();
      }
    }
    Cost peer = measure(readFile(source + "/tests/graphics/data/" + f.peer), f.format, seconds);
    if (worst.empty()) {
      std::printf("%-5s (no regression inputs)\n", f.name);
      continue;
    }
    // The ratio is worst over peer: 150 us against 50 us prints x3.00. A failed peer has -1 and
    // prints x0.00.
    std::printf("%-5s %-44s %7zu %11.1f %9.1f %8s  %.1f us, %.1f MiB, x%.2f\n", f.name, worst.c_str(), worstBytes,
                worstCost.microseconds, worstCost.peakMiB, worstCost.decoded ? "yes" : "no", peer.microseconds,
                peer.peakMiB, peer.microseconds > 0 ? worstCost.microseconds / peer.microseconds : 0.0);
  }
  return 0;
}
