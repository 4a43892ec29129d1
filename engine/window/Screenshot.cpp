/*
 * Translates the public screenshot format numbers into the image kit's own, with 0 as the refusal
 * that callers test before doing any work.
 */
#include "window/Screenshot.h"

#include "KGameWindow.h"
#include "graphics/imagekit/ImageKit.h"

namespace kengine::window {

int screenshotKitFormat(int shotFormat) {
  switch (shotFormat) {
    case K_SHOT_BMP:
      return imagekit::FORMAT_BMP;
    case K_SHOT_JPEG:
      return imagekit::FORMAT_JPG;
    case K_SHOT_TGA:
      return imagekit::FORMAT_TGA;
    case K_SHOT_PNG:
      return imagekit::FORMAT_PNG;
    default:
      return 0;
  }
}

}  // namespace kengine::window
