// KGameWindowBase: what the two game windows share, whatever their renderer:
// the native window, the message hook and event callback, the quit flag, the
// size, full-screen flag and display mode to give back, the frame cap, the
// brightness, the software cursor switch, the window options (resizing,
// scaling, full-screen keys), and the operations that are the same on both. Programs use KGameWindow; KGameWindowGL and
// KGameWindowDX derive from this and keep only what their renderer does differently.
#pragma once

#include <cstdint>
#include <memory>

#include "KEngineExport.h"
#include "KGameWindow.h"

class KENGINE_API KGameWindowBase : public KGameWindow {
 public:
  ~KGameWindowBase() override;

  bool isForeground() override;
  void setWindowTitle(const char *title) override;
  void dispatchOneMessage() override;
  bool isQuitRequested() override;
  KWindowHandle getWindowHandle() override;
  int getWidth() override;
  int getHeight() override;
  void restoreWindow() override;
  void minimizeWindow() override;
  void setSoftwareCursor(bool enabled) override;
  void setMessageHook(KMessageHook hook) override;
  void setEventCallback(KEventCallback callback) override;

  // Minimum time between frames in milliseconds (0: no cap).
  uint32_t getFrameTimeMs() const { return m_frameTimeMs; }
  bool isFullScreen() const { return m_fullScreen; }

  // Window options, for programs that want them; each may be set before
  // openWindow or at any time after. The frame a program draws always keeps
  // getWidth() x getHeight() pixels, and mouse positions are in its
  // coordinates; where the window's client area has another size (a
  // resized window, full screen on a display without a mode of the frame's
  // size) the frame is scaled into it, aspect kept, centred with black bars.
  //
  // The user may resize the window. A resizable window opens at the largest
  // whole multiple of its size that fits the desktop (twice or more on
  // high-resolution desktops). Off by default.
  void setResizable(bool resizable);
  bool isResizable() const { return m_resizable; }
  // Scaled frames use nearest-neighbour sampling at any scale (sharp, uneven
  // pixels) instead of smooth scaling where no whole multiple fits. Off by
  // default: whole multiples where at least twice the frame fits, smooth
  // scaling otherwise.
  void setNearestScaling(bool nearest);
  bool isNearestScaling() const { return m_nearestScaling; }
  // Alt+Enter and F11 toggle full screen (after the message hook and the
  // event callback have let the key through). Off by default.
  void setFullScreenKeys(bool enabled) { m_fullScreenKeys = enabled; }
  bool hasFullScreenKeys() const { return m_fullScreenKeys; }
  // The real size of the client area in pixels (0 without a window).
  int getClientWidth();
  int getClientHeight();
  // Sets the real size of the client area while windowed (else for the next
  // time the window is windowed); the frame is scaled into it.
  void setClientSize(int width, int height);

 protected:
  // Each renderer numbers its screenshots and stamps its frames on its own.
  KGameWindowBase(bool wantDepthBuffer, uint32_t *screenshotCounter, uint32_t *lastFrameTime);

  // Sets a full display mode (width and height above 0) or the colour depth
  // alone, capturing the mode in force first so that it can be given back.
  bool setDisplayMode(short width, short height, short depth);
  void restoreDisplayMode();
  // The first steps of a window procedure: the raw hook, then the event
  // callback. True when one of them consumed the message.
  bool offerMessage(KWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The end of every present: the frame cap from t0, then, when asked, the
  // wait while the window is in the background.
  void endFrame(uint32_t t0, bool waitWhileInactive);
  // The multiple of the frame's size a new window opens at, and the options
  // applied to a new window.
  int openingScale() const;
  void applyWindowOptions();
  // The full-screen keys, when they are on: Alt+Enter or F11 pressed (not
  // repeated) toggles full screen. True when the message was such a key.
  bool takeFullScreenKey(uint32_t message, uintptr_t wParam, intptr_t lParam);

  KWindowHandle m_windowHandle = nullptr;
  KMessageHook m_messageHook = nullptr;
  KEventCallback m_eventCallback = nullptr;
  short m_width = 0, m_height = 0, m_depth = 0;
  bool m_fullScreen = false;
  bool m_wantDepthBuffer = false;
  bool m_quitRequested = false;
  bool m_softwareCursor = false;
  float m_brightness = 1.0f;
  uint32_t m_frameTimeMs = 0;
  bool m_resizable = false;
  bool m_nearestScaling = false;
  bool m_fullScreenKeys = false;

 private:
  struct SavedMode;
  std::unique_ptr<SavedMode> m_savedMode;
  uint32_t *m_screenshotCounter;
  uint32_t *m_lastFrameTime;
};
