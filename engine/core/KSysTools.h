/// \file
/// KSysTools: what the engine and games need from the operating system: the
/// millisecond clock, the executable's folder and paths built from it, the
/// user's folders, message boxes, opening URLs and documents, file listing,
/// the engine log and byte order. Static functions over the platform layer;
/// no window needed.
#pragma once

#include <cstdint>

#include "KEngineExport.h"

/// Static helpers over the operating system.
///
/// Paths built here use '/'; names given with '\' are accepted too. Texts
/// returned point into process-wide buffers of the engine and stay valid
/// until the same function is called again: copy them to keep them. For the
/// program's one thread.
/// \code
/// uint32_t start = KSysTools::getTimeMs();
/// std::string levels = KSysTools::resolveAppPath("levels");  // beside the executable
/// KSysTools::enumerateFiles((levels + "/*.ini").c_str(), [](const char *name, bool isFolder) {
///   if (!isFolder) addLevel(name);
///   return true;  // false stops the listing
/// });
/// uint32_t elapsed = KSysTools::getTimeMs() - start;  // correct across the clock's wrap too
/// \endcode
class KENGINE_API KSysTools {
 public:
  /// Remembers the executable's folder. newGameWindow calls it; getAppFolder
  /// and resolveAppPath call it when it has not run yet.
  static void startUp();
  /// Milliseconds of a monotonic clock, truncated to 32 bits: it wraps after
  /// 2^32 ms (about 49.7 days), so compare times by their unsigned
  /// difference. Works before startUp too.
  static uint32_t getTimeMs();
  /// The executable's folder, without a trailing '/'.
  static const char *getAppFolder();

  /// An absolute path for a name relative to the executable's folder: the
  /// folder, '/', and the name without one leading '/', '\' or ':'. A name
  /// with a drive letter ("c:...") comes back with its slashes converted
  /// only. The empty name gives the folder followed by '/'.
  static const char *resolveAppPath(const char *name);
  /// The user's application-data folder ($XDG_DATA_HOME or ~/.local/share),
  /// created if missing; the executable's folder followed by '/' when it
  /// cannot be had.
  static const char *getAppDataFolder();
  /// The user's documents folder (XDG_DOCUMENTS_DIR of the XDG user dirs, or
  /// ~/Documents), created if missing; the executable's folder followed by
  /// '/' when it cannot be had.
  static const char *getDocumentsFolder();
  /// Shows a modal message box with an OK button and waits for it to close.
  /// With a hook set (setMessageBoxHook) the hook receives it instead;
  /// without a display the caption and text go to standard error.
  /// Null texts are shown as empty.
  static void showMessageBox(const char *caption, const char *text);
  /// Turns every '\' of the path into '/', in place.
  /// \return the path's length; 0 for null.
  static int convertSlashes(char *path);
  /// Busy-waits for the given time; with pumpMessages, lets at most one
  /// pending window message through per turn (once a window exists). Returns
  /// at once for 0 or less.
  static void wait(int milliseconds, bool pumpMessages);
  /// Hands a URL (or a document) to the desktop's opener (xdg-open, without
  /// a shell), then sleeps 100 ms; nothing waits for the opener or reports
  /// its result. The text is cut to 2047 characters; `maximized` is ignored
  /// on this platform.
  static void openUrl(const char *url, bool maximized);
  /// The same as openUrl, for a document's path.
  static void openDocument(const char *path, bool maximized);
  /// Calls back for every file matching a wildcard pattern (the wildcards
  /// are in the last component: "levels/*.ini"), with the name without its
  /// folder and whether it is a folder, until the callback returns false.
  /// As on Windows, "*.*" matches every name, with a dot or not. Null
  /// arguments and patterns without matches call nothing.
  static void enumerateFiles(const char *pattern, bool (*callback)(const char *name, bool isFolder));
  /// Writes a line to the process-wide engine log (KLogger::getGlobalLogger):
  /// a file of the working folder per kind, K_LOG_INFO to K_LOG_DEBUG.
  static void log(int type, const char *text);
  /// A little-endian 32-bit value read from a file, in host order.
  static int32_t fromLittleInt(int32_t value);
  /// A little-endian 16-bit value read from a file, in host order.
  static int16_t fromLittleShort(int16_t value);

  /// A function that receives every message box instead of the screen.
  typedef void (*MessageBoxHook)(const char *caption, const char *text);
  /// Installs the message box hook (tests and programs without a person in
  /// front); null restores the default.
  static void setMessageBoxHook(MessageBoxHook hook);

  /// A function that takes and dispatches at most one pending window message.
  typedef void (*MessagePump)();
  /// The window layer installs the message pump that wait uses; null
  /// removes it. Programs do not need to call it.
  static void setMessagePump(MessagePump pumpOne);
};
