/// \file
/// KLogger: writes engine messages as lines into four log files in the
/// working folder, one per kind: "infos.log", "errors.log", "fatals.log",
/// "debug.log". C library files only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "KEngineExport.h"

/// Kinds of log messages, one file each.
enum {
  K_LOG_INFO = 1,   ///< Information, to "infos.log"; off by default.
  K_LOG_ERROR = 2,  ///< Errors, to "errors.log"; on by default.
  K_LOG_FATAL = 3,  ///< Fatal errors, to "fatals.log"; on by default.
  K_LOG_DEBUG = 4,  ///< Debugging, to "debug.log"; on by default.
};

/// A writer of log lines, one file per kind of message.
///
/// One logger exists for the whole process (getGlobalLogger); KSysTools::log
/// writes to it, which is how the engine and programs log. It appends each
/// line to its file in the current working folder, opening and closing the
/// file for every line, so the files grow across runs until deleteLogFiles.
/// Only regular files are written: where a FIFO or a device has a log
/// file's name, its lines are dropped. Nothing is reported when a file
/// cannot be written.
/// The engine's loaders (pictures, meshes, fonts, sounds, INI files, TAR
/// archives and their members) write one information line for every load
/// they refuse, naming the file and the reason: `could not load the picture
/// "ship.png": format not recognised` (also not found, empty, too large,
/// read error, damaged or cut short, no memory). Information is off by
/// default: turn it on as below to find them in "infos.log" of the working
/// folder.
/// \code
/// KLogger::getGlobalLogger()->setInfoEnabled(true);  // information is off by default
/// KSysTools::log(K_LOG_INFO, "level 3 started");      // a line in infos.log
/// \endcode
class KENGINE_API KLogger {
 public:
  /// Mode 1 opens (and empties) the four files once and keeps them open
  /// until destruction; any other mode opens, appends to and closes a file
  /// for every message. Information is off, the other kinds on.
  explicit KLogger(int mode);
  /// Closes the files kept open in mode 1.
  ~KLogger();
  /// The logger owns its open files: it is never copied.
  KLogger(const KLogger &) = delete;
  /// Not assignable, for the same reason.
  KLogger &operator=(const KLogger &) = delete;

  /// Writes the text and a line end to the kind's file, when the kind is on.
  /// \param kind K_LOG_INFO to K_LOG_DEBUG; other values write nothing.
  /// \param text one line; null writes an empty line.
  void log(int kind, const char *text);
  /// Switches information messages on or off.
  void setInfoEnabled(bool enabled);
  /// Switches error messages on or off.
  void setErrorEnabled(bool enabled);
  /// Switches fatal-error messages on or off.
  void setFatalEnabled(bool enabled);
  /// Switches debugging messages on or off.
  void setDebugEnabled(bool enabled);

  /// Deletes the four log files of the working folder (missing ones are no
  /// error).
  static void deleteLogFiles();

  /// The process-wide logger (mode 2: one open per line), made before main
  /// and destroyed after it. Never null; the engine owns it.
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
