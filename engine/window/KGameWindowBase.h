/// \file
/// KGameWindowBase: what the two game windows share, whatever their renderer:
/// the native window, the message hook and event callback, the quit flag,
/// the size, the full-screen flag and the display mode to give back, the
/// frame cap, the brightness, the software cursor switch, the window options,
/// and the operations that are the same on both. Programs use KGameWindow.
#pragma once

#include <cstdint>
#include <memory>

#include "KEngineExport.h"
#include "KGameWindow.h"

/// The state and operations both game windows share. KGameWindowGL and
/// KGameWindowDX derive from it and keep only what their renderer does
/// differently; programs hold a KGameWindow and need not name this class.
class KENGINE_API KGameWindowBase : public KGameWindow {
 public:
  /// Gives back a display mode the window changed.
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

  /// The frame-rate cap as the minimum time between frames in milliseconds
  /// (0: no cap).
  uint32_t getFrameTimeMs() const { return m_frameTimeMs; }
  bool isFullScreen() const override { return m_fullScreen; }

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
  /// Each renderer numbers its hot-key screenshots and stamps its frames on
  /// its own: the two counters are the renderer's.
  KGameWindowBase(bool wantDepthBuffer, uint32_t *screenshotCounter, uint32_t *lastFrameTime);

  /// Sets a full display mode (width and height above 0) or the colour depth
  /// alone, capturing the mode in force first so that it can be given back.
  /// \return whether the mode was set.
  bool setDisplayMode(short width, short height, short depth);
  /// Gives back the mode captured by the last setDisplayMode, if any.
  void restoreDisplayMode();
  /// The first steps of a window procedure: the raw hook, then the event
  /// callback. True when one of them consumed the message.
  bool offerMessage(KWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  /// The end of every present: the frame cap from t0, then, when asked, the
  /// wait while the window is in the background.
  void endFrame(uint32_t t0, bool waitWhileInactive);
  /// The multiple of the frame's size a new window opens at (1 unless it is
  /// resizable).
  int openingScale() const;
  /// Applies the resizing and scaling options to the open window.
  void applyWindowOptions();
  /// The full-screen keys, when they are on: Alt+Enter or F11 pressed (not
  /// repeated) toggles full screen. True when the message was such a key.
  bool takeFullScreenKey(uint32_t message, uintptr_t wParam, intptr_t lParam);

  KWindowHandle m_windowHandle = nullptr;    ///< The native window; null before openWindow.
  KMessageHook m_messageHook = nullptr;      ///< The raw message hook, or null.
  KEventCallback m_eventCallback = nullptr;  ///< The event callback, or null.
  short m_width = 0;                         ///< The frame's width, as given to openWindow.
  short m_height = 0;                        ///< The frame's height, as given to openWindow.
  short m_depth = 0;                         ///< The depth given to openWindow.
  bool m_fullScreen = false;                 ///< Full screen now.
  bool m_wantDepthBuffer = false;            ///< A depth buffer was asked for.
  bool m_quitRequested = false;              ///< Set by a close, requestQuit or destruction; never cleared.
  bool m_softwareCursor = false;             ///< The software cursor is drawn at each present.
  float m_brightness = 1.0f;                 ///< Below 1: the veil's opacity is 1 - brightness.
  uint32_t m_frameTimeMs = 0;                ///< The frame cap in milliseconds; 0 none.
  bool m_resizable = false;                  ///< The user may resize the window.
  bool m_nearestScaling = false;             ///< Nearest-neighbour scaling at any scale.
  bool m_fullScreenKeys = false;             ///< Alt+Enter and F11 toggle full screen.

 private:
  struct SavedMode;
  std::unique_ptr<SavedMode> m_savedMode;
  uint32_t *m_screenshotCounter;
  uint32_t *m_lastFrameTime;
};
