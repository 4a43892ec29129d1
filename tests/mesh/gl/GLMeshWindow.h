// The OpenGL window of the mesh tests: opened once per process through the
// factory, with a depth buffer, and its back buffer read back as a Frame.
#pragma once

#include <GL/gl.h>

#include <memory>

#include "KEngineFactory.h"
#include "KGameWindow.h"
#include "mesh/MeshDrawSupport.h"

namespace meshtest {

const int kGLWidth = 320, kGLHeight = 240;

// Null when no OpenGL window can be had (no display).
inline KGameWindow *glMeshWindow() {
  static std::unique_ptr<KGameWindow> window;
  static bool tried = false;
  if (!tried) {
    tried = true;
    window.reset(newGameWindow(K_OPENGL, true));
    if (window && !window->openWindow(kGLWidth, kGLHeight, 32, true, "mesh tests")) window.reset();
  }
  return window.get();
}

inline void clearGL(float r = 0, float g = 0, float b = 0) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

inline Frame readGL() {
  Frame f;
  f.width = kGLWidth;
  f.height = kGLHeight;
  std::vector<uint8_t> rgba(static_cast<size_t>(kGLWidth) * kGLHeight * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kGLWidth, kGLHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  f.pixels.resize(static_cast<size_t>(kGLWidth) * kGLHeight);
  for (int y = 0; y < kGLHeight; ++y)
    for (int x = 0; x < kGLWidth; ++x) {
      const uint8_t *p = &rgba[(static_cast<size_t>(kGLHeight - 1 - y) * kGLWidth + x) * 4];
      f.pixels[static_cast<size_t>(y) * kGLWidth + x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
  return f;
}

}  // namespace meshtest
