// Memory that runs out while an OpenGL picture's texture is made: the driver
// answers GL_OUT_OF_MEMORY and the load returns false, the picture keeps what
// it had, and later pictures still load. A picture of 9000 x 1 pixels needs a
// 16384 x 16384 texture (1 GiB); each case runs in a child process whose
// address space is capped a little above what it already uses, as under
// `ulimit -v`, with Mesa's software renderer behind the window.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGraphicGL.h"
#include "graphics/imagekit/ImageKit.h"
#include "support/GLTestWindow.h"

// Under AddressSanitizer a failed allocation must come back as null, as it
// does without it, for the driver to see it (this test binary only).
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

const size_t MiB = (size_t)1 << 20;

size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Opens the window, caps the address space at what is used then plus
// `headroom` and runs the body: exit code 0 when it returned true, 1 when
// false, 2 when the window or the cap could not be had.
int cappedRun(size_t headroom, const std::function<bool()> &body) {
  if (!gltest::open()) return 2;
  rlimit cap;
  cap.rlim_cur = cap.rlim_max = addressSpace() + headroom;
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 2;
  return body() ? 0 : 1;
}

std::string writeWidePicture() {
  std::string path = std::string(::testing::TempDir()) + "glmemory_" + std::to_string(getpid()) + "_wide.tga";
  std::vector<uint8_t> bgra(9000 * 4, 200);
  EXPECT_TRUE(kengine::imagekit::saveImage(path.c_str(), kengine::imagekit::FORMAT_TGA, bgra.data(), 9000, 1));
  return path;
}

}  // namespace

TEST(KGraphicGLMemory, TexturesThatCannotBeHadFailTheLoad) {
  std::string wide = writeWidePicture();
  // 256 MiB: not even the staging copy can be had; 1280 MiB: the copy can,
  // the driver's texture cannot.
  struct Case {
    const char *what;
    size_t headroom;
    std::function<bool(KGraphic &)> build;
  } cases[] = {
      {"a file, no staging copy", 256 * MiB, [&](KGraphic &p) { return p.loadImage(wide.c_str(), true, true); }},
      {"a file, no texture", 1280 * MiB, [&](KGraphic &p) { return p.loadImage(wide.c_str(), true, true); }},
      {"a caller's array, no texture", 1280 * MiB,
       [](KGraphic &p) {
         std::vector<uint32_t> pixels(9000, 0xFFFFFFFFu);
         return p.createFromPixels(pixels.data(), 9000, 1, true);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(_exit(cappedRun(c.headroom,
                                [&] {
                                  KGraphicGL picture;
                                  if (c.build(picture) || picture.getTextureName() != 0) return false;
                                  // The memory left still serves small pictures.
                                  std::unique_ptr<KGraphic> later(newGraphic());
                                  std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
                                  return later->createFromPixels(pixels.data(), 4, 4, true);
                                })),
                ::testing::ExitedWithCode(0), "");
  }
  // Without the cap the same picture loads.
  ASSERT_TRUE(gltest::open());
  std::unique_ptr<KGraphic> p(newGraphic());
  EXPECT_TRUE(p->loadImage(wide.c_str(), true, true));
  std::remove(wide.c_str());
}
