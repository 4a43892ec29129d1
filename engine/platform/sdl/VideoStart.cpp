// Starting SDL's video part on a display a person can see.
//
// Without SDL_VIDEODRIVER, SDL tries its drivers in turn and, when no
// display answers, settles for its offscreen driver: the program would run
// on for ever in a window nobody sees. Here SDL is offered only the drivers
// that show something (X11, Wayland, KMS/DRM); when none starts, the video
// part stays off and the reason is kept for the one line the program gets
// on standard error ("cannot open a display: ..."). A driver named in
// SDL_VIDEODRIVER (dummy or offscreen for headless runs) is used as asked.
//
// An X server that refuses a connection for a moment (a busy server's full
// listen queue) is tried again for a while; one that is not running at all
// is reported at once.
#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/SdlPlatform.h"

namespace kengine::platform::detail {

namespace {

std::string environment(const char *name) {
  const char *value = SDL_getenv(name);
  return value ? value : "";
}

// The environment a start was tried in; a failure is not tried again in the
// same one (every window, mouse and display call would wait for it anew).
struct Attempt {
  std::string driver, display, wayland, runtime;
  bool operator==(const Attempt &o) const {
    return driver == o.driver && display == o.display && wayland == o.wayland && runtime == o.runtime;
  }
};

Attempt currentAttempt() {
  return Attempt{environment("SDL_VIDEODRIVER"), environment("DISPLAY"), environment("WAYLAND_DISPLAY"),
                 environment("XDG_RUNTIME_DIR")};
}

bool s_failed = false;
Attempt s_failedAttempt;
std::string s_reason;

// What a connection to a local X server's socket answers.
enum class XServer { ANSWERS, BUSY, ABSENT, UNKNOWN };

XServer connectTo(const char *path, bool abstract) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return XServer::UNKNOWN;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t length = strlen(path);
  if (length + 2 > sizeof address.sun_path) {
    close(fd);
    return XServer::UNKNOWN;
  }
  // An abstract name starts with a NUL byte and is not NUL-terminated.
  char *name = address.sun_path + (abstract ? 1 : 0);
  memcpy(name, path, length);
  socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + length);
  int result = connect(fd, reinterpret_cast<sockaddr *>(&address), size);
  int error = errno;
  close(fd);
  if (result == 0) return XServer::ANSWERS;
  if (error == EAGAIN || error == EINPROGRESS) return XServer::BUSY;
  if (error == ENOENT || error == ECONNREFUSED) return XServer::ABSENT;
  return XServer::UNKNOWN;
}

// Probes the server of a display name of this machine (":0", ":1.0",
// "unix:0") on its socket, as Xlib reaches it (the abstract name first);
// UNKNOWN for servers on other machines.
XServer probeXServer(const std::string &display) {
  size_t colon = display.rfind(':');
  if (colon == std::string::npos) return XServer::UNKNOWN;
  std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return XServer::UNKNOWN;
  char *end = nullptr;
  long number = strtol(display.c_str() + colon + 1, &end, 10);
  if (end == display.c_str() + colon + 1 || number < 0 || (*end && *end != '.')) return XServer::UNKNOWN;
  std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  XServer abstract = connectTo(path.c_str(), true);
  if (abstract == XServer::ANSWERS || abstract == XServer::BUSY) return abstract;
  XServer file = connectTo(path.c_str(), false);
  if (file == XServer::ANSWERS || file == XServer::BUSY) return file;
  return abstract == XServer::ABSENT && file == XServer::ABSENT ? XServer::ABSENT : XServer::UNKNOWN;
}

// The drivers of this SDL that show windows a person sees, in SDL's order of
// preference, as SDL_VIDEODRIVER takes them ("x11,wayland,KMSDRM").
std::string visibleDrivers(const Attempt &attempt) {
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
    const char *name = SDL_GetVideoDriver(i);
    if (!name) continue;
    std::string driver = name;
    if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
    if (driver == "x11" && attempt.display.empty()) continue;
    // libwayland prints a complaint of its own when it has no folder to look in.
    if (driver == "wayland" && attempt.wayland.empty() && attempt.runtime.empty()) continue;
    if (!list.empty()) list += ",";
    list += driver;
  }
  return list;
}

bool startDrivers(const std::string &drivers) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return started;
}

bool startVisible(const Attempt &attempt, std::string *reason) {
  std::string drivers = visibleDrivers(attempt);
  // The X server of the display named: tried again while it is busy (up to
  // five seconds) or while it answers but SDL could not connect (half a second).
  int busyTries = 50, answeringTries = 5;
  while (true) {
    if (!drivers.empty() && startDrivers(drivers)) return true;
    if (attempt.display.empty()) {
      *reason = attempt.wayland.empty() ? "DISPLAY is not set" : "no Wayland compositor answers on " + attempt.wayland;
      return false;
    }
    XServer server = probeXServer(attempt.display);
    if (server == XServer::ABSENT) {
      *reason = "no X server is running on " + attempt.display;
      return false;
    }
    int &tries = server == XServer::BUSY ? busyTries : answeringTries;
    if (--tries < 0) {
      *reason = server == XServer::BUSY ? "the X server on " + attempt.display + " is too busy to take a connection"
                                        : "the X server on " + attempt.display + " refused the connection";
      return false;
    }
    SDL_Delay(100);
  }
}

}  // namespace

bool initVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  Attempt attempt = currentAttempt();
  if (s_failed && attempt == s_failedAttempt) return false;
  // Closing the last window is a WM_CLOSE like any other, not a quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A full-screen window that loses the focus is minimised by its owner
  // (which also gives the desktop its mode back), not by SDL.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  bool started;
  std::string reason;
  if (!attempt.driver.empty()) {
    started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started) reason = "SDL_VIDEODRIVER=" + attempt.driver + ": " + SDL_GetError();
  } else {
    started = startVisible(attempt, &reason);
  }
  if (!started) {
    s_failed = true;
    s_failedAttempt = attempt;
    s_reason = reason;
    return false;
  }
  s_failed = false;
  guardX11Errors();
  return true;
}

const char *videoFailure() { return s_failed ? s_reason.c_str() : ""; }

void reportStartFailure(const char *what, const char *reason) {
  // The program's name as the shell shows it, as command-line tools begin
  // their complaints.
  const char *program = program_invocation_short_name;
  fprintf(stderr, "%s: %s: %s\n", program && program[0] ? program : "kengine", what,
          reason && reason[0] ? reason : "unknown reason");
  fflush(stderr);
}

}  // namespace kengine::platform::detail
