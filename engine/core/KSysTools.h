// KSysTools: what the engine and games need from the operating system: the
// millisecond clock, the executable's folder and paths built from it, the
// user's folders, message boxes, opening URLs and documents, file listing,
// the engine log and byte order. Static functions over the platform layer.
// Every path built here uses '/'; names given with '\' are accepted too.
#pragma once

#include <cstdint>

#include "KEngineExport.h"

class KENGINE_API KSysTools {
 public:
  // Remembers the executable's folder.
  static void startUp();
  // Monotonic millisecond clock, wrapping after 2^32 ms.
  static uint32_t getTimeMs();
  // The executable's folder, without a trailing separator.
  static const char *getAppFolder();

  // An absolute path for a name relative to the executable's folder; a name
  // with a drive letter ("c:...") comes back with its slashes converted only.
  static const char *resolveAppPath(const char *name);
  // The user's application-data folder ($XDG_DATA_HOME or ~/.local/share), created if missing.
  static const char *getAppDataFolder();
  // The user's documents folder (XDG_DOCUMENTS_DIR or ~/Documents), created if missing.
  static const char *getDocumentsFolder();
  // Modal message box; goes through the message box hook when one is set.
  static void showMessageBox(const char *caption, const char *text);
  // Turns backslashes into '/' in place; returns the length.
  static int convertSlashes(char *path);
  // Busy wait; with pumpMessages, lets one window message through per turn.
  static void wait(int milliseconds, bool pumpMessages);
  // Hands a URL (or a document) to the desktop's opener on a worker thread.
  static void openUrl(const char *url, bool maximized);
  static void openDocument(const char *path, bool maximized);
  // Calls back for every file matching a wildcard pattern until the callback returns false.
  static void enumerateFiles(const char *pattern, bool (*callback)(const char *name, bool isFolder));
  // Writes to the process-wide engine logger (kinds K_LOG_INFO to K_LOG_DEBUG).
  static void log(int type, const char *text);
  // Little-endian file values to host order.
  static int32_t fromLittleInt(int32_t value);
  static int16_t fromLittleShort(int16_t value);

  // The hook that receives every message box (tests install one); null restores the default.
  typedef void (*MessageBoxHook)(const char *caption, const char *text);
  static void setMessageBoxHook(MessageBoxHook hook);

  // The window layer installs the function that takes and dispatches at most
  // one pending window message; wait uses it. Null removes it.
  typedef void (*MessagePump)();
  static void setMessagePump(MessagePump pumpOne);
};
