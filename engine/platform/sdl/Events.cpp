// The message translation: every SDL event that the engine cares about
// becomes a window message with the number and parameters Windows gives it,
// queued in the layer's own queue. This is the only file that reads SDL
// events.
//
//   key down / up        WM_KEYDOWN / WM_KEYUP (WM_SYSKEY* with Alt or F10);
//                        wParam = virtual key; lParam = repeat count 1,
//                        scan code in bits 16-23, extended key bit 24, Alt
//                        bit 29, previous state bit 30, transition bit 31
//   text input           kept with the key press it came with; translateMessage
//                        turns it into WM_CHAR (WM_SYSCHAR); text without a
//                        key press is queued as WM_CHAR at once
//   mouse motion         WM_MOUSEMOVE (coalesced); wParam = MK_* flags,
//                        lParam = client x | y << 16 (in the frame's
//                        coordinates when the window is scaled)
//   button press         WM_xBUTTONDOWN, or WM_xBUTTONDBLCLK for the second
//                        click of a double click (SDL's click count)
//   button release       WM_xBUTTONUP
//   wheel                WM_MOUSEWHEEL; high word of wParam = notches x 120,
//                        low word MK_* flags; lParam = screen x | y << 16
//   close box, SDL_QUIT  WM_CLOSE
//   window destroyed     WM_CLOSE, once (a window manager's "destroy": the
//   by someone else      window is gone, so the program ends as after a close)
//   exposure, resize     the window waits for WM_PAINT, handed out when the
//                        queue is otherwise empty, until it is validated
//   focus gained / lost  WM_ACTIVATEAPP with wParam 1 / 0
//   joystick             MM_JOYnMOVE, MM_JOYnBUTTONDOWN / UP to the window
//                        that captured it; a move still queued behind no
//                        other message of its joystick takes the new position
//                        instead of a new move (as mouse moves are coalesced)
//
// A full queue drops new messages, except WM_CLOSE and WM_QUIT: a flood of
// input never keeps a program from being closed.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform {

// Never destroyed, like the window registry: windows destroyed at exit still
// drop their messages here.
static std::deque<Message> &s_queue = *new std::deque<Message>;
static const size_t kQueueLimit = 10000;  // a full queue drops new messages

static void post(const Message &m) {
  if (s_queue.size() < kQueueLimit || m.message == WM_CLOSE || m.message == WM_QUIT) s_queue.push_back(m);
}

static void post(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Message m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  post(m);
}

static uint32_t mouseKeyFlags(Uint32 buttons) {
  uint32_t flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

static void takeKey(const SDL_KeyboardEvent &e) {
  KPlatformWindow *window = detail::windowFromId(e.windowID);
  if (!window) return;
  int vk = 0, scan = 0;
  if (!detail::keyFromScancode(e.keysym.scancode, &vk, &scan)) return;
  bool down = e.type == SDL_KEYDOWN;
  bool alt = (e.keysym.mod & KMOD_ALT) != 0 && (e.keysym.mod & KMOD_CTRL) == 0;
  bool system = vk == VK_MENU || alt || vk == VK_F1 + 9;
  uint32_t lParam = 1u | static_cast<uint32_t>(scan & 0xFF) << 16;
  if (scan & 0xE000) lParam |= 1u << 24;
  if ((alt && vk != VK_MENU) || (vk == VK_MENU && down)) lParam |= 1u << 29;  // Alt held
  if (!down || e.repeat) lParam |= 1u << 30;
  if (!down) lParam |= 1u << 31;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  post(window, message, static_cast<uintptr_t>(vk), static_cast<intptr_t>(static_cast<int32_t>(lParam)));
}

// Decodes UTF-8 text into code points; malformed bytes are skipped.
static int decodeUtf8(const char *text, uint32_t *out, int max) {
  int n = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p && n < max) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      p++;
      continue;
    }
    if (extra) c &= 0x3F >> extra;
    p++;
    bool ok = true;
    for (int i = 0; i < extra; i++, p++) {
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = c << 6 | (*p & 0x3F);
    }
    if (ok) out[n++] = c;
  }
  return n;
}

static void takeText(const SDL_TextInputEvent &e) {
  KPlatformWindow *window = detail::windowFromId(e.windowID);
  if (!window) return;
  uint32_t chars[32];
  int count = decodeUtf8(e.text, chars, 32);
  // The text belongs to the key press queued just before it.
  if (!s_queue.empty()) {
    Message &last = s_queue.back();
    if (last.window == window && (last.message == WM_KEYDOWN || last.message == WM_SYSKEYDOWN)) {
      for (int i = 0; i < count && last.textLength < 8; i++) last.text[last.textLength++] = chars[i];
      return;
    }
  }
  for (int i = 0; i < count; i++) post(window, WM_CHAR, chars[i], 1);
}

static void takeMotion(const SDL_MouseMotionEvent &e) {
  KPlatformWindow *window = detail::windowFromId(e.windowID);
  if (!window || e.which == SDL_TOUCH_MOUSEID) return;
  uintptr_t wParam = mouseKeyFlags(e.state);
  int x = e.x, y = e.y;
  detail::toFrame(window, &x, &y);
  intptr_t lParam = makeLParam(x, y);
  if (!s_queue.empty() && s_queue.back().window == window && s_queue.back().message == WM_MOUSEMOVE) {
    s_queue.back().wParam = wParam;
    s_queue.back().lParam = lParam;
    return;
  }
  post(window, WM_MOUSEMOVE, wParam, lParam);
}

static void takeButton(const SDL_MouseButtonEvent &e) {
  KPlatformWindow *window = detail::windowFromId(e.windowID);
  if (!window || e.which == SDL_TOUCH_MOUSEID) return;
  uint32_t base;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      base = WM_LBUTTONDOWN;
      break;
    case SDL_BUTTON_RIGHT:
      base = WM_RBUTTONDOWN;
      break;
    case SDL_BUTTON_MIDDLE:
      base = WM_MBUTTONDOWN;
      break;
    default:
      return;
  }
  uint32_t message;
  // The flags tell the buttons held just after this press or release.
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  if (e.type == SDL_MOUSEBUTTONUP) {
    message = base + 1;
    buttons &= ~SDL_BUTTON(e.button);
  } else {
    message = (e.clicks >= 2 && e.clicks % 2 == 0) ? base + 2 : base;
    buttons |= SDL_BUTTON(e.button);
  }
  int x = e.x, y = e.y;
  detail::toFrame(window, &x, &y);
  post(window, message, mouseKeyFlags(buttons), makeLParam(x, y));
}

static void takeWheel(const SDL_MouseWheelEvent &e) {
  KPlatformWindow *window = detail::windowFromId(e.windowID);
  if (!window || e.which == SDL_TOUCH_MOUSEID || e.y == 0) return;
  int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  uint32_t flags = mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr));
  post(window, WM_MOUSEWHEEL, makeWParam(static_cast<int>(flags), notches * 120), makeLParam(x, y));
}

static void takeWindowEvent(const SDL_WindowEvent &e) {
  KPlatformWindow *window = detail::windowFromId(e.windowID);
  if (!window) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      post(window, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      window->needsPaint = true;
      window->barsShown = false;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A scaled frame moves and its bars change.
      window->needsPaint = true;
      detail::layoutChanged(window);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      post(window, WM_ACTIVATEAPP, 1, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      post(window, WM_ACTIVATEAPP, 0, 0);
      break;
    default:
      break;
  }
}

static void takeJoystick(const SDL_Event &e) {
  KPlatformWindow *window = nullptr;
  SDL_JoystickID instance = e.type == SDL_JOYAXISMOTION ? e.jaxis.which : e.jbutton.which;
  int slot = detail::joystickSlot(instance, &window);
  if (slot < 0 || !window) return;
  JoystickState state;
  if (!readJoystick(slot, &state)) return;
  uintptr_t buttons = state.buttons & 0x0F;
  intptr_t position = makeLParam(static_cast<int>(state.x), static_cast<int>(state.y));
  if (e.type == SDL_JOYAXISMOTION) {
    if (e.jaxis.axis > 1) return;
    uint32_t move = MM_JOY1MOVE + static_cast<uint32_t>(slot);
    uint32_t down = MM_JOY1BUTTONDOWN + static_cast<uint32_t>(slot), up = MM_JOY1BUTTONUP + static_cast<uint32_t>(slot);
    // The latest queued message of this joystick: a move takes the new
    // position; after a button message the move keeps its place in order.
    for (auto it = s_queue.rbegin(); it != s_queue.rend(); ++it) {
      if (it->window != window || (it->message != move && it->message != down && it->message != up)) continue;
      if (it->message != move) break;
      it->wParam = buttons;
      it->lParam = position;
      return;
    }
    post(window, move, buttons, position);
    return;
  }
  if (e.jbutton.button >= 4) return;
  uintptr_t changed = static_cast<uintptr_t>(1) << (8 + e.jbutton.button);
  uint32_t message = e.type == SDL_JOYBUTTONDOWN ? MM_JOY1BUTTONDOWN : MM_JOY1BUTTONUP;
  post(window, message + static_cast<uint32_t>(slot), changed | buttons, position);
}

// A window destroyed by someone else is closed, as its close box would,
// and its OpenGL context lets go of it.
static void closeLostWindows() {
  for (KPlatformWindow *w : detail::allWindows()) {
    if (!w->lost || w->closePosted) continue;
    w->closePosted = true;
    detail::releaseLostContext(w);
    post(w, WM_CLOSE, 0, 0);
  }
}

namespace detail {

void takeEvent(const SDL_Event &e) {
  switch (e.type) {
    case SDL_SYSWMEVENT:
      takeX11Event(e.syswm);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      takeKey(e.key);
      break;
    case SDL_TEXTINPUT:
      takeText(e.text);
      break;
    case SDL_MOUSEMOTION:
      takeMotion(e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      takeButton(e.button);
      break;
    case SDL_MOUSEWHEEL:
      takeWheel(e.wheel);
      break;
    case SDL_WINDOWEVENT:
      takeWindowEvent(e.window);
      break;
    case SDL_QUIT:
      for (KPlatformWindow *w : allWindows()) post(w, WM_CLOSE, 0, 0);
      break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      takeJoystick(e);
      break;
    default:
      break;
  }
  closeLostWindows();
}

void forgetMessages(KPlatformWindow *window) {
  for (auto it = s_queue.begin(); it != s_queue.end();) {
    if (it->window == window)
      it = s_queue.erase(it);
    else
      ++it;
  }
}

}  // namespace detail

static void pullEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e)) detail::takeEvent(e);
  // Marked lost by an X error rather than by an event.
  closeLostWindows();
}

static bool takeQueued(Message *msg) {
  if (!s_queue.empty()) {
    *msg = s_queue.front();
    s_queue.pop_front();
    return true;
  }
  KPlatformWindow *window = detail::windowNeedingPaint();
  if (!window) return false;
  *msg = Message();
  msg->window = window;
  msg->message = WM_PAINT;
  return true;
}

size_t queuedMessageCount() {
  pullEvents();
  return s_queue.size();
}

bool peekMessage(Message *msg) {
  if (!msg) return false;
  pullEvents();
  return takeQueued(msg);
}

bool getMessage(Message *msg) {
  if (!msg) return false;
  pullEvents();
  while (!takeQueued(msg)) {
    SDL_Event e;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_WasInit(SDL_INIT_JOYSTICK)) detail::initVideo();
    if (SDL_WaitEvent(&e)) {
      detail::takeEvent(e);
      continue;
    }
    // Nothing to wait on (no display): hand back an empty message so that
    // the caller can look at its own condition again.
    SDL_Delay(1);
    *msg = Message();
    return true;
  }
  return msg->message != WM_QUIT;
}

static int64_t monotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void waitForEventsUntil(int64_t deadlineMicros) {
  bool events = SDL_WasInit(SDL_INIT_VIDEO) || SDL_WasInit(SDL_INIT_JOYSTICK);
  for (;;) {
    int64_t left = deadlineMicros - monotonicNow();
    if (left <= 0) return;
    // SDL's wait counts whole milliseconds; what is left below one is slept.
    if (events && left >= 1000) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<int64_t>(left / 1000, 1000)))) detail::takeEvent(e);
      continue;
    }
    timespec until;
    until.tv_sec = static_cast<time_t>(deadlineMicros / 1000000);
    until.tv_nsec = static_cast<long>((deadlineMicros % 1000000) * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    return;
  }
}

void translateMessage(const Message *msg) {
  if (!msg || msg->textLength <= 0) return;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return;
  uint32_t charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The characters come next, before anything queued after the key press.
  for (int i = msg->textLength - 1; i >= 0; i--) {
    Message c;
    c.window = msg->window;
    c.message = charMessage;
    c.wParam = msg->text[i];
    c.lParam = msg->lParam;
    s_queue.push_front(c);
  }
}

intptr_t sendMessage(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!isWindow(window) || !window->procedure) return 0;
  return window->procedure(window, message, wParam, lParam);
}

intptr_t dispatchMessage(const Message *msg) {
  if (!msg) return 0;
  return sendMessage(msg->window, msg->message, msg->wParam, msg->lParam);
}

void postMessage(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  post(window, message, wParam, lParam);
}

void postQuitMessage(int exitCode) {
  post(nullptr, WM_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(exitCode)), 0);
}

intptr_t defWindowProc(KPlatformWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CLOSE:
      destroyWindow(window);
      return 0;
    case WM_PAINT:
      validateWindow(window);
      return 0;
    case WM_RBUTTONUP: {
      int x = 0, y = 0;
      getCursorPos(&x, &y);
      return sendMessage(window, WM_CONTEXTMENU, reinterpret_cast<uintptr_t>(window), makeLParam(x, y));
    }
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<uintptr_t>(VK_F1 + 3) && (lParam & (1 << 29)))
        return sendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return sendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace kengine::platform
