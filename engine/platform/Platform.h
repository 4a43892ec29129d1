// The platform layer: windows, the message queue, keyboard, mouse, display
// modes, the OpenGL context and joysticks, with the behaviour the engine's
// window and input code expects of the system it was designed on (Windows
// message numbers and virtual keys, see WinMessages.h). Implemented over
// SDL2 in platform/sdl/; nothing above this layer includes SDL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/FrameScaler.h"
#include "platform/WinMessages.h"

struct KPlatformWindow;  // the native window behind the engine's KWindowHandle
struct KPlatformSound;   // a decoded sound, owned by the platform layer
struct KPlatformMusic;   // a piece of music streamed from memory, owned by the platform layer

namespace kengine::platform {

// A window's procedure: receives every message dispatched or sent to it.
typedef intptr_t (*WindowProc)(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One queued message. `text` holds the characters typed with a key press;
// translateMessage turns them into WM_CHAR messages.
struct Message {
  KPlatformWindow *window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t text[8] = {};
  int textLength = 0;
};

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
// A window shows a frame of a fixed size, its client area as the program
// sees it: width x height as asked for at creation or by setWindowStyle.
// Where the window's real client area has another size (full screen over a
// desktop without a display mode of the frame's size, a window the user
// resized, a window opened at a multiple of its size) the frame is scaled
// into it, aspect kept, centred with black bars (FrameScaler.h). Client
// coordinates everywhere in this layer (mouse messages, cursor conversions,
// warping, confinement, getClientSize) are the frame's.
enum WindowStyle {
  STYLE_WINDOWED,  // caption, close and minimise boxes; a sizing border when resizable
  STYLE_POPUP,     // borderless and full screen: at the set display mode, or over the whole desktop
};

struct WindowDesc {
  const char *title = "";
  int width = 0, height = 0;  // the frame: the client area in the program's coordinates
  int scale = 1;              // windowed, the real client area is width x height times this
  bool resizable = false;     // the user may resize it (the frame keeps its size)
  ScaleFilter filter = SCALE_AUTO;
  WindowStyle style = STYLE_WINDOWED;
  bool openGL = false;  // the window gets an OpenGL-capable surface
  int colorBits = 32;   // OpenGL pixel format wishes (closest is taken)
  int depthBits = 0;
  WindowProc procedure = nullptr;
};

// Creates the window centred on the screen (popup style: full screen),
// hidden. Null on failure, with one line on standard error saying why (no
// display, no OpenGL). An OpenGL window whose depth buffer cannot be had is
// made without one.
KPlatformWindow *createWindow(const WindowDesc &desc);
// Sends WM_DESTROY to the procedure, then frees the window and drops its
// queued messages. A handle that is no longer a window is ignored.
void destroyWindow(KPlatformWindow *window);
// True while the handle names a live window.
bool isWindow(KPlatformWindow *window);
void setWindowUserData(KPlatformWindow *window, void *data);
void *getWindowUserData(KPlatformWindow *window);
void setWindowTitle(KPlatformWindow *window, const char *title);
// The window's title; empty for a handle that is no window.
const char *getWindowTitle(KPlatformWindow *window);
// Sets the window's icon from RGBA pixels (bytes R, G, B, A), rows top first.
void setWindowIcon(KPlatformWindow *window, const uint8_t *rgba, int width, int height);
// Shows the window and gives it the keyboard focus.
void showWindow(KPlatformWindow *window);
void minimizeWindow(KPlatformWindow *window);
void restoreWindow(KPlatformWindow *window);
bool isMinimized(KPlatformWindow *window);
// Changes the style and the frame's size. Windowed, the client area is placed
// at (x, y) (centred when x or y is negative) with the real size it had when
// last windowed, or the frame's size when the frame's size changed; popup,
// the window goes full screen.
void setWindowStyle(KPlatformWindow *window, WindowStyle style, int x, int y, int width, int height);
// True while the window covers its display (popup style shown full screen).
bool isFullScreenWindow(KPlatformWindow *window);
// Whether the user may resize the window; how frames are scaled into it.
void setWindowResizable(KPlatformWindow *window, bool resizable);
void setWindowScaleFilter(KPlatformWindow *window, ScaleFilter filter);
// Sets the real size of the client area in pixels: at once when windowed,
// else the next time it is windowed. The frame keeps its size.
void setWindowClientSize(KPlatformWindow *window, int width, int height);
// Where the frame lands in the window's real client area now. False when
// the handle is not a window.
bool getFrameLayout(KPlatformWindow *window, FrameLayout *layout);
// The largest whole multiple (at least 1) of a width x height client area
// that fits on the desktop's usable area with room for a title bar: the
// default size of a window on a high-resolution desktop.
int fittingWindowScale(int width, int height);
// The window that has the keyboard focus, or null. On SDL's offscreen and
// dummy drivers, which have no focus, the window shown last.
KPlatformWindow *getForegroundWindow();
// The size of the screen in its current display mode.
void getScreenSize(int *width, int *height);
// Marks the window's content as valid: no WM_PAINT until it is exposed again.
void validateWindow(KPlatformWindow *window);
// The size of the client area in the program's coordinates: the frame's.
void getClientSize(KPlatformWindow *window, int *width, int *height);

// The pixel layouts presentPixels can show (the software device's formats).
enum PixelLayout {
  PIXELS_ARGB8888,
  PIXELS_XRGB8888,
  PIXELS_RGB565,
  PIXELS_XRGB1555,
  PIXELS_ARGB4444,
};
// Shows a frame of width x height pixels, rows `pitch` bytes apart, in the
// window's client area, scaled where the client area has another size
// (straight into the window's pixels, without an intermediate copy for the
// 32-bit layouts). On X11 the pixels go through an X shared-memory image
// without waiting for the server to take them. False when there is no
// window to show them in or the system refuses.
bool presentPixels(KPlatformWindow *window, const void *pixels, int width, int height, int pitch, PixelLayout layout);
// True when the window still shows the last frame presented in it, of
// width x height, as it was presented: nothing exposed, resized or laid out
// anew since. Presenting that frame again would change nothing.
bool presentStillShown(KPlatformWindow *window, int width, int height);
// How the last present reached the window.
enum PresentPath {
  PRESENT_NONE,
  PRESENT_X11_SHM,         // an X shared-memory image of the layer's own
  PRESENT_WINDOW_SURFACE,  // SDL's window surface
};
PresentPath lastPresentPath();

// ---------------------------------------------------------------------------
// Message queue
// ---------------------------------------------------------------------------
// Removes the next message, if any. Exposed windows yield WM_PAINT when
// nothing else is queued.
bool peekMessage(Message *msg);
// Takes in what the system has and tells how many messages wait in the
// queue (paint requests, made when the queue is empty, not counted).
size_t queuedMessageCount();
// Waits for the next message and removes it; false when it is WM_QUIT.
bool getMessage(Message *msg);
// Sleeps until CLOCK_MONOTONIC reaches the deadline (in microseconds),
// taking the input that arrives meanwhile into the queue as it comes.
void waitForEventsUntil(int64_t deadlineMicros);
// Posts WM_CHAR messages for the characters typed with a key press.
void translateMessage(const Message *msg);
// Calls the procedure of the message's window; 0 for none.
intptr_t dispatchMessage(const Message *msg);
intptr_t sendMessage(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void postMessage(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void postQuitMessage(int exitCode);
// The system's handling of messages a window leaves alone: WM_CLOSE destroys
// the window, WM_RBUTTONUP sends WM_CONTEXTMENU, WM_PAINT validates, Alt+F4
// closes; everything else returns 0.
intptr_t defWindowProc(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------
// Whether the key is held now (after pumping events). Keys read as held only
// while one of our windows has the keyboard focus. VK_SHIFT, VK_CONTROL and
// VK_MENU stand for either key of the pair.
bool isKeyDown(int virtualKey);
// The keyboard scan code of a virtual key (extended keys carry 0xE000), or 0.
int virtualKeyToScanCode(int virtualKey);
// The virtual key of a scan code; left and right Shift give VK_SHIFT, the
// Control pair VK_CONTROL, the Alt pair VK_MENU. 0 for none.
int scanCodeToVirtualKey(int scanCode);

// ---------------------------------------------------------------------------
// Mouse and cursor
// ---------------------------------------------------------------------------
// Cursor position on the screen.
void getCursorPos(int *x, int *y);
void setCursorPos(int x, int y);
// Converts between screen and client coordinates; false (values unchanged)
// when the handle is not a window.
bool screenToClient(KPlatformWindow *window, int *x, int *y);
bool clientToScreen(KPlatformWindow *window, int *x, int *y);
// Physical button state: 1 left, 2 right, 3 middle.
bool isMouseButtonDown(int button);
// Adds 1 (show) or -1 (hide) to the display counter and returns it; the
// cursor is visible while the counter is 0 or more.
int showCursor(bool show);
// Confines the cursor to the window; null releases it.
void clipCursor(KPlatformWindow *window);

// ---------------------------------------------------------------------------
// Display modes. A changed mode shows popup-style windows full screen at that
// mode (without one they cover the desktop, their frame scaled); the desktop
// itself keeps its resolution and depth. Only the
// desktop's own colour depth (24 or 32 bits) can be had.
// ---------------------------------------------------------------------------
enum : uint32_t {
  DM_BITSPERPEL = 0x00040000,
  DM_PELSWIDTH = 0x00080000,
  DM_PELSHEIGHT = 0x00100000,
  DM_DISPLAYFREQUENCY = 0x00400000,
};

struct DisplayMode {
  uint32_t fields = 0;  // DM_* flags naming the fields that count
  int bitsPerPixel = 0;
  int width = 0, height = 0;
  int refreshRate = 0;   // Hz, 0 when unknown
  bool desktop = false;  // read while the desktop's own mode was in force
};

// The mode now in force (the set one, or the desktop's).
bool getCurrentDisplayMode(DisplayMode *mode);
// Sets a mode for the process, temporarily; false when it cannot be had. A
// mode read with `desktop` set returns to the desktop.
bool changeDisplayMode(const DisplayMode &mode);
// Returns to the desktop's mode.
void restoreDesktopMode();

// ---------------------------------------------------------------------------
// OpenGL (a compatibility context, version 2.1 or below)
// ---------------------------------------------------------------------------
bool createGLContext(KPlatformWindow *window);
// Makes the window's context current; null releases the current context.
bool makeGLCurrent(KPlatformWindow *window);
void deleteGLContext(KPlatformWindow *window);
// Shows the frame drawn. A window whose client area differs from its frame
// is drawn into an off-screen frame of the frame's size (a frame buffer
// object, bound as the context's framebuffer while it is in use), which the
// swap scales into the window; drawing, viewports and read-backs thus stay
// in frame coordinates. Without frame buffer objects the frame is shown
// unscaled at the bottom-left.
void swapBuffers(KPlatformWindow *window);
// Selects the buffer that glReadPixels reads in the current context: the
// back buffer or the front buffer (the frame shown last); the off-screen
// frame in both cases while the window is scaled.
void setGLReadBuffer(bool front);
// False when the driver cannot set a swap interval.
bool setSwapInterval(int interval);

// ---------------------------------------------------------------------------
// Joysticks: device indices 0 and 1.
// ---------------------------------------------------------------------------
struct JoystickState {
  uint32_t x = 32767, y = 32767, z = 32767, r = 32767;  // 0..65535
  uint32_t pov = 65535;                                 // hundredths of a degree clockwise from forward; 65535 centred
  uint32_t buttons = 0;                                 // bit n = button n + 1
};

// Opens the device so that it can be read (and posts MM_JOY messages to the
// window); false when there is no such device.
bool captureJoystick(int index, KPlatformWindow *window);
void releaseJoystick(int index);
bool readJoystick(int index, JoystickState *state);

// ---------------------------------------------------------------------------
// Sound (SDL2_mixer in platform/sdl/Audio.cpp). The device opens with the
// first sound loaded and closes with the last one freed. Without an audio
// device nothing loads and every other call does nothing.
// ---------------------------------------------------------------------------
// Why loadSound gave no sound.
enum SoundFailure { SOUND_LOADED, SOUND_NO_DEVICE, SOUND_UNDECODABLE, SOUND_NO_MEMORY };
// The reason in words, for the log ("" for SOUND_LOADED).
const char *soundFailureText(SoundFailure failure);
// Decodes WAV or OGG bytes into a sound ready to play; null when they cannot
// be decoded or no audio device opens, with the reason in *failure.
KPlatformSound *loadSound(const void *data, size_t size, SoundFailure *failure = nullptr);
void freeSound(KPlatformSound *sound);
// Starts the sound on a free channel at a volume of 0 to 1, where its pan
// says; the channel, or -1.
int playSound(KPlatformSound *sound, bool loop, float volume);
// These act only while the channel still plays that sound.
bool isSoundPlaying(int channel, const KPlatformSound *sound);
void stopSound(int channel, const KPlatformSound *sound);
void setSoundVolume(int channel, const KPlatformSound *sound, float volume);
// A sound's pan, -1 (left) to 1 (right), kept with the sound (0 when loaded)
// and applied at once when the channel still plays it.
void setSoundPan(int channel, KPlatformSound *sound, float pan);
float getSoundPan(const KPlatformSound *sound);
// Music: OGG (or WAV) bytes, copied and decoded while they play, so a piece
// costs its file's size, not its samples'. One piece plays at a time:
// starting one stops the other. Its volume is scaled by the master volume.
KPlatformMusic *loadMusic(const void *data, size_t size, SoundFailure *failure = nullptr);
void freeMusic(KPlatformMusic *music);
bool playMusic(KPlatformMusic *music, bool loop, float volume, int fadeInMs);
bool isMusicPlaying(const KPlatformMusic *music);
void stopMusic(const KPlatformMusic *music, int fadeOutMs);
void setMusicVolume(KPlatformMusic *music, float volume);
// The volume all channels are scaled by, 0 to 1; kept while the device is closed.
void setMasterVolume(float volume);
float getMasterVolume();
// True while an audio device is open.
bool isAudioOpen();

}  // namespace kengine::platform
