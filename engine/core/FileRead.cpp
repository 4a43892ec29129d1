/*
 * Loads a file in one piece by measuring it first, then sizing the buffer and reading into it.
 * Each way this can fail becomes a ReadFailure, which readFailureText turns into the reason a
 * caller can pass to logRefusedLoad. That function also advances a process-wide counter.
 */
#include "core/FileRead.h"

#include <cstdio>
#include <new>

#include "KDataFile.h"
#include "KLogger.h"
#include "KSysTools.h"

namespace kengine::core {

const char *readFailureText(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::None:
      return "";
    case ReadFailure::NotFound:
      return "not found";
    case ReadFailure::Empty:
      return "empty";
    case ReadFailure::TooLarge:
      return "too large";
    case ReadFailure::ReadError:
      return "read error";
    case ReadFailure::NoMemory:
      return "no memory";
  }
  return "";
}

ReadFailure readWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> *bytes) {
  bytes->clear();
  KDataFile file;
  // A null path never reaches open and ends as NotFound.
  int opened = path ? file.open(path, K_FILE_READMODE) : K_FILE_NOTFOUND;
  if (opened == K_FILE_NOMEMORY) return ReadFailure::NoMemory;
  if (opened == K_FILE_READ) return ReadFailure::ReadError;
  if (opened != K_FILE_OK) return ReadFailure::NotFound;
  int size = 0;
  // tell fails for a position beyond INT_MAX, so such a file gives ReadError, not TooLarge,
  // whatever maxBytes is.
  if (file.seek(0, 2) != K_FILE_OK || file.tell(&size) != K_FILE_OK || size < 0) return ReadFailure::ReadError;
  if (size == 0) return ReadFailure::Empty;
  if (static_cast<size_t>(size) > maxBytes) return ReadFailure::TooLarge;
  try {
    bytes->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    return ReadFailure::NoMemory;
  }
  // A read that stops short (the file shrank, or the disk failed) fails the
  // load: a part of a file is never taken for the whole.
  if (file.seek(0, 0) != K_FILE_OK || file.read(bytes->data(), size) != K_FILE_OK) {
    bytes->clear();
    // clear alone keeps the capacity; this asks for the memory back too.
    bytes->shrink_to_fit();
    return ReadFailure::ReadError;
  }
  return ReadFailure::None;
}

static unsigned long s_refusedLoads = 0;

unsigned long refusedLoadCount() { return s_refusedLoads; }

void logRefusedLoad(const char *what, const char *path, const char *reason) {
  s_refusedLoads++;
  // With the path cut at 4096 bytes, 304 remain for the other text; snprintf truncates any excess.
  char line[4400];
  std::snprintf(line, sizeof line, "could not load the %s \"%.4096s\": %s", what ? what : "file", path ? path : "",
                reason ? reason : "");
  KSysTools::log(K_LOG_INFO, line);
}

}  // namespace kengine::core
