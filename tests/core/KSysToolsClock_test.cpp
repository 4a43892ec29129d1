/*
 * Checks the millisecond clock across a 200 ms sleep, and that the reported application folder
 * holds the test program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "KSysTools.h"

TEST(Clock, AdvancesAboutAThousandPerSecond) {
  KSysTools::startUp();
  uint32_t t0 = KSysTools::getTimeMs();
  usleep(200 * 1000);
  uint32_t elapsed = KSysTools::getTimeMs() - t0;
  EXPECT_GE(elapsed, 195u);
  EXPECT_LT(elapsed, 2000u);
}

TEST(Clock, AppFolderIsTheExecutablesFolder) {
  std::string folder = KSysTools::getAppFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  // The test program must keep the name tests_core for this to pass.
  std::string exe = folder + "/tests_core";
  EXPECT_EQ(access(exe.c_str(), X_OK), 0) << exe;
}
