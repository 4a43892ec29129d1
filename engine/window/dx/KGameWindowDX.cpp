/*
 * Draws a game window through a software device: it makes the window, surfaces and device,
 * presents frames and takes it all down again. openWindow and setFullScreen build in the same
 * order, surfaces first, then the device on the back buffer. Each new device is handed to pictures
 * and meshes, which are given null before it is deleted. Between calls a live device stays inside
 * an open scene; presentFrame and saveScreenshot end that scene for their work and begin it again.
 * Messages find their object through the window's user data, and m_quitRequested carries a close
 * request to presentFrame's wait.
 */
#include "KGameWindowDX.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "KGraphicDX.h"
#include "KInputState.h"
#include "KSysTools.h"
#include "WindowProcedure.h"
#include "graphics/dx/DXPictureShared.h"
#include "graphics/imagekit/ImageKit.h"
#include "mesh/dx/DXMeshShared.h"
#include "platform/Platform.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"
#include "window/CursorPicture.h"
#include "window/Screenshot.h"
#include "window/dx/DXView.h"
#include "window/dx/DXWindowDevices.h"

using namespace kengine::platform;
using namespace kengine::softdevice;

// The software cursor is drawn with this renderer's pictures.
static KGraphic *newCursorPicture() { return new (std::nothrow) KGraphicDX(); }

const char *const KGameWindowDX::CLASS_NAME = "ZEMA windowTitle DX";
// The constructor passes the addresses of both counters to the base, so all windows of this class
// share one frame clock and one screenshot numbering.
uint32_t KGameWindowDX::s_lastFrameTime = 0;
uint32_t KGameWindowDX::s_screenshotCounter = 0;

namespace {

// A colour component times 255, truncated toward zero; out-of-range floats saturate.
uint32_t component(float c) {
  // 1.0 gives 255 and 0.5 gives 127 (127.5 cut). A small negative wraps: -0.1 becomes -25, a huge
  // unsigned value.
  float v = c * 255.0f;
  // Written as a negated test so that NaN lands here too and gives 0. The bounds keep the cast to
  // int below defined, since a float beyond int's range must not be converted; 2147483520 is the
  // largest float under 2^31.
  if (!(v > -2147483520.0f)) return v != v ? 0u : 0x80000000u;
  if (v > 2147483520.0f) return 0x7FFFFF80u;
  return static_cast<uint32_t>(static_cast<int>(v));
}

void clearSurface(Surface *surface) {
  if (surface) surface->colorFill(nullptr, 0);
}

}  // namespace

KGameWindowDX::KGameWindowDX() : KGameWindowDX(false) {}

KGameWindowDX::KGameWindowDX(bool wantDepthBuffer)
    : KGameWindowBase(wantDepthBuffer, &s_screenshotCounter, &s_lastFrameTime), m_dx(new Devices) {}

// The device goes while the window still exists. Hook and callback are cleared before
// destroyWindow, so a message handled during destruction finds neither of them set.
KGameWindowDX::~KGameWindowDX() {
  m_softwareCursor = false;
  releaseDirectX();
  m_clearColor = 0;
  m_messageHook = nullptr;
  m_eventCallback = nullptr;
  m_frameTimeMs = 0;
  m_fullScreen = false;
  m_brightness = 1.0f;
  if (isWindow(m_windowHandle)) destroyWindow(m_windowHandle);
  m_windowHandle = nullptr;
}

bool KGameWindowDX::openWindow(short width, short height, short depth, bool windowed, const char *title) {
  if (isWindow(m_windowHandle)) {
    // A second opening replaces the window and its device.
    releaseDirectX();
    // Detached first, so a WM_DESTROY caused by the next call finds no object and does not set
    // m_quitRequested for the window about to be opened.
    setWindowUserData(m_windowHandle, nullptr);
    destroyWindow(m_windowHandle);
    m_windowHandle = nullptr;
  }
  // Tested after the old window is gone: a zero or negative size closes an open window and opens
  // nothing.
  if (width <= 0 || height <= 0) return false;
  m_width = width;
  m_height = height;
  m_depth = depth;
  m_fullScreen = !windowed;
  // A depth of -1 leaves the display mode alone.
  if (depth != -1) setDisplayMode(-1, -1, depth);

  WindowDesc desc;
  desc.title = title ? title : "";
  desc.width = width;
  desc.height = height;
  desc.style = windowed ? STYLE_WINDOWED : STYLE_POPUP;
  desc.openGL = false;
  desc.procedure = windowProcedure;
  desc.scale = openingScale();
  desc.resizable = m_resizable;
  desc.filter = m_nearestScaling ? SCALE_NEAREST : SCALE_AUTO;
  m_windowHandle = createWindow(desc);
  if (!m_windowHandle) return false;
  // Until this call windowProcedure gets a null object and handles messages without hook, callback
  // or full-screen key.
  setWindowUserData(m_windowHandle, this);
  showWindow(m_windowHandle);
  KInputState::initialize(m_windowHandle);
  kengine::window::setCursorPictureMaker(newCursorPicture);
  return createDisplay();
}

// The surfaces must come first, because the device is created on the back buffer.
bool KGameWindowDX::createDisplay() {
  if (!(m_fullScreen ? createSurfacesFullScreen() : createSurfacesWindowed())) return false;
  if (!createDevice()) return false;
  if (m_dx->device->setViewport(Viewport{0, 0, m_width, m_height, 0.0f, 1.0f}) != RESULT_OK) return false;
  KGraphicDX::Shared::setDirectXDevice(m_dx->directDraw, m_dx->device, m_dx->backBuffer, m_width, m_height);
  return true;
}

// Makes the object on first use and keeps it through later surface rebuilds; releaseDirectX
// deletes it. False means the allocation failed.
bool KGameWindowDX::getDirectDrawObjects() {
  // One object serves as the DirectDraw and the Direct3D interface.
  if (!m_dx->directDraw) m_dx->directDraw = new (std::nothrow) DirectDraw();
  return m_dx->directDraw != nullptr;
}

// Tolerates any partly built set, so a failed creation can leave its surfaces for this to free.
// The primary surface goes last because the ownership test for the back buffer still has to read
// its chain.
void KGameWindowDX::releaseSurfaces() {
  if (m_dx->depthBuffer) {
    delete m_dx->depthBuffer;
    m_dx->depthBuffer = nullptr;
  }
  // A flip chain's back buffer goes with its primary surface.
  if (m_dx->backBuffer && (!m_dx->primarySurface || m_dx->primarySurface->getChained() != m_dx->backBuffer))
    delete m_dx->backBuffer;
  // Cleared in both cases: a flip chain's back buffer is about to vanish with the primary surface.
  m_dx->backBuffer = nullptr;
  delete m_dx->primarySurface;
  m_dx->primarySurface = nullptr;
}

bool KGameWindowDX::createSurfacesWindowed() {
  if (!getDirectDrawObjects()) return false;
  if (m_dx->primarySurface) releaseSurfaces();
  if (m_dx->directDraw->setCooperativeLevel(m_windowHandle, COOP_NORMAL) != RESULT_OK) return false;
  SurfaceDesc primary;
  primary.width = m_width;
  primary.height = m_height;
  primary.caps = CAPS_PRIMARYSURFACE | CAPS_VIDEOMEMORY;
  if (m_dx->directDraw->createSurface(primary, &m_dx->primarySurface) != RESULT_OK) return false;
  SurfaceDesc back;
  back.width = m_width;
  back.height = m_height;
  back.caps = CAPS_OFFSCREENPLAIN | CAPS_3DDEVICE | CAPS_VIDEOMEMORY;
  if (m_dx->directDraw->createSurface(back, &m_dx->backBuffer) != RESULT_OK) return false;
  // Placed after the back buffer's creation, since the depth buffer is attached to it.
  if (m_wantDepthBuffer && !createDepthBuffer()) return false;
  // The clipper keeps presents inside the window's client area.
  m_dx->primarySurface->setClipWindow(m_windowHandle);
  clearSurface(m_dx->primarySurface);
  clearSurface(m_dx->backBuffer);
  return true;
}

bool KGameWindowDX::createSurfacesFullScreen() {
  if (!getDirectDrawObjects()) return false;
  if (m_dx->primarySurface || m_dx->backBuffer) releaseSurfaces();
  if (m_dx->directDraw->setCooperativeLevel(
          m_windowHandle, COOP_FULLSCREEN | COOP_ALLOWREBOOT | COOP_EXCLUSIVE | COOP_FPUSETUP) != RESULT_OK) {
    KSysTools::showMessageBox("Error", "could not change cooperative level");
    return false;
  }
  // Covers openWindow's -1: switching the mode needs a real depth, and the 16 stays in m_depth for
  // later switches.
  if (m_depth <= 0) m_depth = 16;
  if (m_dx->directDraw->setDisplayMode(m_width, m_height, m_depth) != RESULT_OK) {
    char text[96];
    std::snprintf(text, sizeof text, "Could not switch screen to %dx%d %d bits", m_width, m_height, m_depth);
    KSysTools::showMessageBox("Error", text);
    return false;
  }
  // In full screen the chain itself is drawn into, so the 3D capability is asked for here; in
  // windowed mode the separate back buffer carries it.
  SurfaceDesc primary;
  primary.width = m_width;
  primary.height = m_height;
  primary.caps = CAPS_PRIMARYSURFACE | CAPS_FLIP | CAPS_COMPLEX | CAPS_3DDEVICE | CAPS_VIDEOMEMORY;
  primary.backBufferCount = 1;
  if (m_dx->directDraw->createSurface(primary, &m_dx->primarySurface) != RESULT_OK) return false;
  // Borrowed from the chain, not owned: releaseSurfaces recognises it by this same getChained call
  // and does not delete it.
  m_dx->backBuffer = m_dx->primarySurface->getChained();
  if (!m_dx->backBuffer) return false;
  // No clipper and no z-buffer in full screen.
  m_dx->primarySurface->setClipWindow(nullptr);
  m_dx->backBuffer->setClipWindow(nullptr);
  clearSurface(m_dx->primarySurface);
  clearSurface(m_dx->backBuffer);
  return true;
}

// Takes the depth format of the first device type that offers one. If none does, creation is still
// tried, in video memory.
bool KGameWindowDX::createDepthBuffer() {
  const DeviceType types[] = {DEVICE_TNLHAL, DEVICE_HAL, DEVICE_MMX, DEVICE_RGB};
  PixelFormat format = FORMAT_D16;
  bool found = false;
  DeviceType foundFor = DEVICE_TNLHAL;
  for (DeviceType t : types) {
    if (m_dx->directDraw->findZBufferFormat(t, &format)) {
      found = true;
      foundFor = t;
      break;
    }
  }
  // The MMX and RGB types get their depth buffer in system memory, the two HAL types in video
  // memory.
  bool systemMemory = found && (foundFor == DEVICE_MMX || foundFor == DEVICE_RGB);
  SurfaceDesc desc;
  desc.width = m_width;
  desc.height = m_height;
  desc.caps = CAPS_ZBUFFER | (systemMemory ? CAPS_SYSTEMMEMORY : CAPS_VIDEOMEMORY);
  desc.hasFormat = true;
  desc.format = format;
  if (m_dx->directDraw->createSurface(desc, &m_dx->depthBuffer) != RESULT_OK) return false;
  // If attaching fails, the surface stays in m_dx and releaseSurfaces frees it later.
  return m_dx->backBuffer->attach(m_dx->depthBuffer) == RESULT_OK;
}

// Still passes on the DirectDraw object, which outlives the device when it is merely being
// replaced, as in setFullScreen.
void KGameWindowDX::releaseDevice() {
  if (!m_dx->device) return;
  // Pictures and meshes must not keep a device that no longer exists.
  KGraphicDX::Shared::setDirectXDevice(m_dx->directDraw, nullptr, nullptr, m_width, m_height);
  KMesh3DDX::Shared::setMeshDevice(m_width, m_height, nullptr);
  delete m_dx->device;
  m_dx->device = nullptr;
}

bool KGameWindowDX::createDevice() {
  if (m_dx->device) {
    m_dx->device->endScene();
    releaseDevice();
  }
  // Tried in this order; the first type that can be created is kept.
  const DeviceType types[] = {DEVICE_TNLHAL, DEVICE_HAL, DEVICE_RGB};
  bool made = false;
  for (DeviceType t : types)
    if (m_dx->directDraw->createDevice(t, m_dx->backBuffer, &m_dx->device) == RESULT_OK) {
      made = true;
      break;
    }
  if (!made) return false;
  if (m_dx->device->setViewport(Viewport{0, 0, m_width, m_height, 0.0f, 1.0f}) != RESULT_OK) return false;
  KGraphicDX::Shared::setDirectXDevice(m_dx->directDraw, m_dx->device, m_dx->backBuffer, m_width, m_height);
  KMesh3DDX::Shared::setMeshDevice(m_width, m_height, m_dx->device);
  // Drawing before the first present happens inside a scene.
  m_dx->device->beginScene();
  return true;
}

// Works at any stage, even on a window never opened, where the pointers are null. The order is
// device, surfaces, DirectDraw object, each being built on the next.
void KGameWindowDX::releaseDirectX() {
  if (m_dx->device) releaseDevice();
  // releaseDevice left the DirectDraw object with the pictures; this takes that away as well,
  // before it is deleted.
  KGraphicDX::Shared::setDirectXDevice(nullptr, nullptr, nullptr, m_width, m_height);
  KMesh3DDX::Shared::setMeshDevice(m_width, m_height, nullptr);
  releaseSurfaces();
  delete m_dx->directDraw;
  m_dx->directDraw = nullptr;
}

// The x offset is -1, not 0, so the software cursor and the veil, both drawn after a reset, share
// that offset.
void KGameWindowDX::resetView() { setView(-1, 0, 0, 1, false); }

void KGameWindowDX::setView(float offsetX, float offsetY, float angleDegrees, float zoom, bool clear) {
  if (!m_dx->device) return;
  kengine::dxview::apply(m_dx->device, m_dx->backBuffer, m_width, m_height, offsetX, offsetY, angleDegrees, zoom, clear,
                         m_wantDepthBuffer, m_clearColor);
}

// Opaque (1, 0.5, 0) packs to 0xFFFF7F00.
void KGameWindowDX::setClearColor(float r, float g, float b, float a) {
  // No masking: a component beyond 1 spills into its neighbour.
  m_clearColor = (component(a) << 24) | (component(r) << 16) | (component(g) << 8) | component(b);
}

// Sets the flag without posting a message; presentFrame's minimised wait tests it before each
// message.
void KGameWindowDX::requestQuit() { m_quitRequested = true; }

void KGameWindowDX::drawVeil() {
  resetView();
  float alpha = 1.0f - m_brightness;
  m_dx->device->setRenderState(RS_ALPHABLENDENABLE, 1);
  m_dx->device->setTexture(0, nullptr);
  uint32_t color = component(alpha) << 24;
  float w = m_width, h = m_height;
  // Two triangles cover the window; y runs from 0 to -h because screen y counts down in this view.
  LVertex v[6] = {{0, 0, 0, 0, color, 0, 0, 0},  {w, 0, 0, 0, color, 0, 0, 0},  {w, -h, 0, 0, color, 0, 0, 0},
                  {w, -h, 0, 0, color, 0, 0, 0}, {0, -h, 0, 0, color, 0, 0, 0}, {0, 0, 0, 0, color, 0, 0, 0}};
  m_dx->device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, v, 6, DRAW_WAIT);
  // Stage 0 was emptied without the pictures' knowledge, so their record of the current texture is
  // reset to match.
  KGraphicDX::Shared::currentTexture = nullptr;
}

void KGameWindowDX::presentFrame(bool waitWhileInactive, bool resetViewAfter) {
  // Without a device nothing is drawn or paced, but messages still flow, so the window keeps
  // responding.
  if (!m_dx->device) {
    dispatchOneMessage();
    return;
  }
  if (m_softwareCursor) {
    resetView();
    KInputState::drawSoftwareCursor();
  }
  // Drawn after the cursor, so the cursor darkens with the picture.
  if (m_brightness < 1.0f) drawVeil();
  m_dx->device->endScene();
  uint32_t t0 = KSysTools::getTimeMs();
  if (m_dx->primarySurface->isLost() && !m_quitRequested) {
    m_dx->primarySurface->restore();
    // In full screen the back buffer belongs to the primary's chain and is not restored
    // separately.
    if (!m_fullScreen && m_dx->backBuffer->isLost()) m_dx->backBuffer->restore();
  }
  m_dx->directDraw->waitForVerticalBlank();
  if (!m_fullScreen) {
    Rect source{0, 0, m_width, m_height};
    m_dx->directDraw->blit(m_dx->primarySurface, &source, m_dx->backBuffer, &source);
  } else {
    m_dx->directDraw->flip(m_dx->primarySurface);
  }
  if (resetViewAfter) resetView();
  dispatchOneMessage();
  // A quit requested while minimised ends the wait, as in the background wait.
  while (!m_quitRequested && isWindow(m_windowHandle) && isMinimized(m_windowHandle)) {
    Message m;
    if (getMessage(&m)) {
      translateMessage(&m);
      dispatchMessage(&m);
    }
  }
  // Tested again, because a callback run by the dispatch may have lost the device, for example
  // through a setFullScreen that could not rebuild it.
  if (m_dx->device) m_dx->device->beginScene();
  endFrame(t0, waitWhileInactive);
}

// Pictures let go of their surfaces before the device goes, and get them back once both surfaces
// and device are rebuilt. The result is the recorded mode, not a report that the rebuild worked.
bool KGameWindowDX::setFullScreen(bool fullScreen) {
  if (fullScreen == m_fullScreen) return m_fullScreen;
  KGraphicDX::Shared::releaseAllSurfaces();
  m_fullScreen = fullScreen;
  if (m_dx->device) {
    m_dx->device->endScene();
    releaseDevice();
  }
  if (!fullScreen) {
    // Leaving full screen needs the DirectDraw object to restore the display mode; entering it
    // does not, as createSurfacesFullScreen makes one if needed.
    if (isWindow(m_windowHandle) && m_dx->directDraw) {
      m_dx->directDraw->restoreDisplayMode();
      setWindowStyle(m_windowHandle, STYLE_WINDOWED, -1, -1, m_width, m_height);
      if (createSurfacesWindowed() && createDevice()) KGraphicDX::Shared::restoreAllSurfaces();
    }
    return m_fullScreen;
  }
  if (isWindow(m_windowHandle)) {
    setWindowStyle(m_windowHandle, STYLE_POPUP, 0, 0, m_width, m_height);
    if (createSurfacesFullScreen() && createDevice()) KGraphicDX::Shared::restoreAllSurfaces();
  }
  return m_fullScreen;
}

void KGameWindowDX::setFrameRateCap(int framesPerSecond) {
  // Whole milliseconds: 60 frames per second gives 16. Zero means no cap, which is also the result
  // for rates above 1000.
  m_frameTimeMs = framesPerSecond > 0 ? 1000u / static_cast<uint32_t>(framesPerSecond) : 0u;
}

bool KGameWindowDX::hasTextureRectangles() { return true; }
bool KGameWindowDX::isAccelerated() { return true; }
void KGameWindowDX::setTextureRectangles(bool) {}
// Values above 1 are stored, but presentFrame draws no veil for them, so they look like 1.
void KGameWindowDX::setBrightness(float brightness) { m_brightness = brightness < 0.0f ? 0.0f : brightness; }

bool KGameWindowDX::saveScreenshot(const char *path, int format, int width, int height) {
  int kitFormat = kengine::window::screenshotKitFormat(format);
  if (!kitFormat) return false;  // nothing is written for another format
  if (!path || !m_dx->device || !m_dx->backBuffer) return false;
  // The back buffer is read outside a scene; from here on both outcomes reach the beginScene
  // below.
  m_dx->device->endScene();
  // Memory that runs out at any step fails the screenshot; nothing is
  // written, and the frame goes on inside a scene.
  bool written = false;
  try {
    written = writeScreenshot(path, kitFormat, width, height);
  } catch (const std::bad_alloc &) {
    written = false;
  }
  m_dx->device->beginScene();
  return written;
}

bool KGameWindowDX::writeScreenshot(const char *path, int kitFormat, int width, int height) {
  // For a requested size, the frame is captured and drawn back scaled into the top left corner of
  // the back buffer, then read from there: 320 x 240 overwrites that corner. If either side is
  // zero or negative, the window's own size is used.
  if (width > 0 && height > 0) {
    std::unique_ptr<KGraphicDX> picture(new KGraphicDX());
    if (!picture->captureBackBuffer(nullptr)) return false;
    picture->stretchRegionAlpha(0, 0, m_width, m_height, 0, 0, static_cast<float>(width), static_cast<float>(height), 1,
                                0, false, false, 0, 0);
  } else {
    width = m_width;
    height = m_height;
  }
  if (width > kengine::imagekit::MAX_SIDE || height > kengine::imagekit::MAX_SIDE) return false;
  // Widened to size_t before multiplying, so the product is not formed in int; 640 x 480 takes
  // 1,228,800 bytes.
  std::unique_ptr<uint8_t, void (*)(void *)> pixels(
      static_cast<uint8_t *>(std::calloc(static_cast<size_t>(width) * height, 4)), std::free);
  if (!pixels) return false;
  // Pixel by pixel, as a device context reads them: blue, green, red and an
  // alpha of 0, bottom row first.
  for (int y = 0; y < height; ++y) {
    // With a height of 480, screen row 0 goes to buffer row 479 and row 479 to buffer row 0.
    uint8_t *row = pixels.get() + static_cast<size_t>(height - 1 - y) * width * 4;
    for (int x = 0; x < width; ++x) {
      // Starts at 0, so a pixel that getPixel does not fill in is stored as black.
      uint32_t rgb = 0;
      m_dx->backBuffer->getPixel(x, y, &rgb);
      // The lowest byte is blue: 0xFF8000 is stored as 00, 80, FF.
      row[x * 4] = static_cast<uint8_t>(rgb);
      row[x * 4 + 1] = static_cast<uint8_t>(rgb >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(rgb >> 16);
      row[x * 4 + 3] = 0;
    }
  }
  return kengine::imagekit::saveImage(path, kitFormat, pixels.get(), width, height);
}

// The program's hook and callback come first, then the full-screen key, then the handling here; a
// message taken by an earlier step goes no further.
intptr_t KGameWindowDX::windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  KGameWindowDX *self = static_cast<KGameWindowDX *>(getWindowUserData(window));
  if (self && self->offerMessage(window, message, wParam, lParam)) return 0;
  if (self && self->takeFullScreenKey(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      // WM_CLOSE stops here: the window stays open until the program ends.
      if (self) self->m_quitRequested = true;
      postQuitMessage(0);
      return 0;
    case WM_MOUSEWHEEL:
      // Reached when no callback consumed the message. The cast to short restores the sign: a high
      // word of 0xFF88 is -120.
      KInputState::setWheelDelta(static_cast<short>(hiWord(wParam)));
      return 0;
    default:
      return defWindowProc(window, message, wParam, lParam);
  }
}
