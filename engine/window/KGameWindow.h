// KGameWindow: the engine's one game window and its renderer context.
// Abstract; KGameWindowGL (OpenGL) and KGameWindowDX (the software
// Direct3D-7-style device) implement it. Obtain one from newGameWindow().
// The window's icon is the program's icon resource 160: PNG bytes linked in as
// extern "C" const unsigned char kengineIcon160[] and
// extern "C" const unsigned int kengineIcon160Size (none: the default icon).
#pragma once

#include "KEngineExport.h"
#include "KWindowEvent.h"

enum {
  K_SHOT_BMP = 0,
  K_SHOT_JPEG = 1,
  K_SHOT_TGA = 2,
  K_SHOT_PNG = 3,
};

class KENGINE_API KGameWindow {
 public:
  // A window owns its native window and renderer: it is never copied.
  KGameWindow(const KGameWindow &) = delete;
  KGameWindow &operator=(const KGameWindow &) = delete;

  // The order of these operations is part of the interface.
  virtual void resetView() = 0;
  virtual void setView(float offsetX, float offsetY, float angleDegrees, float zoom, bool clear) = 0;
  virtual void setClearColor(float r, float g, float b, float a) = 0;
  virtual ~KGameWindow() {}
  // True when the window and its renderer exist. Never waits for the window
  // to come to the front: it may open behind another program's window.
  virtual bool openWindow(short width, short height, short depth, bool windowed, const char *title) = 0;
  virtual void requestQuit() = 0;
  virtual bool setFullScreen(bool fullScreen) = 0;
  virtual bool isForeground() = 0;
  virtual void setWindowTitle(const char *title) = 0;
  // Presents the back buffer, lets one message through, applies the frame cap,
  // and waits while the window is in the background when asked to (not when
  // called from inside that wait).
  virtual void presentFrame(bool waitWhileInactive, bool resetViewAfter) = 0;
  virtual void dispatchOneMessage() = 0;
  virtual bool isQuitRequested() = 0;
  virtual KWindowHandle getWindowHandle() = 0;
  virtual void setFrameRateCap(int framesPerSecond) = 0;
  virtual bool hasTextureRectangles() = 0;
  virtual bool isAccelerated() = 0;
  virtual void setTextureRectangles(bool available) = 0;
  virtual void setBrightness(float brightness) = 0;
  virtual int getWidth() = 0;
  virtual int getHeight() = 0;
  virtual void restoreWindow() = 0;
  virtual void minimizeWindow() = 0;
  virtual void setSoftwareCursor(bool enabled) = 0;
  // Writes the back buffer (shrunk to width x height when both are > 0).
  virtual bool saveScreenshot(const char *path, int format, int width, int height) = 0;
  virtual void setMessageHook(KMessageHook hook) = 0;
  virtual void setEventCallback(KEventCallback callback) = 0;

  // Window options. The frame a program draws always keeps getWidth() x
  // getHeight() pixels, and mouse positions are in its coordinates; where the
  // client area has another size (a resized window, full screen on a display
  // without a mode of the frame's size) the frame is scaled into it, aspect
  // kept, centred between black bars. Each may be set before openWindow or at
  // any time after.
  virtual bool isFullScreen() const = 0;
  // The user may resize the window; a resizable window opens at the largest
  // whole multiple of its size that fits the desktop. Off by default.
  virtual void setResizable(bool resizable) = 0;
  virtual bool isResizable() const = 0;
  // Nearest-neighbour scaling at any scale, instead of whole multiples where
  // at least twice the frame fits and smooth scaling otherwise. Off by default.
  virtual void setNearestScaling(bool nearest) = 0;
  virtual bool isNearestScaling() const = 0;
  // Alt+Enter and F11 toggle full screen (after the message hook and the
  // event callback have let the key through). Off by default.
  virtual void setFullScreenKeys(bool enabled) = 0;
  virtual bool hasFullScreenKeys() const = 0;
  // The real size of the client area in pixels (0 without a window).
  virtual int getClientWidth() = 0;
  virtual int getClientHeight() = 0;
  // Sets the real size of the client area while windowed (else for the next
  // time the window is windowed); the frame is scaled into it.
  virtual void setClientSize(int width, int height) = 0;

 protected:
  KGameWindow() = default;
};
