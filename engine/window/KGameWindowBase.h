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
  bool isFullScreen() const override { return m_fullScreen; }

  // The window options of KGameWindow.
  void setResizable(bool resizable) override;
  bool isResizable() const override { return m_resizable; }
  void setNearestScaling(bool nearest) override;
  bool isNearestScaling() const override { return m_nearestScaling; }
  void setFullScreenKeys(bool enabled) override { m_fullScreenKeys = enabled; }
  bool hasFullScreenKeys() const override { return m_fullScreenKeys; }
  int getClientWidth() override;
  int getClientHeight() override;
  void setClientSize(int width, int height) override;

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
