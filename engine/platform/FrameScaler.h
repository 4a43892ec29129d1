// FrameScaler: where a frame of fixed size lands in a window of another size
// (a desktop-sized full screen, a window the user resized), and the pixel
// loops that scale it there. The frame keeps its aspect and is centred with
// black bars; whole multiples keep pixels sharp where the frame fits at least
// twice, smooth (bilinear) scaling fills the window otherwise, nearest
// neighbour on request. Plain arithmetic and memory: no system calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kengine::platform {

enum ScaleFilter {
  SCALE_AUTO,     // whole multiples where they fit (at least 2), smooth otherwise
  SCALE_NEAREST,  // nearest neighbour at any scale
};

struct FrameLayout {
  int frameWidth = 0, frameHeight = 0;      // the frame the program draws
  int windowWidth = 0, windowHeight = 0;    // the client area in real pixels
  int x = 0, y = 0, width = 0, height = 0;  // the frame's place in the client area
  bool smooth = false;                      // filtered; otherwise nearest neighbour

  // True unless the frame covers the client area pixel for pixel.
  bool scaled() const {
    return width != frameWidth || height != frameHeight || windowWidth != frameWidth || windowHeight != frameHeight;
  }
  bool operator==(const FrameLayout &o) const {
    return frameWidth == o.frameWidth && frameHeight == o.frameHeight && windowWidth == o.windowWidth &&
           windowHeight == o.windowHeight && x == o.x && y == o.y && width == o.width && height == o.height &&
           smooth == o.smooth;
  }
  bool operator!=(const FrameLayout &o) const { return !(*this == o); }
};

// The frame's place in a client area of windowWidth x windowHeight real pixels.
FrameLayout computeFrameLayout(int frameWidth, int frameHeight, int windowWidth, int windowHeight, ScaleFilter filter);

// A point of the client area (real pixels) in frame coordinates; points on the
// bars lie outside 0..frame size, as points outside a window do.
void windowToFrame(const FrameLayout &layout, int *x, int *y);
// The first real pixel that shows frame point (x, y), so that windowToFrame
// gives the point back wherever the frame is not shrunk.
void frameToWindow(const FrameLayout &layout, int *x, int *y);

// Scales a srcWidth x srcHeight block of 32-bit pixels (rows srcPitch bytes
// apart) into a dstWidth x dstHeight block (rows dstPitch bytes apart):
// bilinear when smooth, else nearest neighbour (whole multiples repeat each
// pixel exactly). Every byte of a pixel is scaled alike.
void scaleFrame(const uint32_t *src, int srcWidth, int srcHeight, size_t srcPitch, uint32_t *dst, int dstWidth,
                int dstHeight, size_t dstPitch, bool smooth);
// Fills a width x height block of 32-bit pixels with one value.
void fillPixels(uint32_t *dst, int width, int height, size_t pitch, uint32_t value);
// Fills the parts of a client area (32-bit pixels) that lie outside the frame.
void fillBars(uint32_t *window, size_t pitch, const FrameLayout &layout, uint32_t value);

}  // namespace kengine::platform
