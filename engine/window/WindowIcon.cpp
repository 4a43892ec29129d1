/*
 * Decodes the PNG icon linked into the program, turns it into top-down RGBA bytes and hands these
 * to the platform window.
 */
#include "WindowIcon.h"

#include <vector>

#include "graphics/imagekit/ImageKit.h"
#include "platform/Platform.h"

// The program's icon resource: defined by the program when it has one.
extern "C" {
// Weak symbols let the program link without an icon; their addresses are then null.
extern const unsigned char kengineIcon160[] __attribute__((weak));
extern const unsigned int kengineIcon160Size __attribute__((weak));
}

namespace kengine::window {

void applyExecutableIcon(KWindowHandle window) {
  // The address of the size is tested before its value, since reading an undefined weak variable
  // would crash.
  if (!kengineIcon160 || !&kengineIcon160Size || kengineIcon160Size == 0) return;
  kengine::imagekit::Image image(kengineIcon160, kengineIcon160Size, kengine::imagekit::FORMAT_PNG);
  int width = image.getWidth(), height = image.getHeight();
  if (width <= 0 || height <= 0) return;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // The kit counts rows from the bottom.
      kengine::imagekit::Pixel p = image.getPixel(x, height - 1 - y, true);
      // Four bytes per pixel, top row first.
      uint8_t *out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
      out[3] = p.a;
    }
  }
  kengine::platform::setWindowIcon(window, rgba.data(), width, height);
}

}  // namespace kengine::window
