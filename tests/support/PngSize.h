// Width and height of a PNG file read from its header, for tests that need a
// picture's size without decoding it (the game's rules run without pictures).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace testx {

// False when the file cannot be read or is not a PNG.
inline bool pngSize(const char *path, float *width, float *height) {
  std::FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char head[24];
  size_t n = std::fread(head, 1, sizeof(head), f);
  std::fclose(f);
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n != sizeof(head) || std::memcmp(head, signature, 8) != 0) return false;
  auto be32 = [&](int at) {
    return static_cast<uint32_t>(head[at]) << 24 | static_cast<uint32_t>(head[at + 1]) << 16 |
           static_cast<uint32_t>(head[at + 2]) << 8 | head[at + 3];
  };
  *width = static_cast<float>(be32(16));
  *height = static_cast<float>(be32(20));
  return true;
}

}  // namespace testx
