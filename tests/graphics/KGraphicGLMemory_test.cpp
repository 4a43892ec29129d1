// Memory that runs out while an OpenGL picture's texture is made: the driver
// answers GL_OUT_OF_MEMORY and the load returns false, the picture keeps what
// it had, and later pictures still load. A picture of 9000 x 1 pixels needs a
// 16384 x 16384 texture (1 GiB); each case runs in a child process whose
// address space is capped a little above what it already uses, as under
// `ulimit -v`, with Mesa's software renderer behind the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KEngineFactory.h"
#include "KGraphicGL.h"
#include "support/CappedMemory.h"
#include "support/GLTestWindow.h"

// Under AddressSanitizer a failed allocation must come back as null, as it
// does without it, for the driver to see it (this test binary only).
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

using namespace cappedmemory;

namespace {

// Opens the window first, then runs the body under the cap (exit code 2
// without a window).
int cappedRunWithWindow(size_t headroom, const std::function<bool()> &body) {
  if (!gltest::open()) return 2;
  return cappedRun(headroom, body);
}

}  // namespace

TEST(KGraphicGLMemory, TexturesThatCannotBeHadFailTheLoad) {
  std::string wide = writeWidePicture("glmemory_");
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
    EXPECT_EXIT(_exit(cappedRunWithWindow(c.headroom,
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
