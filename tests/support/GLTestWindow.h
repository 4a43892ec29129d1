// GLTestWindow: the engine's 800 x 600 OpenGL window for the picture and text
// tests, with its 2D view (orthographic, origin bottom-left), and frame read-back.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

struct RGB {
  int r, g, b;
  bool operator==(const RGB &o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const RGB &o) const { return !(*this == o); }
};

inline std::ostream &operator<<(std::ostream &out, const RGB &c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class KGameWindow;

namespace gltest {

// Opens the window once per process through the engine factory; false when
// no OpenGL window can be had (no display).
bool open();
void close();
KGameWindow *window();
int width();
int height();
// Clears the back buffer to a colour (0..255).
void clear(int r, int g, int b);
// One pixel of the back buffer, y counted from the top.
RGB pixel(int x, int y);
// The whole back buffer as RGB bytes, top row first.
std::vector<uint8_t> frame();

}  // namespace gltest
