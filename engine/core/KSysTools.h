// KSysTools: what the engine and games need from the operating system: the
// millisecond clock, the executable's folder and paths built from it, the
// user's folders, message boxes, opening URLs and documents, file listing,
// the engine log and byte order. Static functions over POSIX and the platform layer.
#pragma once

#include <cstdint>

class KSysTools {
public:
  // Remembers the executable's folder and probes the clock.
  static void startUp();
  // Monotonic millisecond clock, wrapping after 2^32 ms.
  static uint32_t getTimeMs();
  // The executable's folder, without a trailing separator.
  static const char *getAppFolder();

  // An absolute path for a name relative to the executable's folder.
  static const char *resolveAppPath(const char *name);
  static const char *getAppDataFolder();
  static const char *getDocumentsFolder();
  // Modal message box; goes through the message box hook when one is set.
  static void showMessageBox(const char *caption, const char *text);
  // Turns backslashes into the native separator in place; returns the length.
  static int convertSlashes(char *path);
  // Busy wait, optionally letting window messages through.
  static void wait(int milliseconds, bool pumpMessages);
  static void openUrl(const char *url, bool maximized);
  static void openDocument(const char *path, bool maximized);
  // Calls back for every file matching a wildcard pattern until the callback returns false.
  static void enumerateFiles(const char *pattern, bool (*callback)(const char *name, bool isFolder));
  // Writes to the process-wide engine logger.
  static void log(int type, const char *text);
  static int32_t fromLittleInt(int32_t value);
  static int16_t fromLittleShort(int16_t value);

  // The hook that receives every message box (tests install one); null restores the default.
  typedef void (*MessageBoxHook)(const char *caption, const char *text);
  static void setMessageBoxHook(MessageBoxHook hook);
};
