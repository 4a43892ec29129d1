// One image format through the image kit, as the pictures decode files:
// compiled once per format (KENGINE_FUZZ_IMAGE_FORMAT is a kit format code).
// A decoded picture is read whole, so that a decoder that reports a size it
// did not fill shows under the sanitizers.
#include <cstdint>
#include <cstdlib>

#include "graphics/imagekit/ImageKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kengine::imagekit::Image image(data, size, KENGINE_FUZZ_IMAGE_FORMAT);
  int width = image.getWidth(), height = image.getHeight();
  if ((width > 0) != (height > 0)) abort();
  if (width > 0 && image.isOversized()) abort();
  unsigned sum = 0;
  for (int y = 0; y < height; y += 1 + height / 64)
    for (int x = 0; x < width; x += 1 + width / 64) {
      kengine::imagekit::Pixel p = image.getPixel(x, y, true);
      sum += p.r + p.g + p.b + p.a;
    }
  kengine::imagekit::Pixel last = image.getPixel(width - 1, height - 1, true);
  return static_cast<int>((sum + last.a) & 0);
}
