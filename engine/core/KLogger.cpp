#include "KLogger.h"

static const char *const s_fileNames[4] = {"infos.log", "errors.log", "fatals.log", "debug.log"};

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
    // 'e': the streams are not inherited by programs the engine starts.
    m_infoFile = fopen(s_fileNames[0], "we");
    m_errorFile = fopen(s_fileNames[1], "we");
    m_fatalFile = fopen(s_fileNames[2], "we");
    m_debugFile = fopen(s_fileNames[3], "we");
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
  file = fopen(s_fileNames[kind - 1], "a+e");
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
