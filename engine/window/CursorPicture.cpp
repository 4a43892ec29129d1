#include "window/CursorPicture.h"

#include <cstddef>
#include <new>
#include <vector>

#include "KGraphic.h"
#include "input/SoftwareCursor.h"

namespace {

KGraphic *s_picture = nullptr;
// The array the picture was made from. Never destroyed: a window kept in a
// static may free the cursor after the program's statics are gone.
std::vector<uint32_t> &s_pixels = *new std::vector<uint32_t>();
kengine::window::CursorPictureMaker s_maker = nullptr;

// Makes the picture's content from the image record. The picture is given a
// copy: the record is the caller's read-only data, and the picture may write
// into its array (colour key) and keep its address.
void build(const uint32_t *image) {
  uint32_t w = image[0], h = image[1];
  // Owner-built: the picture reads 2 once a device change has lost it.
  s_picture->originMarker = 1;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return;
  try {
    s_pixels.assign(image + 2, image + 2 + static_cast<size_t>(w) * h);
  } catch (const std::bad_alloc &) {
    s_pixels.clear();
    return;
  }
  s_picture->createFromPixels(s_pixels.data(), static_cast<int>(w), static_cast<int>(h), false);
}

void draw(const uint32_t *image, int x, int y) {
  if (!s_picture) {
    // Nothing is drawn until a window has handed over its picture maker.
    if (!s_maker) return;
    s_picture = s_maker();
    if (!s_picture) return;
    build(image);
  } else if (s_picture->originMarker == 2) {
    build(image);
  }
  s_picture->blitRegionAlpha(0, 0, 16, 16, static_cast<short>(x), static_cast<short>(y), false, false);
}

void release() {
  delete s_picture;
  s_picture = nullptr;
  s_pixels.clear();
  s_pixels.shrink_to_fit();
}

const kengine::input::CursorDrawer s_drawer = {draw, release};

}  // namespace

void kengine::window::setCursorPictureMaker(CursorPictureMaker maker) {
  if (maker != s_maker) release();
  s_maker = maker;
  kengine::input::setCursorDrawer(&s_drawer);
}
