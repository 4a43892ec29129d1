// KLogger: writes engine messages as lines into four log files in the working
// directory, one per kind: "infos.log", "errors.log", "fatals.log",
// "debug.log". One logger exists for the whole process (getGlobalLogger, used
// by KSysTools::log). C library files only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "KEngineExport.h"

enum {
  K_LOG_INFO = 1,
  K_LOG_ERROR = 2,
  K_LOG_FATAL = 3,
  K_LOG_DEBUG = 4,
};

class KENGINE_API KLogger {
 public:
  // Mode 1 opens (and empties) the four files once and keeps them open; any
  // other mode opens, appends to and closes a file for every message.
  explicit KLogger(int mode);
  ~KLogger();
  KLogger(const KLogger &) = delete;
  KLogger &operator=(const KLogger &) = delete;

  // Writes the text and a line end to the kind's file, when the kind is on.
  void log(int kind, const char *text);
  void setInfoEnabled(bool enabled);
  void setErrorEnabled(bool enabled);
  void setFatalEnabled(bool enabled);
  void setDebugEnabled(bool enabled);

  // Deletes the four log files of the working directory.
  static void deleteLogFiles();

  // The process-wide logger (mode 2): made before main, destroyed after it.
  static KLogger *getGlobalLogger();

 private:
  uint8_t m_infoEnabled;
  FILE *m_infoFile;
  uint8_t m_errorEnabled;
  FILE *m_errorFile;
  uint8_t m_fatalEnabled;
  FILE *m_fatalFile;
  uint8_t m_debugEnabled;
  FILE *m_debugFile;
  int32_t m_mode;
};
