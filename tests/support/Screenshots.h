// Hot-key screenshots beside the test program: the files of an earlier run
// and the number the next one takes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "KSysTools.h"

namespace testx {

// The file of an earlier run with the number n beside the program, made when
// there is none; the test removes what it made.
inline std::string earlierScreenshot(int n, bool *made) {
  std::string path = std::string(KSysTools::getAppFolder()) + "/screenshot" + std::to_string(n) + ".tga";
  *made = access(path.c_str(), F_OK) != 0;
  if (*made) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
      fputs("a screenshot of an earlier run", f);
      fclose(f);
    }
  }
  return path;
}

// The first number beside the program that no file has, from n on.
inline int freeScreenshotNumber(int n) {
  std::string folder = KSysTools::getAppFolder();
  while (access((folder + "/screenshot" + std::to_string(n) + ".tga").c_str(), F_OK) == 0) n++;
  return n;
}

}  // namespace testx
