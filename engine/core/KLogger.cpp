#include "KLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const s_fileNames[4] = {"infos.log", "errors.log", "fatals.log", "debug.log"};

// Opens a log file for writing, emptied or for appending; null unless it is
// (or becomes) a regular file. A FIFO or a device under a log file's name
// is never written to: opening a FIFO for writing would wait for a reader,
// and writing to it would block once its pipe is full. Non-blocking opens
// cannot wait, and on a regular file the flag changes nothing.
static FILE *openLogFile(const char *name, bool append) {
  struct stat info;
  if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
  // O_CLOEXEC: the file is not inherited by programs the engine starts.
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(name, flags, 0666);
  if (fd < 0) return nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE *file = fdopen(fd, append ? "a" : "w");
  if (!file) ::close(fd);
  return file;
}

KLogger::KLogger(int mode)
    : m_infoEnabled(0),
      m_infoFile(nullptr),
      m_errorEnabled(1),
      m_errorFile(nullptr),
      m_fatalEnabled(1),
      m_fatalFile(nullptr),
      m_debugEnabled(1),
      m_debugFile(nullptr),
      m_mode(mode) {
  if (m_mode == 1) {
    m_infoFile = openLogFile(s_fileNames[0], false);
    m_errorFile = openLogFile(s_fileNames[1], false);
    m_fatalFile = openLogFile(s_fileNames[2], false);
    m_debugFile = openLogFile(s_fileNames[3], false);
  }
}

KLogger::~KLogger() {
  if (m_mode != 1) return;
  FILE *files[4] = {m_infoFile, m_errorFile, m_fatalFile, m_debugFile};
  for (FILE *file : files)
    if (file) fclose(file);
}

void KLogger::log(int kind, const char *text) {
  uint8_t enabled;
  FILE *file;
  switch (kind) {
    case K_LOG_INFO:
      enabled = m_infoEnabled, file = m_infoFile;
      break;
    case K_LOG_ERROR:
      enabled = m_errorEnabled, file = m_errorFile;
      break;
    case K_LOG_FATAL:
      enabled = m_fatalEnabled, file = m_fatalFile;
      break;
    case K_LOG_DEBUG:
      enabled = m_debugEnabled, file = m_debugFile;
      break;
    default:
      return;
  }
  if (enabled != 1) return;
  if (!text) text = "";

  if (m_mode == 1) {
    if (!file) return;
    fputs(text, file);
    fputc('\n', file);
    return;
  }
  file = openLogFile(s_fileNames[kind - 1], true);
  if (!file) return;
  fputs(text, file);
  fputc('\n', file);
  fclose(file);
}

void KLogger::setInfoEnabled(bool enabled) { m_infoEnabled = enabled ? 1 : 0; }
void KLogger::setErrorEnabled(bool enabled) { m_errorEnabled = enabled ? 1 : 0; }
void KLogger::setFatalEnabled(bool enabled) { m_fatalEnabled = enabled ? 1 : 0; }
void KLogger::setDebugEnabled(bool enabled) { m_debugEnabled = enabled ? 1 : 0; }

void KLogger::deleteLogFiles() {
  for (const char *name : s_fileNames) remove(name);
}

KLogger *KLogger::getGlobalLogger() {
  // Made on first use, so that code running before main (other static
  // objects) finds it ready; destroyed with the other static objects.
  static KLogger logger(2);
  return &logger;
}

// Makes the process-wide logger before main even when nothing logs early.
[[maybe_unused]] static KLogger *const s_globalLogger = KLogger::getGlobalLogger();
