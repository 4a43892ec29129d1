#include "KGameWindowGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "KGraphicGL.h"
#include "KInputState.h"
#include "KMesh3DGL.h"
#include "KSysTools.h"
#include "WindowIcon.h"
#include "WindowProcedure.h"
#include "platform/Platform.h"
#include "window/CursorPicture.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

using namespace kengine::platform;

// The software cursor is drawn with this renderer's pictures.
static KGraphic *newCursorPicture() { return new (std::nothrow) KGraphicGL(); }

// Static, so windows of this class share one frame time and one screenshot count; the constructor
// hands their addresses to the base class.
uint32_t KGameWindowGL::s_lastFrameTime = 0;
uint32_t KGameWindowGL::s_screenshotCounter = 0;

KGameWindowGL::KGameWindowGL() : KGameWindowGL(false) {}

KGameWindowGL::KGameWindowGL(bool wantDepthBuffer)
    : KGameWindowBase(wantDepthBuffer, &s_screenshotCounter, &s_lastFrameTime) {}

// The order matters: the software cursor uses OpenGL pictures, so it goes while the context still
// exists, then the context, then its window, and then the display mode.
KGameWindowGL::~KGameWindowGL() {
  KInputState::freeSoftwareCursor();
  // Dropped before destroyWindow, during which windowProcedure can still reach this object through
  // the user data.
  m_messageHook = nullptr;
  m_eventCallback = nullptr;
  KInputState::showMouseCursor();
  if (m_hasContext) {
    makeGLCurrent(nullptr);
    deleteGLContext(m_windowHandle);
    m_hasContext = false;
  }
  if (isWindow(m_windowHandle)) {
    destroyWindow(m_windowHandle);
    m_windowHandle = nullptr;
  }
  restoreDisplayMode();
  m_quitRequested = true;
}

static bool containsAny(const std::string &text, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// glGetString gives null when no context is current; that becomes an empty text, which matches no
// renderer name.
static std::string lowerGLString(GLenum name) {
  const char *s = reinterpret_cast<const char *>(glGetString(name));
  std::string text = s ? s : "";
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return text;
}

bool KGameWindowGL::openWindow(short width, short height, short depth, bool windowed, const char *title) {
  if (isWindow(m_windowHandle)) {
    // A second opening replaces the window without asking to quit.
    setWindowUserData(m_windowHandle, nullptr);
    destroyWindow(m_windowHandle);
    m_windowHandle = nullptr;
    m_hasContext = false;
  }
  m_width = width;
  m_height = height;
  m_depth = depth;
  KGraphicGL::SetScreenSize(width, height, depth);
  KMesh3DGL::setScreenSize(width, height);

  WindowDesc desc;
  desc.title = title ? title : "";
  desc.width = width;
  desc.height = height;
  if (windowed) {
    m_fullScreen = false;
    desc.style = STYLE_WINDOWED;
    if (depth != -1) setDisplayMode(-1, -1, depth);
  } else {
    m_fullScreen = true;
    desc.style = STYLE_POPUP;
    setDisplayMode(width, height, depth);
  }
  desc.openGL = true;
  desc.colorBits = static_cast<unsigned char>(depth);
  desc.depthBits = m_wantDepthBuffer ? 16 : 0;
  desc.procedure = windowProcedure;
  desc.scale = openingScale();
  desc.resizable = m_resizable;
  desc.filter = m_nearestScaling ? SCALE_NEAREST : SCALE_AUTO;
  m_windowHandle = createWindow(desc);
  if (!m_windowHandle) return false;
  setWindowUserData(m_windowHandle, this);
  kengine::window::applyExecutableIcon(m_windowHandle);
  // KSysTools::wait lets window messages through one at a time from now on.
  KSysTools::setMessagePump(kengine::window::pumpOneMessage);

  setWindowTitle(desc.title);
  // The context comes before the window is shown: a window that cannot draw
  // is never seen.
  if (!createGLContext(m_windowHandle) || !makeGLCurrent(m_windowHandle)) {
    setWindowUserData(m_windowHandle, nullptr);
    destroyWindow(m_windowHandle);
    m_windowHandle = nullptr;
    return false;
  }
  m_hasContext = true;
  showWindow(m_windowHandle);
  KInputState::initialize(m_windowHandle);
  kengine::window::setCursorPictureMaker(newCursorPicture);
  m_accelerated = true;

  std::string extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS))
                               ? reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS))
                               : "";
  m_hasSwapControl = setSwapInterval(1);
  m_textureRectangles = containsAny(extensions, {"GL_EXT_texture_rectangle", "GL_NV_texture_rectangle"});

  KGraphicGL::SetScreenSize(width, height, depth);
  KInputState::initialize(m_windowHandle);
  KSysTools::startUp();

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  // The first frame never waits for the foreground: a window that opens
  // behind another program's comes back from here all the same.
  presentFrame(false, true);

  // The generic software renderers (Windows' own, Mesa's) are not accelerated.
  std::string vendor = lowerGLString(GL_VENDOR);
  std::string renderer = lowerGLString(GL_RENDERER);
  if (vendor.find("microsoft corporation") != std::string::npos ||
      containsAny(renderer, {"gdi generic", "llvmpipe", "softpipe", "swrast"}))
    m_accelerated = false;

  resetView();
  glViewport(0, 0, width, height);
  return true;
}

void KGameWindowGL::resetView() { setView(0, 0, 0, 1, false); }

// A point meets these transforms in reverse order. In an 800 by 600 window with offset (100, 0),
// zoom 2 and no angle, (400, 300) shifts to (450, 300), becomes (50, 0) about the centre, scales
// to (100, 0) and lands on (500, 300). Dividing by zoom thus keeps the offset in screen pixels;
// the angle turns the offset too.
void KGameWindowGL::setView(float offsetX, float offsetY, float angleDegrees, float zoom, bool clear) {
  if (!m_hasContext) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, m_width, 0, m_height, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  if (clear) {
    glClearColor(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  float halfW = static_cast<float>(m_width / 2), halfH = static_cast<float>(m_height / 2);
  glLoadIdentity();
  glTranslatef(halfW, halfH, 0);
  glRotatef(angleDegrees, 0, 0, 1);
  // A z scale of 0 flattens drawing onto z = 0, inside the range given to glOrtho.
  glScalef(zoom, zoom, 0);
  glTranslatef(-halfW, -halfH, 0);
  // At zoom 0 everything collapses onto the centre, and the test avoids a division by zero.
  if (zoom != 0) glTranslatef(offsetX / zoom, offsetY / zoom, 0);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, m_width, m_height);
  glDisable(GL_DITHER);
}

// Stored only; it shows at the next setView with clear set.
void KGameWindowGL::setClearColor(float r, float g, float b, float a) {
  m_clearColor[0] = r;
  m_clearColor[1] = g;
  m_clearColor[2] = b;
  m_clearColor[3] = a;
}

void KGameWindowGL::requestQuit() {
  m_quitRequested = true;
  postQuitMessage(0);
}

// Returns the mode now in force, not success: without a window, a request to leave full screen
// returns true.
bool KGameWindowGL::setFullScreen(bool fullScreen) {
  if (fullScreen == m_fullScreen) return m_fullScreen;
  if (!fullScreen) {
    if (!isWindow(m_windowHandle)) return true;
    restoreDisplayMode();
    setWindowStyle(m_windowHandle, STYLE_WINDOWED, -1, -1, m_width, m_height);
    m_fullScreen = false;
    return false;
  }
  if (!isWindow(m_windowHandle)) return false;
  setDisplayMode(m_width, m_height, m_depth);
  setWindowStyle(m_windowHandle, STYLE_POPUP, 0, 0, m_width, m_height);
  m_fullScreen = true;
  return true;
}

// Blends black over the frame. At brightness 0.75 alpha is 0.25, so a channel of 200 becomes 150.
void KGameWindowGL::drawVeil() {
  resetView();
  float alpha = 1.0f - m_brightness;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_RECTANGLE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, alpha);
  glBegin(GL_QUADS);
  glVertex3i(0, m_height, 0);
  glVertex3i(m_width, m_height, 0);
  glVertex3i(m_width, 0, 0);
  glVertex3i(0, 0, 0);
  glEnd();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  // Resets the picture module's record of the bound texture, since texturing was switched off
  // behind its back.
  KGraphicGL::boundTexture = -1;
}

void KGameWindowGL::presentFrame(bool waitWhileInactive, bool resetViewAfter) {
  if (m_softwareCursor) {
    resetView();
    KInputState::drawSoftwareCursor();
  }
  uint32_t t0 = KSysTools::getTimeMs();
  if (m_hasSwapControl) setSwapInterval(1);
  if (m_brightness < 1 && m_hasContext) drawVeil();
  swapBuffers(m_windowHandle);
  if (resetViewAfter) resetView();
  dispatchOneMessage();
  endFrame(t0, waitWhileInactive);
  // The events that came during the frame cap's wait are read now, just
  // before the next frame is drawn: a window destroyed meanwhile has its
  // context let go before anything is drawn for it.
  queuedMessageCount();
}

void KGameWindowGL::repaint() {
  // The back buffer still holds the frame last presented.
  if (m_hasContext) swapBuffers(m_windowHandle);
}

// Whole milliseconds: 60 gives 16, and anything above 1000 gives 0, the same as no cap.
void KGameWindowGL::setFrameRateCap(int framesPerSecond) {
  if (framesPerSecond > 0) {
    m_frameTimeMs = 1000 / static_cast<uint32_t>(framesPerSecond);
    return;
  }
  m_frameTimeMs = 0;
  if (framesPerSecond < 0 && m_hasSwapControl) setSwapInterval(0);
}

bool KGameWindowGL::hasTextureRectangles() { return m_textureRectangles; }
bool KGameWindowGL::isAccelerated() { return m_accelerated; }
void KGameWindowGL::setTextureRectangles(bool available) { m_textureRectangles = available; }
void KGameWindowGL::setBrightness(float brightness) { m_brightness = brightness; }

// Matters only in full screen: losing the foreground gives the desktop its mode back, and
// regaining it sets the game's mode again.
void KGameWindowGL::onActivateApp(bool active) {
  if (!m_fullScreen || !isWindow(m_windowHandle)) return;
  if (!active) {
    restoreDisplayMode();
    kengine::platform::minimizeWindow(m_windowHandle);
  } else {
    setDisplayMode(m_width, m_height, m_depth);
  }
}

intptr_t KGameWindowGL::windowProcedure(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  KGameWindowGL *self = static_cast<KGameWindowGL *>(getWindowUserData(window));
  if (self && self->offerMessage(window, message, wParam, lParam)) return 0;
  if (self && self->takeFullScreenKey(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      // WM_CLOSE stops here: the window stays open until the program ends.
      if (self) self->m_quitRequested = true;
      return 0;
    case WM_PAINT:
      // In the foreground the content stays invalid and WM_PAINT comes again
      // whenever nothing else is queued. In the background the last frame is
      // shown again and the message returns: a repaint never presents a frame
      // of its own nor waits for the foreground, so exposures arriving while
      // the main loop waits there never nest one frame inside another.
      if (!self || self->isForeground()) return 0;
      validateWindow(window);
      self->repaint();
      return 0;
    case WM_ACTIVATEAPP:
      if (self) self->onActivateApp(wParam != 0);
      return 0;
    case WM_MOUSEWHEEL:
      KInputState::setWheelDelta(static_cast<short>(hiWord(wParam)));
      return 0;
    default:
      return defWindowProc(window, message, wParam, lParam);
  }
}
