// Test helpers that act on the X server from outside, as a person and a
// window manager would: xdotool for keys and mouse buttons (XTest), and the
// close-box request (WM_DELETE_WINDOW) that a window manager sends.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testx {

// The X window with this exact title at or below `root` (a window id), 0
// when there is none. `display` is an Xlib Display of the caller's.
unsigned long findWindowByTitle(void *display, unsigned long root, const char *title);
// Runs xdotool with the arguments (no shell); true when it exited with 0.
bool xdotool(std::initializer_list<std::string> args);
// Starts xdotool without waiting for it; returns its process id (0 on failure).
int xdotoolAsync(std::initializer_list<std::string> args);
// Waits for a process started by xdotoolAsync; true when it exited with 0.
bool finish(int pid);
// Asks the window with this exact title to close, as its close box does.
bool sendCloseRequest(const char *title);
// Closes the dialog (a message box) with this exact title as its close box
// does; false when there is none.
bool closeDialog(const char *title);
// Gives the keyboard focus to the window with this exact title.
bool focusWindow(const char *title);
// Reads the icon the window with this title shows (its _NET_WM_ICON
// property): size and first pixel (ARGB). False when it has none.
bool readWindowIcon(const char *title, long *width, long *height, unsigned long *firstPixel);
// Maps a window of another X client with this title and gives it the focus.
bool openForeignWindow(const char *title);
void closeForeignWindow();
// Covers a rectangle of the screen with a black window of another X client,
// above every other, without a window manager's say; and takes it away.
bool coverScreenArea(int x, int y, int width, int height);
void uncoverScreenArea();
// Releases every key and button the tests press, so that a failed test
// leaves nothing held for the next one.
void releaseAll();
// Polls `condition` every few milliseconds, running `pump` (when given)
// before each look, until it holds or `timeoutMs` have passed. Returns
// whether it held: tests wait for what they expect, never a fixed time.
bool waitFor(const std::function<bool()> &condition, const std::function<void()> &pump = {}, int timeoutMs = 5000,
             int intervalMs = 2);
// Returns once the X server has handled every request sent so far by any
// client that finished sending (xdotool runs to completion first).
void syncServer();
// What the screen shows in a rectangle, as the X server has it: 0xRRGGBB
// per pixel, rows top first. False when it cannot be read.
bool readScreen(int x, int y, int width, int height, std::vector<uint32_t> *pixels);
// The pointer's position on the screen.
bool pointerPosition(int *x, int *y);

}  // namespace testx
