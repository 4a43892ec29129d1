// KGameWindowGL::saveScreenshot: grabs the back buffer into a picture,
// optionally shrinks it into the bottom-left corner, reads the pixels back and
// writes them through the image kit. Needs the window's context current.
#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "KGameWindowGL.h"
#include "KGraphicGL.h"
#include "graphics/imagekit/ImageKit.h"
#include "platform/Platform.h"
#include "window/Screenshot.h"

bool KGameWindowGL::saveScreenshot(const char *path, int format, int width, int height) {
  int kitFormat = kengine::window::screenshotKitFormat(format);
  if (!kitFormat) return false;  // nothing is written for another format
  if (!path) return false;
  // Memory that runs out at any step fails the screenshot; nothing is written.
  try {
    return writeScreenshot(path, kitFormat, width, height);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool KGameWindowGL::writeScreenshot(const char *path, int kitFormat, int width, int height) {
  int screenW = KGraphicGL::screenWidth, screenH = KGraphicGL::screenHeight;
  std::unique_ptr<KGraphicGL> picture(new KGraphicGL());
  if (!picture->captureBackBuffer(nullptr)) return false;
  if (width > 0 && height > 0) {
    if (width > kengine::imagekit::MAX_SIDE || height > kengine::imagekit::MAX_SIDE) return false;
    picture->stretchRegionAlpha(0, 0, static_cast<float>(screenW), static_cast<float>(screenH), 0,
                                static_cast<float>(screenH - height), static_cast<float>(width),
                                static_cast<float>(screenH), 1, 0, false, false, 0, 0);
  } else {
    width = screenW;
    height = screenH;
  }
  // Cleared, so that a size larger than the window reads as black there.
  std::unique_ptr<uint8_t, void (*)(void *)> kept(
      static_cast<uint8_t *>(std::calloc(static_cast<size_t>(width) * static_cast<size_t>(height), 4)), std::free);
  uint8_t *pixels = kept.get();
  if (!pixels) return false;
  kengine::platform::setGLReadBuffer(false);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; i++) {
    uint8_t red = pixels[i * 4];
    pixels[i * 4] = pixels[i * 4 + 2];
    pixels[i * 4 + 2] = red;
  }
  bool written = kengine::imagekit::saveImage(path, kitFormat, pixels, width, height);
  kept.reset();
  // The grab is drawn back over the frame, 10 pixels in from the corner.
  picture->blitRegion(0, 0, static_cast<float>(screenW), static_cast<float>(screenH), 10, 10, false, false);
  return written;
}
