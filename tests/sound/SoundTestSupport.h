// What the sound tests share: a file read whole, and polling a condition
// until a deadline.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

// The file's bytes; empty when it cannot be read.
inline std::vector<char> readAll(const std::string &path) {
  std::vector<char> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

// Polls a condition until it holds (true) or the deadline passes (false).
template <typename Condition>
bool waitFor(Condition condition, int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace soundtest
