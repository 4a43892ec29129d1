// Memory that runs out, as under `ulimit -v`: a body run with the process's
// address space capped a little above what it already uses, and the wide
// picture (9000 x 1 pixels, a 16384 x 16384 texture) whose texture cannot
// be had under such a cap. For tests that run each case in a child process.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/imagekit/ImageKit.h"

namespace cappedmemory {

const size_t MiB = static_cast<size_t>(1) << 20;

// The process's address space in bytes (first field of /proc/self/statm).
inline size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Caps the address space at what is used now plus `headroom` and runs the
// body: exit code 0 when it returned true, 1 when false, 2 when the cap
// could not be set.
inline int cappedRun(size_t headroom, const std::function<bool()> &body) {
  rlimit cap;
  cap.rlim_cur = cap.rlim_max = addressSpace() + headroom;
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 2;
  return body() ? 0 : 1;
}

// Writes the 9000 x 1 TGA into the test folder under a name of this process
// starting with `prefix`; its path.
inline std::string writeWidePicture(const char *prefix) {
  std::string path = ::testing::TempDir() + prefix + std::to_string(getpid()) + "_wide.tga";
  std::vector<uint8_t> bgra(9000 * 4, 200);
  EXPECT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_TGA, bgra.data(), 9000, 1));
  return path;
}

}  // namespace cappedmemory
