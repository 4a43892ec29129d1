/// \file
/// KGameWindow: the engine's one game window and its renderer. Abstract;
/// KGameWindowGL (OpenGL) and KGameWindowDX (the software Direct3D-7-style
/// device) implement it. Obtain one from newGameWindow().
///
/// The window's icon is the program's icon resource 160: PNG bytes linked in
/// as extern "C" const unsigned char kengineIcon160[] and
/// extern "C" const unsigned int kengineIcon160Size (none: the default icon).
#pragma once

#include "KEngineExport.h"
#include "KWindowEvent.h"

/// Screenshot file formats, for KGameWindow::saveScreenshot.
enum {
  K_SHOT_BMP = 0,   ///< Windows bitmap.
  K_SHOT_JPEG = 1,  ///< JPEG.
  K_SHOT_TGA = 2,   ///< Uncompressed 32-bit TGA, bottom row first (the Shift + Print Screen hot key's format).
  K_SHOT_PNG = 3,   ///< PNG.
};

/// The game window: opening, the 2D view, the per-frame present, window
/// messages as events, full screen, scaling and screenshots.
///
/// A program makes one window with newGameWindow, opens it, and then draws
/// a frame per turn of its loop and presents it:
/// \code
/// KGameWindow *window = newGameWindow(K_DIRECTX, false);
/// window->setEventCallback(onEvent);      // keys and mouse as KWindowEvent records
/// window->setResizable(true);             // optional: the user may resize, the frame is scaled
/// if (!window->openWindow(800, 600, 32, true, "My game")) return 1;
/// window->setClearColor(0, 0, 0.3f, 1);
/// while (!window->isQuitRequested()) {
///   window->setView(0, 0, 0, 1, true);    // clear, plain 2D view
///   drawScene();                          // KGraphic blits, KTTFont text
///   window->presentFrame(true, true);     // show it, handle a message, wait while in the background
/// }
/// delete window;
/// \endcode
///
/// The frame always has the size given to openWindow, and positions are in
/// its pixels (origin top-left, y down), whatever size the window has on
/// screen. Everything runs on the thread that made the window. The window
/// owns its native window and renderer; pictures, meshes and fonts made for
/// it must be deleted before it.
///
/// Where the renderers differ: K_OPENGL draws through the system's OpenGL
/// driver and paces frames only where the driver waits for the vertical
/// blank (use setFrameRateCap); K_DIRECTX draws on the CPU with every core
/// and paces its presents to a steady 60 Hz. On the K_DIRECTX window
/// untextured primitives drawn in the default view (resetView) lie one
/// pixel to the left of where OpenGL puts them.
class KENGINE_API KGameWindow {
 public:
  /// A window owns its native window and renderer: it is never copied.
  KGameWindow(const KGameWindow &) = delete;
  /// Not assignable, for the same reason.
  KGameWindow &operator=(const KGameWindow &) = delete;

  // The order of these operations is part of the interface.

  /// The plain 2D view: setView(0, 0, 0, 1, false) (K_DIRECTX: with the
  /// offset -1, 0).
  virtual void resetView() = 0;
  /// Sets the 2D view that every following draw goes through, until the
  /// next call; clears the frame first when asked. Does nothing before the
  /// window opened.
  /// \param offsetX moves the scene right by that many pixels.
  /// \param offsetY moves the scene up by that many pixels.
  /// \param angleDegrees turns the scene about the frame's centre,
  ///   counter-clockwise. On K_OPENGL the offset turns with the scene; on
  ///   K_DIRECTX it is applied after the turn and the zoom.
  /// \param zoom scales the scene about the frame's centre (1: none; 0
  ///   collapses it onto the centre).
  /// \param clear true clears the frame to the colour of setClearColor.
  virtual void setView(float offsetX, float offsetY, float angleDegrees, float zoom, bool clear) = 0;
  /// The colour a clearing setView fills the frame with, each component 0
  /// to 1 (K_DIRECTX packs it into 8 bits each; keep the components within
  /// 0..1). Black by default.
  virtual void setClearColor(float r, float g, float b, float a) = 0;
  /// Closes the window and gives back a display mode it changed.
  virtual ~KGameWindow() {}
  /// Opens the window, centred on the desktop, and prepares its renderer.
  ///
  /// Full screen uses a display mode of exactly this size where the display
  /// has one; otherwise the window covers the desktop and the frame is
  /// scaled into it, aspect kept, between black bars. A window is opened
  /// once; opening it again replaces it.
  /// \param width the frame's width in pixels, 1 to 16384.
  /// \param height the frame's height in pixels, 1 to 16384.
  /// \param depth bits per pixel: 32 (16 and 24 work too), or -1 for the
  ///   desktop's. The desktop's own depth never changes (X11 cannot); full
  ///   screen on K_DIRECTX refuses other depths with a message box.
  /// \param windowed true for a window, false for full screen.
  /// \param title the window's title.
  /// \return true when the window and its renderer are ready; false without
  ///   a display, for a size out of range, or when the renderer cannot be
  ///   had (no OpenGL context; on K_DIRECTX a full-screen mode that cannot be
  ///   set, with a message box saying so).
  virtual bool openWindow(short width, short height, short depth, bool windowed, const char *title) = 0;
  /// Asks the program to end: isQuitRequested() becomes true.
  virtual void requestQuit() = 0;
  /// Switches between full screen and windowed. Pictures, fonts and meshes
  /// survive the switch.
  /// \return whether the window is full screen afterwards.
  virtual bool setFullScreen(bool fullScreen) = 0;
  /// True while the window has the keyboard focus.
  virtual bool isForeground() = 0;
  /// Sets the window's title.
  virtual void setWindowTitle(const char *title) = 0;
  /// Ends the frame: draws the software cursor and the brightness veil when
  /// set, shows the frame, lets one pending window message through, applies
  /// the frame-rate cap, and when asked waits while the window is in the
  /// background (or, on K_DIRECTX, minimised).
  /// \param waitWhileInactive true holds the program here, handling only
  ///   window messages, while another window has the focus; a quit request
  ///   ends the wait.
  /// \param resetViewAfter true calls resetView after showing the frame.
  virtual void presentFrame(bool waitWhileInactive, bool resetViewAfter) = 0;
  /// Lets at most one pending window message through (the message hook, the
  /// event callback, then the window's own handling), and writes a
  /// screenshot when Shift and Print Screen are held. presentFrame calls it;
  /// call it yourself in loops that do not present.
  virtual void dispatchOneMessage() = 0;
  /// True once the window was closed by the user, requestQuit was called,
  /// or the window was destroyed; it never becomes false again.
  virtual bool isQuitRequested() = 0;
  /// The native window (for the message hook's first argument); null before
  /// openWindow.
  virtual KWindowHandle getWindowHandle() = 0;
  /// Caps the frame rate: presentFrame waits (busy) until 1000 / n
  /// milliseconds have passed since the last frame.
  /// \param framesPerSecond the cap; 0 removes it. On K_OPENGL a negative
  ///   value also stops waiting for the vertical blank until the next frame.
  virtual void setFrameRateCap(int framesPerSecond) = 0;
  /// Whether the renderer has rectangle textures (pictures use square
  /// power-of-two textures either way). K_DIRECTX: always true.
  virtual bool hasTextureRectangles() = 0;
  /// Whether the renderer is hardware-accelerated. K_OPENGL: false on
  /// software rasterisers (Mesa's llvmpipe, softpipe and swrast); K_DIRECTX:
  /// always true (the software device is what it is meant to be).
  virtual bool isAccelerated() = 0;
  /// Overrides what hasTextureRectangles reports (K_DIRECTX: ignored).
  virtual void setTextureRectangles(bool available) = 0;
  /// Darkens every presented frame: 1 (default) or more is normal, 0 black;
  /// below 1 a black veil of opacity 1 - brightness is drawn over the frame.
  /// K_DIRECTX takes negative values as 0.
  virtual void setBrightness(float brightness) = 0;
  /// The frame's width in pixels, as given to openWindow.
  virtual int getWidth() = 0;
  /// The frame's height in pixels, as given to openWindow.
  virtual int getHeight() = 0;
  /// Restores the window after minimizeWindow.
  virtual void restoreWindow() = 0;
  /// Minimises the window.
  virtual void minimizeWindow() = 0;
  /// Draws the engine's own cursor (KInputState::setSoftwareCursorImage) at
  /// the mouse position at the end of every frame. Off by default.
  virtual void setSoftwareCursor(bool enabled) = 0;
  /// Writes the frame to an image file.
  /// \param path the file to write, replaced when it exists.
  /// \param format K_SHOT_BMP, K_SHOT_JPEG, K_SHOT_TGA or K_SHOT_PNG.
  /// \param width with height, above 0: the whole frame shrunk to width x
  ///   height (a thumbnail); otherwise the frame at its size.
  /// \param height see width.
  /// \return true when the file was written; false for another format, when
  ///   memory runs out or the file cannot be written. Leaves the frame drawn
  ///   over: K_OPENGL draws the grab back at (10, 10), and a thumbnail's
  ///   pixels stay in the frame.
  virtual bool saveScreenshot(const char *path, int format, int width, int height) = 0;
  /// Installs the raw message hook, which sees every message first; null
  /// removes it. It may be changed at any time, also inside the hook.
  virtual void setMessageHook(KMessageHook hook) = 0;
  /// Installs the event callback, which receives every message as a
  /// KWindowEvent; null removes it. It may be changed at any time, also
  /// inside the callback (a program installs one per screen).
  virtual void setEventCallback(KEventCallback callback) = 0;

  // Window options. Each may be set before openWindow or at any time after.
  // The frame keeps its size; where the window's client area has another
  // size (a resized window, full screen on a display without a mode of the
  // frame's size) the frame is scaled into it, aspect kept, centred between
  // black bars, and mouse positions stay in the frame's pixels.

  /// True while the window is full screen.
  virtual bool isFullScreen() const = 0;
  /// Lets the user resize the window; the frame is scaled into it. A
  /// resizable window opens at the largest whole multiple of its size that
  /// fits the desktop. Off by default.
  virtual void setResizable(bool resizable) = 0;
  /// Whether the user may resize the window.
  virtual bool isResizable() const = 0;
  /// Scales with nearest-neighbour sampling at any scale (sharp, uneven
  /// pixels). Off by default: whole multiples where at least twice the frame
  /// fits, smooth scaling otherwise.
  virtual void setNearestScaling(bool nearest) = 0;
  /// Whether scaling is nearest-neighbour at any scale.
  virtual bool isNearestScaling() const = 0;
  /// Alt+Enter and F11 toggle full screen (after the message hook and the
  /// event callback have let the key through). Off by default.
  virtual void setFullScreenKeys(bool enabled) = 0;
  /// Whether Alt+Enter and F11 toggle full screen.
  virtual bool hasFullScreenKeys() const = 0;
  /// The real width of the client area in pixels; 0 without a window.
  virtual int getClientWidth() = 0;
  /// The real height of the client area in pixels; 0 without a window.
  virtual int getClientHeight() = 0;
  /// Sets the real size of the client area while windowed (else for the
  /// next time the window is windowed); the frame is scaled into it.
  virtual void setClientSize(int width, int height) = 0;

 protected:
  /// Made by the renderers' windows only.
  KGameWindow() = default;
};
