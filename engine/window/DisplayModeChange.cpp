#include "DisplayModeChange.h"

using namespace kengine::platform;

namespace kengine::window {

// Captures the mode in force into `saved`, unless a mode set by the window is
// in force and the desktop's was captured before: a window that is activated
// while its own mode is set would otherwise capture that mode and never give
// the desktop back.
static void captureCurrentMode(DisplayMode *saved) {
  DisplayMode current;
  if (!getCurrentDisplayMode(&current)) return;
  if (current.desktop || saved->fields == 0) *saved = current;
}

bool setDisplayMode(DisplayMode *saved, short width, short height, short depth) {
  if (depth <= 0) depth = 16;
  DisplayMode request;
  captureCurrentMode(saved);
  if (width > 0 && height > 0) {
    request.fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    request.refreshRate = 75;
  } else {
    request.fields = DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    request.refreshRate = saved->refreshRate;
  }
  request.bitsPerPixel = depth;
  request.width = width;
  request.height = height;
  if (changeDisplayMode(request)) return true;
  // Once more without a refresh rate. A depth-only request carries its
  // non-positive size here and so fails.
  captureCurrentMode(saved);
  request.fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  return changeDisplayMode(request);
}

void restoreDisplayMode(const DisplayMode &saved) {
  if (saved.fields == 0) return;
  changeDisplayMode(saved);
}

}  // namespace kengine::window
