// The software cursor is drawn by the window layer, which owns the picture
// it is drawn with: the input module keeps the image and the position and
// hands both to the drawer a window registers when it opens. So the input
// module needs nothing of the picture interface.
#pragma once

#include <cstdint>

namespace kengine::input {

struct CursorDrawer {
  // Draws the image record (width, height, then RGBA words) with its
  // top-left pixel at (x, y).
  void (*draw)(const uint32_t *image, int x, int y);
  // Lets go of what the drawer made; the next draw makes it again.
  void (*release)();
};

// Registers the drawer (null: the cursor is not drawn).
void setCursorDrawer(const CursorDrawer *drawer);

}  // namespace kengine::input
