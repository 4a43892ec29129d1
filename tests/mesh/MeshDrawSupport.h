// Helpers of the mesh drawing tests: small meshes written to files, frames
// read back as 0xRRGGBB pixels with their covered area, and the DirectX
// meshes' device without a window (an off-screen back buffer with a z-buffer).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KGraphicDX.h"
#include "KMesh3DDX.h"
#include "graphics/dx/DXPictureShared.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/dx/DXMeshShared.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

namespace meshtest {

// A square of the given side in the plane z = 0, centred on the origin,
// facing +z (towards the viewer), as a text mesh file.
inline std::string writeSquare(const testfiles::TempFolder &folder, float side, const char *name = "square.txt") {
  float h = side / 2;
  std::string path = folder / name;
  testfiles::writeFile(path, makeTextMesh({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}}, {{0, 1, 2}, {0, 2, 3}}));
  return path;
}

// A frame read back from a renderer, top row first, 0xRRGGBB.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool covered(int x, int y) const { return at(x, y) != 0; }
  // The box [left, right) x [top, bottom) of the pixels that are not black.
  struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  };
  Box bounds() const {
    Box b;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (covered(x, y)) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x + 1);
          b.bottom = std::max(b.bottom, y + 1);
        }
    return b;
  }
  int coveredCount() const {
    int n = 0;
    for (uint32_t p : pixels) n += p != 0;
    return n;
  }
};

// The device of the DirectX meshes and pictures without a window.
struct DXMeshDevice {
  kengine::softdevice::DirectDraw dd;
  kengine::softdevice::Surface *back = nullptr, *zbuffer = nullptr;
  kengine::softdevice::Device *device = nullptr;
  int width, height;

  DXMeshDevice(int w, int h, bool withZBuffer = true) : width(w), height(h) {
    namespace sd = kengine::softdevice;
    sd::SurfaceDesc d;
    d.width = w;
    d.height = h;
    d.caps = sd::CAPS_OFFSCREENPLAIN | sd::CAPS_3DDEVICE;
    d.hasFormat = true;
    d.format = sd::FORMAT_X8R8G8B8;
    EXPECT_EQ(dd.createSurface(d, &back), sd::RESULT_OK);
    if (withZBuffer) {
      sd::SurfaceDesc z;
      z.width = w;
      z.height = h;
      z.caps = sd::CAPS_ZBUFFER | sd::CAPS_SYSTEMMEMORY;
      EXPECT_EQ(dd.createSurface(z, &zbuffer), sd::RESULT_OK);
      EXPECT_EQ(back->attach(zbuffer), sd::RESULT_OK);
    }
    EXPECT_EQ(dd.createDevice(sd::DEVICE_RGB, back, &device), sd::RESULT_OK);
    KGraphicDX::Shared::setDirectXDevice(&dd, device, back, w, h);
    KMesh3DDX::Shared::setMeshDevice(w, h, device);
    device->beginScene();
  }
  ~DXMeshDevice() {
    KGraphicDX::Shared::releaseAllSurfaces();
    KGraphicDX::Shared::setDirectXDevice(nullptr, nullptr, nullptr, 0, 0);
    KMesh3DDX::Shared::setMeshDevice(640, 480, nullptr);
    delete device;
    back->detachAll();
    delete zbuffer;
    delete back;
  }
  void clear() { back->colorFill(nullptr, 0); }
  Frame frame() const {
    Frame f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t rgb = 0;
        back->getPixel(x, y, &rgb);
        f.pixels.push_back(rgb & 0xFFFFFFu);
      }
    return f;
  }
};

}  // namespace meshtest
