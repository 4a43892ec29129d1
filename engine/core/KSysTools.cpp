#include "KSysTools.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "KLogger.h"
#include "platform/system/DirectoryList.h"
#include "platform/system/Launcher.h"
#include "platform/system/MessageBox.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/UserFolders.h"

namespace {

// The buffers of each thread. Every returned text lives in one of these
// strings and stays valid until the same function is called again on the
// same thread; names are held whole. One set per thread, so that callers on
// several threads (the game's rules run on worker threads in its tests)
// never write into the text another is reading. Made on first use, so that
// the functions also work before main.
struct Buffers {
  std::string appFolder;      // remembered by startUp
  std::string appFolderCopy;  // handed out by getAppFolder
  std::string resolvedPath;
  std::string appDataFolder;
  std::string documentsFolder;
};

Buffers &buffers() {
  static thread_local Buffers b;
  return b;
}

}  // namespace

static KSysTools::MessageBoxHook s_messageBoxHook = nullptr;
static KSysTools::MessagePump s_messagePump = nullptr;

// The longest text handed to the opener.
static const size_t kMaxShellText = 2047;

void KSysTools::startUp() {
  std::string path = kengine::platform::executablePath();
  // Cut at the last separator, never at the first character.
  size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0) path.resize(cut);
  buffers().appFolder = path;
}

uint32_t KSysTools::getTimeMs() {
  // The monotonic clock always exists here, before startUp too; only the low
  // 32 bits of the millisecond count are kept.
  return static_cast<uint32_t>(kengine::platform::monotonicMilliseconds());
}

const char *KSysTools::getAppFolder() {
  Buffers &b = buffers();
  if (b.appFolder.empty()) startUp();
  b.appFolderCopy = b.appFolder;
  return b.appFolderCopy.c_str();
}

const char *KSysTools::resolveAppPath(const char *name) {
  Buffers &b = buffers();
  // A copy first: the name may be the text this function returned last time.
  std::string rest = name ? name : "";
  b.resolvedPath.clear();
  if (b.appFolder.empty()) startUp();
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == ':' || rest[0] == '/')) rest.erase(0, 1);
  if (rest.size() >= 2 && rest[1] == ':')
    b.resolvedPath = rest;
  else
    b.resolvedPath = b.appFolder + "/" + rest;
  for (char &c : b.resolvedPath)
    if (c == '\\') c = '/';
  return b.resolvedPath.c_str();
}

const char *KSysTools::getAppDataFolder() {
  std::string folder = kengine::platform::applicationDataFolder();
  if (folder.empty()) folder = resolveAppPath("");
  buffers().appDataFolder = folder;
  return buffers().appDataFolder.c_str();
}

const char *KSysTools::getDocumentsFolder() {
  std::string folder = kengine::platform::documentsFolder();
  if (folder.empty()) folder = resolveAppPath("");
  buffers().documentsFolder = folder;
  return buffers().documentsFolder.c_str();
}

void KSysTools::setMessageBoxHook(MessageBoxHook hook) { s_messageBoxHook = hook; }

void KSysTools::showMessageBox(const char *caption, const char *text) {
  if (!caption) caption = "";
  if (!text) text = "";
  if (s_messageBoxHook) {
    s_messageBoxHook(caption, text);
    return;
  }
  // Never block a run without a display: the message goes to standard error.
  if (!kengine::platform::hasDisplay() || !kengine::platform::showMessageBox(caption, text))
    kengine::platform::printMessageBox(caption, text);
}

int KSysTools::convertSlashes(char *path) {
  if (!path) return 0;
  int length = 0;
  for (; path[length]; length++)
    if (path[length] == '\\') path[length] = '/';
  return length;
}

void KSysTools::setMessagePump(MessagePump pumpOne) { s_messagePump = pumpOne; }

void KSysTools::wait(int milliseconds, bool pumpMessages) {
  uint32_t start = getTimeMs();
  for (bool first = true;; first = false) {
    if (!first && pumpMessages && s_messagePump) s_messagePump();
    int32_t elapsed = static_cast<int32_t>(getTimeMs() - start);
    if (elapsed >= milliseconds || elapsed < 0) return;
  }
}

void KSysTools::openUrl(const char *url, bool maximized) {
  // The opener has no notion of a maximised window: the flag is ignored.
  (void)maximized;
  if (!url) return;
  kengine::platform::launchDetached(std::string(url, strnlen(url, kMaxShellText)));
  usleep(100 * 1000);
}

void KSysTools::openDocument(const char *path, bool maximized) { openUrl(path, maximized); }

void KSysTools::enumerateFiles(const char *pattern, bool (*callback)(const char *name, bool isFolder)) {
  if (!pattern || !callback) return;
  for (const kengine::platform::DirectoryEntry &entry : kengine::platform::listMatchingFiles(pattern))
    if (!callback(entry.name.c_str(), entry.isFolder)) break;
}

void KSysTools::log(int type, const char *text) { KLogger::getGlobalLogger()->log(type, text); }

int32_t KSysTools::fromLittleInt(int32_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return (int32_t)__builtin_bswap32((uint32_t)value);
#else
  return value;
#endif
}

int16_t KSysTools::fromLittleShort(int16_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return (int16_t)__builtin_bswap16((uint16_t)value);
#else
  return value;
#endif
}
