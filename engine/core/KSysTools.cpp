#include "KSysTools.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

// The executable's folder, remembered by startUp, and the copy handed out by getAppFolder.
static char s_appFolder[4096];
static char s_appFolderCopy[4096];

void KSysTools::startUp() {
  char path[sizeof(s_appFolder)];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n < 0) n = 0;
  path[n] = 0;
  // Cut at the last separator, never at the first character.
  for (ssize_t i = n - 1; i > 0; i--) {
    if (path[i] == '/') {
      path[i] = 0;
      break;
    }
  }
  memcpy(s_appFolder, path, sizeof(s_appFolder));
}

uint32_t KSysTools::getTimeMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
  return (uint32_t)ms;
}

const char *KSysTools::getAppFolder() {
  if (!s_appFolder[0]) startUp();
  memcpy(s_appFolderCopy, s_appFolder, sizeof(s_appFolder));
  return s_appFolderCopy;
}
