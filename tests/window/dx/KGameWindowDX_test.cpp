// The DirectX window on the software device, on a real X server (Xvfb):
// opening, the view, presenting and its 60 Hz pacing, the veil, screenshots
// with alpha 0, full-screen switches with the pictures' release and rebuild,
// quitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGraphicDX.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "KTTFont.h"
#include "graphics/dx/DXPictureShared.h"
#include "graphics/imagekit/ImageKit.h"
#include "platform/Platform.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"
#include "support/Screenshots.h"
#include "support/XInput.h"
#include "window/dx/DXWindowDevices.h"

namespace sd = kengine::softdevice;

namespace {

// Message boxes caught by the hook, each as "caption|text". SetUp empties the list, so a test that
// finds it empty knows that no failure was reported while its window opened.
std::vector<std::string> g_boxes;
void recordBox(const char *caption, const char *text) { g_boxes.push_back(std::string(caption) + "|" + text); }

// The process id in the name keeps test programs that run at the same time from writing over each
// other's files.
std::string tempPath(const char *name) {
  return static_cast<std::string>(::testing::TempDir()) + "dxwin_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector, so callers compare the size before they
// index into the bytes.
std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives a surface pixel as 0xRRGGBB, whatever the surface's own format. The result of getPixel is
// not looked at, and the value starts as black.
uint32_t pixelOf(sd::Surface *s, int x, int y) {
  uint32_t rgb = 0;
  s->getPixel(x, y, &rgb);
  return rgb;
}

// Writes a w x h PNG whose pixel (x, y) is colour(x, y).
void writePng(const std::string &path, int w, int h) {
  // Four bytes a pixel in the order blue, green, red, alpha, with the bottom row first, as
  // saveImage takes them.
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Turns the picture over so that y counts from the top: in a picture 6 high, y = 2 goes to
      // stored row 3.
      uint8_t *p = &bgra[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
      // Blue tells the column and green the row, so one pixel read back shows which texel landed
      // there: (3, 2) is red 200, green 20, blue 30. Sides must stay at 26 or less, or the
      // products no longer fit a byte.
      p[0] = static_cast<uint8_t>(x * 10);
      p[1] = static_cast<uint8_t>(y * 10);
      p[2] = 200;
      p[3] = 255;
    }
  // A fatal assertion in a helper ends the helper alone; the calling test runs on and fails again
  // when it loads the picture.
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, bgra.data(), w, h));
}

// A w x h grey mask whose blue channel (the alpha it gives) is 0 in the left
// half and 255 in the right half.
void writeHalfMask(const std::string &path, int w, int h) {
  // All rows are alike, so the bottom-first order needs no care here. With w = 8, columns 0 to 3
  // stay 0 and columns 4 to 7 become 255.
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) {
      uint8_t *p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  ASSERT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_PNG, bgra.data(), w, h));
}

// Each test owns the windows it opens. They are locals of the test body, so they are destroyed
// before TearDown runs, while the message box hook is still in place.
class DXWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    KSysTools::setMessageBoxHook(recordBox);
  }
  void TearDown() override { KSysTools::setMessageBoxHook(nullptr); }
  // Opens a windowed 32-bit window. The cast is unchecked and holds because K_DIRECTX is the kind
  // asked for. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value. Tests that send input find the window by this title, so the two must change together.
  std::unique_ptr<KGameWindowDX> open(int w = 320, int h = 240, bool wantDepth = false) {
    std::unique_ptr<KGameWindowDX> win(static_cast<KGameWindowDX *>(newGameWindow(K_DIRECTX, wantDepth)));
    EXPECT_NE(win, nullptr);
    EXPECT_TRUE(win->openWindow(static_cast<short>(w), static_cast<short>(h), 32, true, "Mirzan: Worms"));
    return win;
  }
};

}  // namespace

TEST_F(DXWindow, OpensWithWindowedSurfacesAndADevice) {
  auto win = open(800, 600);
  ASSERT_NE(win->devices().device, nullptr);
  EXPECT_EQ(win->getWidth(), 800);
  EXPECT_EQ(win->getHeight(), 600);
  EXPECT_FALSE(win->isFullScreen());
  EXPECT_EQ(win->devices().primarySurface->getWidth(), 800);
  EXPECT_EQ(win->devices().backBuffer->getWidth(), 800);
  EXPECT_EQ(win->devices().backBuffer->getFormat(), sd::FORMAT_X8R8G8B8);
  // In a window the back buffer is a plain off-screen surface; in full screen it is the surface
  // chained to the primary one, which the full-screen test checks.
  EXPECT_NE(win->devices().backBuffer->getCaps() & sd::CAPS_OFFSCREENPLAIN, 0u);
  EXPECT_EQ(win->devices().primarySurface->getClipWindow(), win->getWindowHandle());
  EXPECT_EQ(win->devices().depthBuffer, nullptr);
  EXPECT_TRUE(win->devices().device->isInScene());  // drawing before the first present is inside a scene
  EXPECT_TRUE(win->isAccelerated());
  EXPECT_TRUE(win->hasTextureRectangles());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(std::string(KGameWindowDX::CLASS_NAME), "ZEMA windowTitle DX");
  // A depth buffer when asked for, attached to the back buffer.
  auto deep = open(64, 48, true);
  // This second window is opened while the first is still alive, so both hold their own devices
  // here.
  ASSERT_NE(deep->devices().depthBuffer, nullptr);
  EXPECT_EQ(deep->devices().backBuffer->getAttachedZBuffer(), deep->devices().depthBuffer);
}

TEST_F(DXWindow, StateOperations) {
  auto win = open();
  struct Case {
    // The packed form is alpha, red, green, blue from the top byte down, each component times 255
    // and truncated: 0.5 gives 127, which is 0x7F. Nothing is clamped: blue 2 gives 510, or 0x1FE,
    // whose top bit lands in green.
    float r, g, b, a;
    uint32_t packed;
  } colors[] = {{0, 0, 1, 0, 255u},
                {1, 0, 0, 1, 0xFFFF0000u},
                {0.5f, 0.5f, 0.5f, 0.5f, 0x7F7F7F7Fu},
                {0, 0, 2, 0, 0x1FEu}};  // beyond 1 spills into the neighbour
  for (const Case &c : colors) {
    win->setClearColor(c.r, c.g, c.b, c.a);
    EXPECT_EQ(win->getClearColor(), c.packed);
  }
  // The frame time is whole milliseconds: 1000 / 60 is cut to 16. A negative cap gives 0 instead
  // of a negative time.
  win->setFrameRateCap(60);
  EXPECT_EQ(win->getFrameTimeMs(), 16u);
  win->setFrameRateCap(-5);
  EXPECT_EQ(win->getFrameTimeMs(), 0u);
  win->setBrightness(-2);
  EXPECT_EQ(win->getBrightness(), 0.0f);
  EXPECT_FALSE(win->isQuitRequested());
  win->requestQuit();
  EXPECT_TRUE(win->isQuitRequested());
}

TEST_F(DXWindow, CloseMessageRequestsQuitAndKeepsTheWindow) {
  auto win = open();
  // The message is handled before sendMessage returns, so the flag can be checked at once. Closing
  // is a request to the program, and the window must stay valid until its owner lets it go.
  kengine::platform::sendMessage(win->getWindowHandle(), kengine::platform::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win->isQuitRequested());
  EXPECT_TRUE(kengine::platform::isWindow(win->getWindowHandle()));
}

TEST_F(DXWindow, PresentShowsTheFrameAtSixtyHertz) {
  auto win = open();
  win->setClearColor(0, 0, 1, 1);
  // With its last argument true, setView fills the back buffer with the clear colour; nothing else
  // is drawn in this test.
  win->setView(0, 0, 0, 1, true);
  // The first argument false means no waiting for the focus, so the test does not depend on its
  // window being in front.
  win->presentFrame(false, true);
  EXPECT_EQ(pixelOf(win->devices().primarySurface, 10, 10), 0x0000FFu);
  // A present must leave a new scene open, or drawing for the next frame would fall outside one.
  EXPECT_TRUE(win->devices().device->isInScene());
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 12; ++i) win->presentFrame(false, true);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Twelve presents hold at least eleven full intervals, since the first may come partway through
  // one: 11 x 16.6 is 182.6 ms.
  EXPECT_GT(ms, 11 * 16.6);
  EXPECT_LT(ms, 12 * 16.7 + 1000);  // a busy machine may only make it slower
}

TEST_F(DXWindow, PresentsThroughXSharedMemory) {
  auto win = open(64, 48);
  win->setClearColor(0, 0, 1, 1);
  win->setView(0, 0, 0, 1, true);
  win->presentFrame(false, true);
  // Xvfb is a local server with MIT-SHM: the platform's own image is used.
  EXPECT_EQ(kengine::platform::lastPresentPath(), kengine::platform::PRESENT_X11_SHM);
  // clientToScreen changes the point in place, from the window's coordinates to the screen's.
  int x = 10, y = 10;
  kengine::platform::clientToScreen(win->getWindowHandle(), &x, &y);
  std::vector<uint32_t> px;
  // This reads the X server's screen and not a surface. The server may show the frame late, so
  // presents are repeated until the pixel is blue.
  EXPECT_TRUE(testx::waitFor([&] { return testx::readScreen(x, y, 1, 1, &px) && px[0] == 0x0000FFu; },
                             [&] { win->presentFrame(false, true); }));
}

TEST_F(DXWindow, OnlyChangedFramesAreSent) {
  auto win = open(64, 48);
  kengine::softdevice::DirectDraw *dd = win->devices().directDraw;
  // Each frame cleared to a colour, the first two alike.
  uint64_t sent[3];
  // Blue is one minus red, so the frames are blue, blue, red.
  const float reds[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    win->setClearColor(reds[i], 0, 1 - reds[i], 1);
    win->setView(0, 0, 0, 1, true);
    win->presentFrame(false, true);
    // The count is a running total: an equal value after the second present means that it sent
    // nothing.
    sent[i] = dd->framesSent();
  }
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], sent[1] + 1);
  EXPECT_EQ(pixelOf(win->devices().primarySurface, 10, 10), 0xFF0000u);
}

TEST_F(DXWindow, AnUnchangedFrameIsShownAgainWhereTheWindowLostIt) {
  // Presents of a frame that did not change send nothing, until the window
  // loses what it showed: covered by another window and uncovered, it shows
  // the frame again at the next present.
  auto win = open(64, 48);
  win->setClearColor(0, 0, 1, 1);
  win->setView(0, 0, 0, 1, true);
  int x = 0, y = 0;
  kengine::platform::clientToScreen(win->getWindowHandle(), &x, &y);
  // Looks at the window's centre on the real screen, because the surfaces hold the frame whether
  // or not the window still shows it.
  auto showsBlue = [&] {
    std::vector<uint32_t> px;
    return testx::readScreen(x + 32, y + 24, 1, 1, &px) && px[0] == 0x0000FFu;
  };
  ASSERT_TRUE(testx::waitFor(showsBlue, [&] { win->presentFrame(false, true); }));
  ASSERT_TRUE(testx::coverScreenArea(x, y, 64, 48));
  // Waits until the cover is really seen, without presenting. Otherwise the last wait could
  // succeed on the old picture before the window had lost anything.
  EXPECT_TRUE(testx::waitFor([&] { return !showsBlue(); }));
  testx::uncoverScreenArea();
  EXPECT_TRUE(testx::waitFor(showsBlue, [&] { win->presentFrame(false, true); }));
}

TEST_F(DXWindow, VeilDarkensAllButTheLastColumn) {
  auto win = open(64, 48);
  win->setClearColor(1, 1, 1, 1);
  win->setView(0, 0, 0, 1, true);
  win->setBrightness(0);
  win->presentFrame(false, true);
  // The default view is one pixel to the left, and so is the veil.
  EXPECT_EQ(pixelOf(win->devices().primarySurface, 0, 0), 0u);
  // The veil is as wide as the window but starts at column -1, so in 64 columns it ends at 62 and
  // column 63 keeps the white.
  EXPECT_EQ(pixelOf(win->devices().primarySurface, 62, 47), 0u);
  EXPECT_EQ(pixelOf(win->devices().primarySurface, 63, 20), 0xFFFFFFu);
  // The veil is a plain colour, and no picture's texture may stay recorded as current after it.
  EXPECT_EQ(KGraphicDX::Shared::currentTexture, nullptr);
}

TEST_F(DXWindow, ScreenshotsHaveAlphaZero) {
  auto win = open(80, 60);
  win->setClearColor(0.2f, 0.4f, 0.6f, 1);
  win->setView(0, 0, 0, 1, true);
  win->resetView();
  std::unique_ptr<KGraphic> pic(newGraphic());
  std::vector<uint32_t> red(16, 0xFF0000FFu);  // bytes red, 0, 0, 255
  ASSERT_TRUE(pic->createFromPixels(red.data(), 4, 4, true));
  pic->blitRegion(0, 0, 4, 4, 0, 0, false, false);  // the top-left corner
  std::string tga = tempPath("shot.tga");
  // A width of 0 asks for the full size even though a height is given: the file must hold 80 x 60
  // pixels.
  ASSERT_TRUE(win->saveScreenshot(tga.c_str(), K_SHOT_TGA, 0, 120));
  std::vector<uint8_t> file = readFile(tga);
  ASSERT_EQ(file.size(), 18u + 80 * 60 * 4);
  // TGA header fields: type 2 is uncompressed true colour, byte 16 is the bits per pixel, and a
  // descriptor of 0 declares no alpha bits and a bottom-left origin.
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17], 0);
  // Pixels follow the 18-byte header as blue, green, red, alpha, so every fourth byte from 21 on
  // is an alpha.
  for (size_t i = 18 + 3; i < file.size(); i += 4) ASSERT_EQ(file[i], 0) << i;
  // Bottom row first: the red corner is in the last row of the file.
  const uint8_t *topLeft = &file[18 + static_cast<size_t>(59) * 80 * 4];
  EXPECT_EQ(topLeft[0], 0);
  EXPECT_EQ(topLeft[2], 255);
  const uint8_t *bottomLeft = &file[18];
  EXPECT_EQ(bottomLeft[0], 153);  // 0.6 x 255 truncated
  EXPECT_EQ(bottomLeft[1], 102);
  EXPECT_EQ(bottomLeft[2], 51);
  // Taking the screenshot must not leave the scene closed, since drawing may go on in the same
  // frame.
  EXPECT_TRUE(win->devices().device->isInScene());
  // A thumbnail, and formats the kit does not write.
  std::string png = tempPath("thumb.png");
  ASSERT_TRUE(win->saveScreenshot(png.c_str(), K_SHOT_PNG, 16, 12));
  std::vector<uint8_t> pngBytes = readFile(png);
  kengine::imagekit::Image img(pngBytes.data(), pngBytes.size(), kengine::imagekit::FORMAT_PNG);
  EXPECT_EQ(img.getWidth(), 16);
  EXPECT_EQ(img.getHeight(), 12);
  EXPECT_FALSE(win->saveScreenshot(tempPath("x.raw").c_str(), 9, 0, 0));
  EXPECT_FALSE(win->saveScreenshot("/nonexistent-folder/shot.tga", K_SHOT_TGA, 0, 0));
  std::remove(tga.c_str());
  std::remove(png.c_str());
}

TEST_F(DXWindow, FullScreenSwitchesRebuildPictures) {
  int sw = 0, sh = 0;
  kengine::platform::getScreenSize(&sw, &sh);
  ASSERT_GT(sw, 0);
  // A window of the screen's own size can always go full screen.
  auto win = open(sw, sh, true);
  std::string png = tempPath("pic.png");
  writePng(png, 8, 6);
  std::unique_ptr<KGraphic> file(newGraphic()), owned(newGraphic());
  ASSERT_TRUE(file->loadImage(png.c_str(), true, true));
  std::vector<uint32_t> px(16, 0xFFFFFFFFu);
  // The marker lets the owner of a picture made from pixels notice the loss: the switch turns 1
  // into 2 and leaves the picture without a surface, while the one loaded from a file is rebuilt.
  owned->originMarker = 1;
  ASSERT_TRUE(owned->createFromPixels(px.data(), 4, 4, true));

  EXPECT_TRUE(win->setFullScreen(true));
  EXPECT_TRUE(win->isFullScreen());
  EXPECT_EQ(win->devices().depthBuffer, nullptr);  // never in full screen
  ASSERT_NE(win->devices().device, nullptr);
  EXPECT_NE(win->devices().primarySurface->getChained(), nullptr);
  EXPECT_EQ(win->devices().backBuffer, win->devices().primarySurface->getChained());
  EXPECT_EQ(owned->originMarker, 2);
  EXPECT_EQ(KGraphicDX::Shared::surfaceOf(*static_cast<KGraphicDX *>(owned.get())), nullptr);
  // The file picture draws again on the new device.
  win->setClearColor(0, 0, 0, 1);
  win->setView(0, 0, 0, 1, true);
  win->resetView();
  file->blitRegion(0, 0, 8, 6, 20, 30, false, false);
  // The picture's corner is at (20, 30), so this is its pixel (3, 2).
  EXPECT_EQ(pixelOf(win->devices().backBuffer, 23, 32), 200u << 16 | 20u << 8 | 30u);
  win->presentFrame(false, true);

  // setFullScreen returns the state the window ends in, not success, so false is the wanted answer
  // here.
  EXPECT_FALSE(win->setFullScreen(false));
  EXPECT_FALSE(win->isFullScreen());
  // The wish for a depth buffer given at creation outlasts full screen and is met again in the
  // window.
  EXPECT_NE(win->devices().depthBuffer, nullptr);
  win->setView(0, 0, 0, 1, true);
  win->resetView();
  file->blitRegion(0, 0, 8, 6, 20, 30, false, false);
  EXPECT_EQ(pixelOf(win->devices().backBuffer, 20, 30), 200u << 16);
  EXPECT_EQ(win->setFullScreen(false), false);  // already windowed
  EXPECT_TRUE(g_boxes.empty());
  std::remove(png.c_str());
}

TEST_F(DXWindow, FullScreenWithoutAModeOfItsSizeCoversTheDesktop) {
  int sw = 0, sh = 0;
  kengine::platform::getScreenSize(&sw, &sh);
  std::unique_ptr<KGameWindowDX> win(static_cast<KGameWindowDX *>(newGameWindow(K_DIRECTX, false)));
  // No display offers a mode this odd.
  ASSERT_TRUE(win->openWindow(333, 222, 32, false, "full"));
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_TRUE(win->isFullScreen());
  // The window takes the whole desktop while the surfaces keep the program's 333 x 222, so client
  // size and frame size differ here.
  EXPECT_EQ(win->getClientWidth(), sw);
  EXPECT_EQ(win->getClientHeight(), sh);
  // The device draws the program's frame.
  EXPECT_EQ(win->devices().primarySurface->getWidth(), 333);
  EXPECT_EQ(win->devices().backBuffer->getHeight(), 222);
}

TEST_F(DXWindow, FullScreenThatCannotBeHadIsReported) {
  std::unique_ptr<KGameWindow> win(newGameWindow(K_DIRECTX, false));
  // No display shows 8 bits per pixel.
  EXPECT_FALSE(win->openWindow(320, 240, 8, false, "full"));
  // Must be fatal: back() on an empty vector is undefined.
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes.back().find("Could not switch screen to 320x240 8 bits"), std::string::npos) << g_boxes.back();
  // Presenting without a device only lets messages through.
  win->presentFrame(false, true);
}

TEST_F(DXWindow, LostPrimarySurfaceIsRestoredAtPresent) {
  auto win = open(64, 48);
  // Marks every surface lost, as a display change may do; one present has to restore the back
  // buffer as well as the primary surface.
  win->devices().directDraw->markAllSurfacesLost();
  win->presentFrame(false, true);
  EXPECT_FALSE(win->devices().primarySurface->isLost());
  EXPECT_FALSE(win->devices().backBuffer->isLost());
}

TEST_F(DXWindow, SixteenBitFullScreenDrawsInFiveSixFive) {
  int sw = 0, sh = 0;
  kengine::platform::getScreenSize(&sw, &sh);
  std::unique_ptr<KGameWindowDX> win(static_cast<KGameWindowDX *>(newGameWindow(K_DIRECTX, false)));
  ASSERT_TRUE(win->openWindow(static_cast<short>(sw), static_cast<short>(sh), 16, false, "sixteen"));
  EXPECT_TRUE(g_boxes.empty());
  ASSERT_EQ(win->devices().backBuffer->getFormat(), sd::FORMAT_R5G6B5);
  win->setClearColor(1, 1, 1, 1);
  win->setView(0, 0, 0, 1, true);
  std::unique_ptr<KGraphic> grab(newGraphic());
  ASSERT_TRUE(grab->captureBackBuffer(nullptr));
  uint32_t rgb = 0;
  // The grab widens by shifting alone: five bits of 31 become 0xF8 and six bits of 63 become 0xFC.
  // getPixel on the 16-bit front surface below reports full white instead.
  KGraphicDX::Shared::surfaceOf(*static_cast<KGraphicDX *>(grab.get()))->getPixel(5, 5, &rgb);
  EXPECT_EQ(rgb, 0xF8FCF8u);  // 0xFFFF as the grab widens it
  win->presentFrame(false, true);
  EXPECT_EQ(pixelOf(win->devices().primarySurface, 5, 5), 0xFFFFFFu);  // the flipped front
  EXPECT_FALSE(win->setFullScreen(false));
  EXPECT_EQ(win->devices().backBuffer->getFormat(), sd::FORMAT_X8R8G8B8);
}

TEST_F(DXWindow, ShiftPrintScreenWritesAFrameWithAlphaZero) {
  auto win = open(160, 120);
  // Simulated keys go to the window that has the focus.
  ASSERT_TRUE(testx::focusWindow("Mirzan: Worms"));
  win->setClearColor(0, 1, 0, 1);
  win->setView(0, 0, 0, 1, true);
  win->presentFrame(false, true);
  // Number 1 was taken by an earlier run: it is kept, and the next free number is written.
  bool made = false;
  // The flag tells whether the test made this file itself; it is deleted at the end in that case
  // alone, so a real earlier screenshot survives.
  std::string earlier = testx::earlierScreenshot(1, &made);
  std::vector<uint8_t> earlierBytes = readFile(earlier);
  std::string file =
      std::string(KSysTools::getAppFolder()) + "/screenshot" + std::to_string(testx::freeScreenshotNumber(2)) + ".tga";
  ASSERT_TRUE(testx::xdotool({"keydown", "Shift_L", "keydown", "Print"}));
  // Both keys must register as held before the message is dispatched, or the shortcut would not be
  // seen.
  ASSERT_TRUE(testx::waitFor([] { return KInputState::isKeyDown(5) && KInputState::isKeyDown(97); }));
  // The release comes from another process after 0.3 seconds, so the keys are still down when
  // dispatchOneMessage starts and go up without this thread's help.
  int pid = testx::xdotoolAsync({"sleep", "0.3", "keyup", "Print", "keyup", "Shift_L"});
  win->dispatchOneMessage();
  EXPECT_TRUE(testx::finish(pid));
  testx::releaseAll();
  std::vector<uint8_t> tga = readFile(file);
  ASSERT_EQ(tga.size(), 18u + 160 * 120 * 4);
  // The back buffer after the present still holds the green frame.
  EXPECT_EQ(tga[18 + 1], 255);
  EXPECT_EQ(tga[18 + 2], 0);
  for (size_t i = 18 + 3; i < tga.size(); i += 4) ASSERT_EQ(tga[i], 0) << i;
  std::remove(file.c_str());
  EXPECT_EQ(readFile(earlier), earlierBytes);
  if (made) std::remove(earlier.c_str());
}

TEST_F(DXWindow, SoftwareCursorIsDrawnAtEachPresent) {
  auto win = open(160, 120);
  // The image is its width, its height, then the pixels. Being static, the array stays valid for
  // later presents.
  static uint32_t image[2 + 16 * 16];
  image[0] = image[1] = 16;
  for (int i = 0; i < 16 * 16; ++i) image[2 + i] = 0xFF00FFFFu;  // bytes 255, 255, 0, 255: yellow
  KInputState::freeSoftwareCursor();
  KInputState::setSoftwareCursorImage(image);
  win->setSoftwareCursor(true);
  win->setClearColor(0, 0, 0, 1);
  win->setView(0, 0, 0, 1, true);
  ASSERT_TRUE(testx::xdotool(
      {"search", "--onlyvisible", "--name", "Mirzan: Worms", "mousemove", "--window", "%1", "40", "30"}));
  ASSERT_TRUE(testx::waitFor([] { return KInputState::getMouseX() == 40 && KInputState::getMouseY() == 30; }));
  win->presentFrame(false, true);
  int x = KInputState::getMouseX(), y = KInputState::getMouseY();
  ASSERT_TRUE(x >= 0 && y >= 0 && x < 150 && y < 110) << x << "," << y;
  EXPECT_EQ(pixelOf(win->devices().primarySurface, x + 3, y + 3), 0xFFFF00u);
  // Twenty rows down is past the cursor's 16, so the black background must show.
  EXPECT_EQ(pixelOf(win->devices().primarySurface, x + 3, y + 20), 0u);
  KInputState::freeSoftwareCursor();
}

TEST_F(DXWindow, DeviceChangesBringBackEveryKindOfPicture) {
  const char *fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (access(fontFile, R_OK) != 0) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  int sw = 0, sh = 0;
  kengine::platform::getScreenSize(&sw, &sh);
  // Does not use open(), because the font's atlas has to be built between creating the window
  // object and opening it.
  std::unique_ptr<KGameWindowDX> win(static_cast<KGameWindowDX *>(newGameWindow(K_DIRECTX, false)));
  ASSERT_NE(win, nullptr);
  // A font whose atlas is built before the window has a device.
  KTTFont early(fontFile);
  early.setPixelHeight(24);
  early.setColor(1, 1, 1, 1);
  ASSERT_NE(early.getAtlas(), nullptr);
  // The window has the screen's own size, so the later switch to full screen finds a fitting mode.
  ASSERT_TRUE(win->openWindow(static_cast<short>(sw), static_cast<short>(sh), 32, true, "Mirzan: Worms"));

  std::string png = tempPath("pic.png"), mask = tempPath("mask.png");
  writePng(png, 8, 6);
  writeHalfMask(mask, 8, 6);
  std::unique_ptr<KGraphic> file(newGraphic()), masked(newGraphic()), memory(newGraphic());
  ASSERT_TRUE(file->loadImage(png.c_str(), true, true));
  ASSERT_TRUE(masked->loadImageWithMask(png.c_str(), mask.c_str(), true));
  {
    // The caller's bytes are gone after the load, and no file has the name.
    std::vector<uint8_t> bytes = readFile(png);
    // The picture can come back after a device change only from bytes it kept itself, because the
    // vector ends with this block.
    ASSERT_TRUE(memory->loadImageFromMemory("memory.png", bytes.data(), static_cast<int>(bytes.size()), true, true));
  }
  static uint32_t cursor[2 + 16 * 16];
  cursor[0] = cursor[1] = 16;
  for (int i = 0; i < 16 * 16; ++i) cursor[2 + i] = 0xFF00FFFFu;  // bytes 255, 255, 0, 255: yellow
  KInputState::freeSoftwareCursor();
  KInputState::setSoftwareCursorImage(cursor);
  // The window may not be mapped yet when it is first looked for.
  ASSERT_TRUE(testx::waitFor([] {
    // The search and the move are repeated as one step until the engine reads the pointer at (300,
    // 200), away from the pictures and the text.
    return testx::xdotool(
               {"search", "--onlyvisible", "--name", "Mirzan: Worms", "mousemove", "--window", "%1", "300", "200"}) &&
           KInputState::getMouseX() == 300 && KInputState::getMouseY() == 200;
  }));

  // Draws one picture of each kind and checks it on the back buffer. It runs on the first device
  // and again after each switch, with no picture reloaded in between.
  auto drawAndCheck = [&](const char *when) {
    SCOPED_TRACE(when);
    // Fetched at each call, because a switch replaces the surfaces and an older pointer would be
    // stale.
    sd::Surface *back = win->devices().backBuffer;
    win->setClearColor(0, 0, 0, 1);
    win->setView(0, 0, 0, 1, true);
    win->resetView();
    file->blitRegion(0, 0, 8, 6, 20, 30, false, false);
    masked->blitRegionAlpha(0, 0, 8, 6, 40, 30, false, false);
    memory->blitRegion(0, 0, 8, 6, 60, 30, false, false);
    early.drawText("Mirzan", 10, 60, 0);
    KInputState::drawSoftwareCursor();
    uint32_t texel = 200u << 16 | 20u << 8 | 30u;  // pixel (3, 2) of the picture
    EXPECT_EQ(pixelOf(back, 23, 32), texel) << "file";
    EXPECT_EQ(pixelOf(back, 41, 32), 0u) << "masked, transparent half";
    // Column 45 is column 5 of the picture, in the mask's opaque half, so blue is 50. Column 41 is
    // its column 1, which is transparent and leaves the black background.
    EXPECT_EQ(pixelOf(back, 45, 32), 200u << 16 | 20u << 8 | 50u) << "masked, opaque half";
    EXPECT_EQ(pixelOf(back, 63, 32), texel) << "memory";
    // Counts the pixels that are not black in the text's strip, which begins below the pictures. A
    // loose minimum is enough, since exact glyph shapes depend on the font.
    int lit = 0;
    for (int y = 60; y < 100; ++y)
      for (int x = 0; x < 200; ++x) lit += pixelOf(back, x, y) != 0;
    EXPECT_GT(lit, 50) << "font";
    int x = KInputState::getMouseX(), y = KInputState::getMouseY();
    // In a lambda this ends the lambda alone; the test goes on to the next switch.
    ASSERT_TRUE(x >= 0 && y >= 0 && x + 8 < sw && y + 8 < sh) << x << "," << y;
    EXPECT_EQ(pixelOf(back, x + 3, y + 3), 0xFFFF00u) << "software cursor";
  };
  drawAndCheck("on the first device");
  ASSERT_TRUE(win->setFullScreen(true));
  ASSERT_NE(win->devices().device, nullptr);
  drawAndCheck("after switching to full screen");
  ASSERT_FALSE(win->setFullScreen(false));
  drawAndCheck("after switching back to a window");
  // The cursor is shared state of KInputState that outlives the window, so it is cleared here for
  // the tests that follow.
  KInputState::freeSoftwareCursor();
  KInputState::setSoftwareCursorImage(nullptr);
  std::remove(png.c_str());
  std::remove(mask.c_str());
}
