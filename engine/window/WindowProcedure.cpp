#include "WindowProcedure.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "KInputState.h"
#include "KSysTools.h"
#include "platform/Platform.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/UserFolders.h"

using namespace kengine::platform;

namespace kengine::window {

static int eventType(uint32_t message, int *button) {
  *button = 0;
  switch (message) {
    case WM_MOUSEMOVE:
      return K_EVENT_MOUSEMOVE;
    case WM_LBUTTONUP:
      *button = 1;
      return K_EVENT_MOUSEUP;
    case WM_RBUTTONUP:
      *button = 2;
      return K_EVENT_MOUSEUP;
    case WM_MBUTTONUP:
      *button = 3;
      return K_EVENT_MOUSEUP;
    case WM_LBUTTONDOWN:
      *button = 1;
      return K_EVENT_MOUSEDOWN;
    case WM_RBUTTONDOWN:
      *button = 2;
      return K_EVENT_MOUSEDOWN;
    case WM_MBUTTONDOWN:
      *button = 3;
      return K_EVENT_MOUSEDOWN;
    case WM_CHAR:
      return K_EVENT_CHAR;
    case WM_KEYDOWN:
      return K_EVENT_KEYDOWN;
    case WM_KEYUP:
      return K_EVENT_KEYUP;
    case WM_LBUTTONDBLCLK:
      *button = 1;
      return K_EVENT_DOUBLECLICK;
    case WM_RBUTTONDBLCLK:
      *button = 2;
      return K_EVENT_DOUBLECLICK;
    case WM_MOUSEWHEEL:
      return K_EVENT_WHEEL;
    case WM_CONTEXTMENU:
      return K_EVENT_CONTEXTMENU;
    default:
      return K_EVENT_NONE;
  }
}

void buildWindowEvent(KWindowEvent *event, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  *event = KWindowEvent();
  event->type = eventType(message, &event->button);
  event->mouseX = KInputState::getMouseX();
  event->mouseY = KInputState::getMouseY();
  event->wheelDelta = message == WM_MOUSEWHEEL ? static_cast<int16_t>(hiWord(wParam)) : 0;
  // A character beyond the 8-bit range is '?' (its low byte could be Escape
  // or Return); the hook still sees the whole code point in wParam.
  if (message == WM_CHAR)
    event->character = wParam <= 0xFF ? static_cast<uint8_t>(wParam) : static_cast<uint8_t>('?');
  else if (message == WM_KEYDOWN)
    event->character = static_cast<uint8_t>((lParam >> 16) & 0xFF);
  else if (message == WM_KEYUP)
    event->character = static_cast<uint8_t>(wParam & 0xFF);
  bool keyEvent = message == WM_KEYDOWN || message == WM_KEYUP;
  event->virtualKey = keyEvent ? static_cast<int32_t>(wParam) : 0;
  event->message = static_cast<int32_t>(message);
  event->key = keyEvent ? KInputState::keyFromVirtualKey(static_cast<int>(wParam)) : K_KEY_NONE;
  event->lParam = static_cast<int32_t>(lParam);
}

bool offerMessage(KMessageHook hook, KEventCallback callback, KWindowHandle window, uint32_t message, uintptr_t wParam,
                  intptr_t lParam) {
  if (hook && !hook(window, message, wParam, lParam)) return true;
  if (callback) {
    KWindowEvent event;
    buildWindowEvent(&event, message, wParam, lParam);
    if (message == WM_MOUSEWHEEL) KInputState::setWheelDelta(event.wheelDelta);
    if (!callback(&event)) return true;
  }
  return false;
}

void pumpOneMessage() {
  Message m;
  if (peekMessage(&m)) {
    translateMessage(&m);
    dispatchMessage(&m);
  }
}

void waitWhileInBackground(KWindowHandle window, const bool *quitRequested) {
  // One wait at a time: a frame presented from a callback inside the wait
  // goes back to it instead of waiting inside it, one level deeper.
  static bool s_waiting = false;
  if (s_waiting) return;
  s_waiting = true;
  while (isWindow(window) && getForegroundWindow() != window && !(quitRequested && *quitRequested)) {
    Message m;
    if (getMessage(&m)) {
      translateMessage(&m);
      dispatchMessage(&m);
    }
  }
  s_waiting = false;
}

void applyFrameCap(uint32_t frameTimeMs, uint32_t t0, uint32_t *lastFrameTime) {
  if (frameTimeMs > 0 && t0 - *lastFrameTime <= frameTimeMs) {
    // Asleep until the millisecond clock reads lastFrameTime + frameTimeMs,
    // the input that arrives meanwhile taken into the queue.
    for (uint32_t elapsed; (elapsed = KSysTools::getTimeMs() - *lastFrameTime) < frameTimeMs;) {
      uint64_t due = kengine::platform::monotonicMilliseconds() + (frameTimeMs - elapsed);
      kengine::platform::waitForEventsUntil(static_cast<int64_t>(due) * 1000);
    }
  }
  *lastFrameTime = KSysTools::getTimeMs();
}

// The folder of a window's screenshots: beside the program where that folder
// can be written (a program run from its build folder), else a folder named
// after the window's title in the user's pictures folder (an installed
// program); empty when neither can be had.
static std::string screenshotFolder(KGameWindow *window) {
  std::string app = KSysTools::getAppFolder();
  if (!app.empty() && access(app.c_str(), W_OK) == 0) return app;
  std::string pictures = picturesFolder();
  if (pictures.empty()) return std::string();
  // "Mirzan: Worms" gives "Mirzan Worms": no characters file managers trip on.
  std::string name;
  for (const char *p = getWindowTitle(window->getWindowHandle()); *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || strchr("/\\:*?\"<>|", c)) continue;
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += static_cast<char>(c);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) name = "Screenshots";
  std::string folder = pictures + "/" + name;
  return makeFolders(folder) ? folder : std::string();
}

void screenshotHotKey(KGameWindow *window, uint32_t *counter) {
  if (!KInputState::isKeyDown(K_KEY_LSHIFT) || !KInputState::isKeyDown(K_KEY_PRINTSCREEN)) return;
  std::string folder = screenshotFolder(window);
  std::string path;
  // The next number no file has yet: a screenshot of an earlier run is never
  // written over.
  do {
    *counter += 1;
    path = folder + "/screenshot" + std::to_string(*counter) + ".tga";
  } while (!folder.empty() && access(path.c_str(), F_OK) == 0 && *counter < 100000);
  if (!folder.empty() && window->saveScreenshot(path.c_str(), K_SHOT_TGA, 0, 0)) {
    printf("Screenshot written to %s\n", path.c_str());
    fflush(stdout);
  } else {
    fprintf(stderr, "Could not write a screenshot%s%s\n", folder.empty() ? "" : " to ", path.c_str());
  }
  KInputState::waitKeyReleased(K_KEY_PRINTSCREEN);
  KInputState::waitKeyReleased(K_KEY_LSHIFT);
}

}  // namespace kengine::window
