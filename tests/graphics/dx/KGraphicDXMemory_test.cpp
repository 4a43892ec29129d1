// Memory that runs out while a picture's surface is made: the device answers
// out of memory, the load returns false and nothing throws. A picture of
// 9000 x 1 pixels needs a 16384 x 16384 texture (1 GiB in 32 bits, 512 MiB
// in 16 bits, and 1 GiB more for the device's widened copy of a 16-bit
// texture). Each case runs in a child process whose address space is capped
// a little above what it already uses, so that those blocks cannot be had
// while everything else can, as under `ulimit -v`.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/CappedMemory.h"
#include "support/DXFixture.h"

// Under AddressSanitizer a failed allocation must come back as null, as it
// does without it, for the engine to see it (this test binary only).
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

using namespace kengine::softdevice;

using namespace cappedmemory;

TEST(KGraphicDXMemory, SurfacesThatCannotBeHadFailTheLoad) {
  std::string wide = writeWidePicture("dxmemory_");
  struct Case {
    const char *what;
    size_t headroom;
    std::function<bool(KGraphicDX &)> build;
  } cases[] = {
      {"32-bit surface of a file", 256 * MiB, [&](KGraphicDX &p) { return p.loadImage(wide.c_str(), true, true); }},
      {"16-bit surface of a file", 256 * MiB, [&](KGraphicDX &p) { return p.loadImage(wide.c_str(), false, true); }},
      {"16-bit surface made, its widened texels not", 768 * MiB,
       [&](KGraphicDX &p) { return p.loadImage(wide.c_str(), false, true); }},
      {"surface of a caller's array", 256 * MiB,
       [](KGraphicDX &p) {
         std::vector<uint32_t> pixels(9000, 0xFFFFFFFFu);
         return p.createFromPixels(pixels.data(), 9000, 1, true);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(_exit(cappedRun(c.headroom,
                                [&] {
                                  DXFixture f(64, 64);
                                  KGraphicDX p;
                                  bool failed = !c.build(p) && !KGraphicDX::Shared::surfaceOf(p);
                                  // The memory left still serves small pictures.
                                  std::vector<uint32_t> small(16, 0xFFFFFFFFu);
                                  return failed && p.createFromPixels(small.data(), 4, 4, true);
                                })),
                ::testing::ExitedWithCode(0), "");
  }
  // Without the cap the same pictures load.
  DXFixture f(64, 64);
  KGraphicDX p;
  EXPECT_TRUE(p.loadImage(wide.c_str(), true, true));
  std::remove(wide.c_str());
}

TEST(KGraphicDXMemory, DeviceAnswersOutOfMemory) {
  EXPECT_EXIT(_exit(cappedRun(64 * MiB,
                              [] {
                                DirectDraw dd;
                                SurfaceDesc d;
                                d.width = d.height = 16384;
                                d.caps = CAPS_TEXTURE;
                                d.hasFormat = true;
                                d.format = FORMAT_A8R8G8B8;
                                Surface *s = reinterpret_cast<Surface *>(1);
                                return dd.createSurface(d, &s) == RESULT_OUT_OF_MEMORY && s == nullptr;
                              })),
              ::testing::ExitedWithCode(0), "");
}
