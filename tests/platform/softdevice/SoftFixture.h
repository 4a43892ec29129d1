// A software device drawing into an off-screen target, with a projection
// that makes vertex positions screen pixels, for the device tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

namespace sd = kengine::softdevice;

// Stands up everything a drawing test needs in its constructor and leaves a scene open, so a test
// can draw at once and then read the target back with pixel() or snapshot(). The target and the
// device are raw pointers the fixture owns. A test may delete them early if it sets them to null.
struct SoftFixture {
  sd::DirectDraw dd;
  sd::Surface *target = nullptr;
  sd::Device *device = nullptr;

  explicit SoftFixture(int w = 64, int h = 64, sd::PixelFormat format = sd::FORMAT_X8R8G8B8) {
    sd::SurfaceDesc d;
    d.width = w;
    d.height = h;
    d.caps = sd::CAPS_OFFSCREENPLAIN | sd::CAPS_3DDEVICE;
    d.hasFormat = true;
    d.format = format;
    EXPECT_EQ(dd.createSurface(d, &target), sd::RESULT_OK);
    EXPECT_EQ(dd.createDevice(sd::DEVICE_RGB, target, &device), sd::RESULT_OK);
    sd::Matrix p = sd::Matrix::identity();
    // Maps x from 0..w to -1..1 and y from 0..h to 1..-1, so y grows downwards as in the surface.
    // With w = 64, x = 16 gives 16 * 2/64 - 1 = -0.5, a quarter of the way across.
    p.m[0][0] = 2.0f / w;
    p.m[1][1] = -2.0f / h;
    p.m[3][0] = -1.0f;
    p.m[3][1] = 1.0f;
    device->setTransform(sd::TRANSFORM_PROJECTION, p);
    device->setRenderState(sd::RS_CULLMODE, sd::CULL_NONE);
    device->setRenderState(sd::RS_LIGHTING, 0);
    device->setTextureStageState(0, sd::TSS_ALPHAOP, sd::TOP_MODULATE);
    device->beginScene();
  }
  // The device goes before the target it draws into. The member dd is destroyed after this body,
  // so it outlives both.
  ~SoftFixture() {
    delete device;
    delete target;
  }
  // The caller owns the returned texture and must delete it; the fixture keeps no record of it.
  sd::Surface *texture(int w, int h, sd::PixelFormat format = sd::FORMAT_A8R8G8B8) {
    sd::SurfaceDesc d;
    d.width = w;
    d.height = h;
    d.caps = sd::CAPS_TEXTURE;
    d.caps2 = sd::CAPS2_TEXTUREMANAGE;
    d.hasFormat = true;
    d.format = format;
    sd::Surface *s = nullptr;
    EXPECT_EQ(dd.createSurface(d, &s), sd::RESULT_OK);
    return s;
  }
  // Reads through the surface's read-only view: reading changes nothing.
  uint32_t pixel(int x, int y) const {
    const sd::Surface *t = target;
    const uint8_t *row = t->bits() + y * t->getPitch();
    if (target->getBitsPerPixel() == 32) return reinterpret_cast<const uint32_t *>(row)[x];
    return reinterpret_cast<const uint16_t *>(row)[x];
  }
  void fill(uint32_t argb) { target->colorFill(nullptr, sd::Surface::pack(target->getFormat(), argb)); }
  static sd::LVertex vertex(float x, float y, uint32_t color, float u = 0, float v = 0) {
    return sd::LVertex{x, y, 0, 0, color, 0, u, v};
  }
  // An axis-aligned quad as a four-vertex strip from (x1, y1) to (x2, y2).
  void quad(float x1, float y1, float x2, float y2, uint32_t color, float u1 = 0, float v1 = 0, float u2 = 1,
            float v2 = 1) {
    // The strip order is top left, top right, bottom left, bottom right, so the two triangles
    // share the diagonal from top right to bottom left.
    sd::LVertex v[4] = {vertex(x1, y1, color, u1, v1), vertex(x2, y1, color, u2, v1), vertex(x1, y2, color, u1, v2),
                        vertex(x2, y2, color, u2, v2)};
    EXPECT_EQ(device->drawPrimitive(sd::PRIM_TRIANGLESTRIP, sd::FVF_LVERTEX, v, 4, 0), sd::RESULT_OK);
  }
  // Copies whole rows including any padding after the last pixel, so two snapshots compare equal
  // only if the padding matches too.
  std::vector<uint8_t> snapshot() const {
    const sd::Surface *t = target;
    return std::vector<uint8_t>(t->bits(), t->bits() + t->getPitch() * t->getHeight());
  }
};
