/*
 * Holds the state and operations that do not depend on the renderer, mostly by passing the native
 * handle to the platform layer and the hook, callback and quit flag to the shared window helpers.
 * A derived window sets the handle and the size, calls offerMessage and then takeFullScreenKey
 * from its window procedure, and ends a present with endFrame. The window options live in members,
 * so they can be chosen before a window exists.
 */
#include "KGameWindowBase.h"

#include "DisplayModeChange.h"
#include "WindowProcedure.h"
#include "platform/Platform.h"

// Deriving from the platform's DisplayMode here lets the header declare the type without including
// the platform header.
struct KGameWindowBase::SavedMode : kengine::platform::DisplayMode {};

KGameWindowBase::KGameWindowBase(bool wantDepthBuffer, uint32_t *screenshotCounter, uint32_t *lastFrameTime)
    : m_wantDepthBuffer(wantDepthBuffer),
      m_savedMode(new SavedMode),
      m_screenshotCounter(screenshotCounter),
      m_lastFrameTime(lastFrameTime) {}

// Defined here because unique_ptr needs the complete SavedMode to delete it, and the header only
// declares that type.
KGameWindowBase::~KGameWindowBase() = default;

bool KGameWindowBase::setDisplayMode(short width, short height, short depth) {
  return kengine::window::setDisplayMode(m_savedMode.get(), width, height, depth);
}

void KGameWindowBase::restoreDisplayMode() { kengine::window::restoreDisplayMode(*m_savedMode); }

bool KGameWindowBase::offerMessage(KWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return kengine::window::offerMessage(m_messageHook, m_eventCallback, window, message, wParam, lParam);
}

void KGameWindowBase::endFrame(uint32_t t0, bool waitWhileInactive) {
  kengine::window::applyFrameCap(m_frameTimeMs, t0, m_lastFrameTime);
  if (waitWhileInactive) kengine::window::waitWhileInBackground(m_windowHandle, &m_quitRequested);
}

bool KGameWindowBase::isForeground() {
  // The handle is tested first, so that an unopened window does not match a null foreground
  // window.
  return m_windowHandle && kengine::platform::getForegroundWindow() == m_windowHandle;
}

void KGameWindowBase::setWindowTitle(const char *title) { kengine::platform::setWindowTitle(m_windowHandle, title); }

void KGameWindowBase::dispatchOneMessage() {
  kengine::window::screenshotHotKey(this, m_screenshotCounter);
  kengine::window::pumpOneMessage();
}

bool KGameWindowBase::isQuitRequested() { return m_quitRequested; }
KWindowHandle KGameWindowBase::getWindowHandle() { return m_windowHandle; }
int KGameWindowBase::getWidth() { return m_width; }
int KGameWindowBase::getHeight() { return m_height; }
void KGameWindowBase::restoreWindow() { kengine::platform::restoreWindow(m_windowHandle); }
void KGameWindowBase::minimizeWindow() { kengine::platform::minimizeWindow(m_windowHandle); }
void KGameWindowBase::setSoftwareCursor(bool enabled) { m_softwareCursor = enabled; }
void KGameWindowBase::setMessageHook(KMessageHook hook) { m_messageHook = hook; }
void KGameWindowBase::setEventCallback(KEventCallback callback) { m_eventCallback = callback; }

int KGameWindowBase::openingScale() const {
  return m_resizable ? kengine::platform::fittingWindowScale(m_width, m_height) : 1;
}

void KGameWindowBase::applyWindowOptions() {
  // Without a window the options just stay in the members; openingScale and the opening code read
  // them later.
  if (!kengine::platform::isWindow(m_windowHandle)) return;
  kengine::platform::setWindowResizable(m_windowHandle, m_resizable);
  kengine::platform::setWindowScaleFilter(
      m_windowHandle, m_nearestScaling ? kengine::platform::SCALE_NEAREST : kengine::platform::SCALE_AUTO);
}

void KGameWindowBase::setResizable(bool resizable) {
  m_resizable = resizable;
  applyWindowOptions();
}

void KGameWindowBase::setNearestScaling(bool nearest) {
  m_nearestScaling = nearest;
  applyWindowOptions();
}

int KGameWindowBase::getClientWidth() {
  kengine::platform::FrameLayout layout;
  return kengine::platform::getFrameLayout(m_windowHandle, &layout) ? layout.windowWidth : 0;
}

int KGameWindowBase::getClientHeight() {
  kengine::platform::FrameLayout layout;
  return kengine::platform::getFrameLayout(m_windowHandle, &layout) ? layout.windowHeight : 0;
}

void KGameWindowBase::setClientSize(int width, int height) {
  kengine::platform::setWindowClientSize(m_windowHandle, width, height);
}

bool KGameWindowBase::takeFullScreenKey(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!m_fullScreenKeys) return false;
  // Bit 30 of lParam is set when the key was already down, which marks an auto-repeat; bit 29,
  // tested below, is set while Alt is held.
  bool repeated = (lParam & (1 << 30)) != 0;
  bool altEnter = message == kengine::platform::WM_SYSKEYDOWN && wParam == kengine::platform::VK_RETURN &&
                  (lParam & (1 << 29)) != 0;
  bool f11 = message == kengine::platform::WM_KEYDOWN && wParam == kengine::platform::VK_F1 + 10;
  if (!altEnter && !f11) return false;
  // A repeat is still reported as taken, so holding the key toggles once and the repeats do not
  // reach the default handling. The call is virtual and may replace the renderer's surfaces while
  // the message is still being handled.
  if (!repeated) setFullScreen(!m_fullScreen);
  return true;
}
