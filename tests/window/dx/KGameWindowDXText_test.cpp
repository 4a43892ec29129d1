// Text on the DirectX window survives device changes: the font's atlas is an
// owner-built picture, marked lost by the switch and rebuilt by the font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "KEngineFactory.h"
#include "KTTFont.h"
#include "platform/Platform.h"
#include "platform/softdevice/Surface.h"
#include "window/dx/DXWindowDevices.h"

namespace {

// Draws text on a DirectX window, switches it to full screen and back, and draws again, counting
// lit pixels in the back buffer each time. The same font object is used throughout, so the text
// can only reappear if its glyphs are restored after each switch.
const char *kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Counts the pixels that are not black; x2 and y2 are exclusive.
int litPixels(KGameWindowDX *w, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      uint32_t rgb = 0;
      w->devices().backBuffer->getPixel(x, y, &rgb);
      n += rgb != 0;
    }
  return n;
}

}  // namespace

TEST(DXWindowText, FontAtlasIsRebuiltAfterDeviceChanges) {
  if (access(kFont, R_OK) != 0) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  int sw = 0, sh = 0;
  kengine::platform::getScreenSize(&sw, &sh);
  std::unique_ptr<KGameWindowDX> w(static_cast<KGameWindowDX *>(newGameWindow(K_DIRECTX, false)));
  ASSERT_TRUE(w->openWindow(static_cast<short>(sw), static_cast<short>(sh), 32, true, "text"));
  KTTFont font(kFont);
  font.setPixelHeight(24);
  font.setColor(1, 1, 1, 1);
  for (bool full : {true, false}) {
    w->setClearColor(0, 0, 0, 1);
    w->setView(0, 0, 0, 1, true);
    w->resetView();
    font.drawText("Mirzan", 10, 10, 0);
    EXPECT_GT(litPixels(w.get(), 0, 0, 200, 50), 50);
    w->presentFrame(false, true);
    EXPECT_EQ(w->setFullScreen(full), full);
    ASSERT_NE(w->devices().device, nullptr);
    w->setView(0, 0, 0, 1, true);
    w->resetView();
    // The cleared buffer must be empty first, so that the count after the redraw comes from new
    // glyphs and not from leftovers.
    EXPECT_EQ(litPixels(w.get(), 0, 0, 200, 50), 0);
    font.drawText("Mirzan", 10, 10, 0);
    EXPECT_GT(litPixels(w.get(), 0, 0, 200, 50), 50) << "after switching to full screen " << full;
  }
}
