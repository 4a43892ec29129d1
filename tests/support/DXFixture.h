// The DirectX pictures' device without a window: an off-screen back buffer,
// the software device handed to the pictures, and the window's default view.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "KGraphicDX.h"
#include "graphics/dx/DXPictureShared.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"
#include "window/dx/DXView.h"

namespace sd = kengine::softdevice;

struct DXFixture {
  sd::DirectDraw dd;
  sd::Surface *back = nullptr;
  sd::Device *device = nullptr;
  int width, height;

  DXFixture(int w = 800, int h = 600, sd::PixelFormat format = sd::FORMAT_X8R8G8B8) : width(w), height(h) {
    sd::SurfaceDesc d;
    d.width = w;
    d.height = h;
    d.caps = sd::CAPS_OFFSCREENPLAIN | sd::CAPS_3DDEVICE | sd::CAPS_VIDEOMEMORY;
    d.hasFormat = true;
    d.format = format;
    EXPECT_EQ(dd.createSurface(d, &back), sd::RESULT_OK);
    EXPECT_EQ(dd.createDevice(sd::DEVICE_RGB, back, &device), sd::RESULT_OK);
    KGraphicDX::Shared::setDirectXDevice(&dd, device, back, w, h);
    device->beginScene();
    resetView();
  }
  ~DXFixture() {
    KGraphicDX::Shared::releaseAllSurfaces();
    KGraphicDX::Shared::setDirectXDevice(nullptr, nullptr, nullptr, 0, 0);
    delete device;
    delete back;
  }
  // The window's resetView: setView (-1, 0, 0, 1, false).
  void resetView() { kengine::dxview::apply(device, back, width, height, -1, 0, 0, 1, false, false, 0); }
  void clear(uint32_t argb) { back->colorFill(nullptr, sd::Surface::pack(back->getFormat(), argb)); }
  uint32_t pixel(int x, int y) const {
    uint32_t rgb = 0;
    back->getPixel(x, y, &rgb);
    return rgb;
  }
  uint32_t raw(int x, int y) const {
    const uint8_t *row = back->bits() + y * back->getPitch();
    return back->getBitsPerPixel() == 32 ? reinterpret_cast<const uint32_t *>(row)[x] & 0xFFFFFF
                                         : reinterpret_cast<const uint16_t *>(row)[x];
  }
  // A picture of w x h pixels, pixel (x, y) = colour(x, y) as 0xRRGGBB with
  // the given alpha (bytes in memory red, green, blue, alpha).
  static std::vector<uint32_t> pattern(int w, int h, uint8_t alpha = 255) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = word(colorAt(x, y), alpha);
    return px;
  }
  static uint32_t colorAt(int x, int y) {
    return static_cast<uint32_t>((x * 3 + 1) & 255) << 16 | ((y * 5 + 2) & 255) << 8 | ((x + y) & 255);
  }
  static uint32_t word(uint32_t rgb, uint8_t alpha) {
    // Memory order red, green, blue, alpha on a little-endian machine.
    return (rgb >> 16 & 255) | (rgb >> 8 & 255) << 8 | (rgb & 255) << 16 | static_cast<uint32_t>(alpha) << 24;
  }
  // The bounding box of pixels that are not the background.
  void bounds(uint32_t background, int *l, int *t, int *r, int *b) const {
    *l = *t = 1 << 30;
    *r = *b = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pixel(x, y) != background) {
          *l = std::min(*l, x);
          *t = std::min(*t, y);
          *r = std::max(*r, x + 1);
          *b = std::max(*b, y + 1);
        }
  }
};
