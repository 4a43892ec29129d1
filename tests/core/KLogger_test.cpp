/*
 * Sends messages to KLogger, directly or through KSysTools::log, and reads the log files back to
 * see what reached the disk. The constructor's mode decides how files are treated: 1 empties all
 * four at once and holds them open, other values append. The global logger outlives a test, so a
 * switch changed on it must be put back, while local loggers take their settings with them.
 */
#include "KLogger.h"

#include <gtest/gtest.h>

#include <string>

#include "KSysTools.h"
#include "support/TestFiles.h"

using testfiles::exists;
using testfiles::readFile;

// Log files are written into the working directory: every test runs inside
// a temporary folder of its own.
class Logger : public ::testing::Test {
 protected:
  testfiles::TempFolder m_temp;
  // Declared after m_temp because its initialiser needs the path. Members are destroyed in reverse
  // order, so this one ends before the folder object does.
  testfiles::ScopedWorkingDirectory m_cwd{m_temp.path()};
  void SetUp() override { ASSERT_TRUE(m_cwd.changed()); }
};

TEST_F(Logger, GlobalLoggerWritesInfoOnlyOnceEnabled) {
  KLogger *logger = KLogger::getGlobalLogger();
  ASSERT_NE(logger, nullptr);
  KSysTools::log(K_LOG_INFO, "hidden");
  EXPECT_FALSE(exists("infos.log"));
  logger->setInfoEnabled(true);
  KSysTools::log(K_LOG_INFO, "shown");
  // EachKindGoesToItsOwnFile uses the same global logger and expects no infos.log, so the switch
  // cannot stay on.
  logger->setInfoEnabled(false);
  KSysTools::log(K_LOG_INFO, "hidden again");
  EXPECT_EQ(readFile("infos.log"), "shown\n");
}

TEST_F(Logger, EachKindGoesToItsOwnFile) {
  KSysTools::log(K_LOG_ERROR, "an error");
  KSysTools::log(K_LOG_FATAL, "a fatal");
  KSysTools::log(K_LOG_DEBUG, "a debug");
  EXPECT_EQ(readFile("errors.log"), "an error\n");
  EXPECT_EQ(readFile("fatals.log"), "a fatal\n");
  EXPECT_EQ(readFile("debug.log"), "a debug\n");
  EXPECT_FALSE(exists("infos.log"));
}

TEST_F(Logger, MessagesAppendInOrderAcrossRuns) {
  {
    KLogger run(2);
    run.log(K_LOG_ERROR, "first");
    run.log(K_LOG_ERROR, "second");
  }
  EXPECT_EQ(readFile("errors.log"), "first\nsecond\n");
  {
    KLogger laterRun(0);  // any mode but 1 appends
    laterRun.log(K_LOG_ERROR, "third");
  }
  EXPECT_EQ(readFile("errors.log"), "first\nsecond\nthird\n");
}

TEST_F(Logger, UnknownKindsWriteNothing) {
  KLogger logger(2);
  // With info switched on, a missing infos.log can only mean that the kind was refused.
  logger.setInfoEnabled(true);
  for (int kind : {0, 5, -1, 1000}) logger.log(kind, "nothing");
  for (const char *name : {"infos.log", "errors.log", "fatals.log", "debug.log"}) EXPECT_FALSE(exists(name)) << name;
}

TEST_F(Logger, DisabledKindsWriteNothing) {
  KLogger logger(2);
  logger.setErrorEnabled(false);
  logger.setFatalEnabled(false);
  logger.setDebugEnabled(false);
  for (int kind = K_LOG_INFO; kind <= K_LOG_DEBUG; kind++) logger.log(kind, "off");
  for (const char *name : {"infos.log", "errors.log", "fatals.log", "debug.log"}) EXPECT_FALSE(exists(name)) << name;
  logger.setDebugEnabled(true);
  logger.log(K_LOG_DEBUG, "on");
  logger.log(K_LOG_DEBUG, nullptr);  // an empty line
  EXPECT_EQ(readFile("debug.log"), "on\n\n");
}

TEST_F(Logger, ModeOneEmptiesTheFilesAndKeepsThemOpen) {
  ASSERT_TRUE(testfiles::writeFile("errors.log", "old run\n"));
  {
    KLogger logger(1);
    for (const char *name : {"infos.log", "errors.log", "fatals.log", "debug.log"}) {
      EXPECT_TRUE(exists(name)) << name;
      EXPECT_EQ(readFile(name), "") << name;
    }
    logger.log(K_LOG_ERROR, "one");
    logger.log(K_LOG_ERROR, "two");
    logger.log(K_LOG_INFO, "not enabled");
  }
  EXPECT_EQ(readFile("errors.log"), "one\ntwo\n");
  EXPECT_EQ(readFile("infos.log"), "");
}

TEST_F(Logger, AFileThatCannotBeOpenedDropsTheMessage) {
  // A folder holding the file's name makes opening it for writing fail, in both modes used below.
  ASSERT_TRUE(testfiles::makeFolder("errors.log"));
  KLogger perMessage(2);
  perMessage.log(K_LOG_ERROR, "dropped");
  KLogger kept(1);
  kept.log(K_LOG_ERROR, "dropped too");
  kept.log(K_LOG_FATAL, "kept");
  SUCCEED();
}

TEST_F(Logger, DeleteLogFilesRemovesAllFour) {
  KLogger logger(1);
  logger.log(K_LOG_ERROR, "x");
  // The mode 1 logger still has the files open; on POSIX systems their names can be removed all
  // the same.
  KLogger::deleteLogFiles();
  for (const char *name : {"infos.log", "errors.log", "fatals.log", "debug.log"}) EXPECT_FALSE(exists(name)) << name;
  KLogger::deleteLogFiles();  // nothing left to delete: no harm
}
