/*
 * Checks surfaces on their own first (masks, packing, filling, locking, loss), then the DirectDraw
 * object that creates them, its timing and its presents. Surfaces built directly live on the
 * stack, while those made through a DirectDraw come back as raw pointers that the test deletes
 * before that object goes out of scope. Expected pixels are written out as constants or worked out
 * from the rectangle drawn, then compared with what a lock or getPixel returns. Only the present
 * test draws through a device, using the fixture.
 */
#include "SoftFixture.h"

using namespace kengine::softdevice;

TEST(Surface, FormatsHaveTheirSizesAndMasks) {
  struct Case {
    PixelFormat format;
    int bits;
    uint32_t a, r, g, b;
  } cases[] = {
      {FORMAT_A8R8G8B8, 32, 0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu},
      {FORMAT_X8R8G8B8, 32, 0, 0xFF0000u, 0xFF00u, 0xFFu},
      {FORMAT_A4R4G4B4, 16, 0xF000, 0x0F00, 0x00F0, 0x000F},
      {FORMAT_X1R5G5B5, 16, 0, 0x7C00, 0x03E0, 0x001F},
      {FORMAT_R5G6B5, 16, 0, 0xF800, 0x07E0, 0x001F},
  };
  for (const Case &c : cases) {
    // An odd width makes the row padding visible: 13 pixels of 16 bits take 26 bytes, so a pitch
    // that is a multiple of 4 must be at least 28.
    Surface s(13, 7, c.format, CAPS_TEXTURE);
    uint32_t a, r, g, b;
    s.getMasks(&a, &r, &g, &b);
    EXPECT_EQ(s.getBitsPerPixel(), c.bits);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_GE(s.getPitch(), 13 * c.bits / 8);
    EXPECT_EQ(s.getPitch() % 4, 0);
  }
}

// Packing keeps the top bits of each channel and unpacking repeats them to fill eight. In
// A4R4G4B4, 0x80FF4010 keeps the digits 8, F, 4, 1 as 0x8F41, which come back doubled as
// 0x88FF4411. Formats without alpha unpack as opaque, whatever alpha went in.
TEST(Surface, PackAndUnpack) {
  struct Case {
    PixelFormat format;
    uint32_t argb, packed, back;
  } cases[] = {
      {FORMAT_A4R4G4B4, 0x80FF4010u, 0x8F41, 0x88FF4411u},      {FORMAT_X1R5G5B5, 0xFFFFFFFFu, 0x7FFF, 0xFFFFFFFFu},
      {FORMAT_R5G6B5, 0x00FFFFFFu, 0xFFFF, 0xFFFFFFFFu},        {FORMAT_R5G6B5, 0xFF080400u, 0x0820, 0xFF080400u},
      {FORMAT_X8R8G8B8, 0x00123456u, 0x00123456u, 0xFF123456u},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Surface::pack(c.format, c.argb), c.packed) << c.format;
    EXPECT_EQ(Surface::unpack(c.format, c.packed), c.back) << c.format;
  }
}

TEST(Surface, LockFillAndRead) {
  Surface s(10, 4, FORMAT_R5G6B5, CAPS_OFFSCREENPLAIN);
  // On the 10 by 4 surface only columns 8 and 9 of rows 2 and 3 remain, so (9, 3) is filled and
  // (7, 3) keeps the zero a new surface starts with.
  Rect r{8, 2, 20, 20};  // clipped to the surface
  EXPECT_EQ(s.colorFill(&r, 0xF800), RESULT_OK);
  uint32_t rgb = 0;
  EXPECT_TRUE(s.getPixel(9, 3, &rgb));
  EXPECT_EQ(rgb, 0xFF0000u);
  EXPECT_TRUE(s.getPixel(7, 3, &rgb));
  EXPECT_EQ(rgb, 0u);
  EXPECT_FALSE(s.getPixel(10, 0, &rgb));
  EXPECT_FALSE(s.getPixel(-1, 0, &rgb));
  uint8_t *bits = nullptr;
  int pitch = 0;
  ASSERT_EQ(s.lock(&bits, &pitch), RESULT_OK);
  // The pitch counts bytes, so it is added before the cast; the index then counts 16-bit pixels,
  // which makes this pixel (1, 1).
  reinterpret_cast<uint16_t *>(bits + pitch)[1] = 0x07E0;
  s.unlock();
  EXPECT_TRUE(s.getPixel(1, 1, &rgb));
  EXPECT_EQ(rgb, 0x00FF00u);
}

// Fills store many pixels at a time: every run length and start around the
// store widths must set exactly the rectangle's pixels, in both sizes.
TEST(Surface, FillsSetExactlyTheirRectangle) {
  const PixelFormat formats[] = {FORMAT_A8R8G8B8, FORMAT_R5G6B5};
  const int lefts[] = {0, 1, 2, 3, 5};
  // The widths sit on and beside powers of two, where a wide store hands over to narrower ones.
  // Width 0 must change nothing.
  const int widths[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 64};
  for (PixelFormat format : formats) {
    for (int left : lefts) {
      for (int width : widths) {
        // The longest run ends at 5 + 64 = 69, short of 72, and the filled row has one above and
        // one below, so a store running past any edge lands on pixels that are checked.
        Surface s(72, 3, format, CAPS_OFFSCREENPLAIN);
        // The fill takes a value already packed for the format, so each pixel size has its own
        // pair. The background is not zero, which tells an untouched pixel from a cleared one.
        const uint32_t background = format == FORMAT_R5G6B5 ? 0x1234 : 0x11223344u;
        const uint32_t value = format == FORMAT_R5G6B5 ? 0xF81F : 0xFF00FF80u;
        ASSERT_EQ(s.colorFill(nullptr, background), RESULT_OK);
        Rect r{left, 1, left + width, 2};
        ASSERT_EQ(s.colorFill(&r, value), RESULT_OK);
        uint8_t *bits = nullptr;
        int pitch = 0;
        ASSERT_EQ(s.lock(&bits, &pitch), RESULT_OK);
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 72; ++x) {
            const uint8_t *row = bits + static_cast<size_t>(y) * pitch;
            uint32_t got = format == FORMAT_R5G6B5 ? reinterpret_cast<const uint16_t *>(row)[x]
                                                   : reinterpret_cast<const uint32_t *>(row)[x];
            bool inside = y == 1 && x >= left && x < left + width;
            ASSERT_EQ(got, inside ? value : background)
                << "format " << format << ", left " << left << ", width " << width << ", at " << x << ", " << y;
          }
        }
        s.unlock();
      }
    }
  }
}

// Loss is marked for every surface the object created, but restoring works on one surface at a
// time: b stays lost and can still be deleted.
TEST(Surface, LostSurfacesRefuseLocksUntilRestored) {
  DirectDraw dd;
  SurfaceDesc d;
  d.width = d.height = 8;
  d.caps = CAPS_TEXTURE;
  d.hasFormat = true;
  Surface *a = nullptr, *b = nullptr;
  ASSERT_EQ(dd.createSurface(d, &a), RESULT_OK);
  ASSERT_EQ(dd.createSurface(d, &b), RESULT_OK);
  a->colorFill(nullptr, 0xFFFFFFFFu);
  dd.markAllSurfacesLost();
  uint8_t *bits = nullptr;
  EXPECT_TRUE(a->isLost());
  EXPECT_TRUE(b->isLost());
  EXPECT_EQ(a->lock(&bits, nullptr), RESULT_SURFACE_LOST);
  EXPECT_EQ(a->colorFill(nullptr, 0), RESULT_SURFACE_LOST);
  EXPECT_EQ(a->restore(), RESULT_OK);
  EXPECT_FALSE(a->isLost());
  ASSERT_EQ(a->lock(&bits, nullptr), RESULT_OK);
  EXPECT_EQ(bits[0], 0);  // the content went with the loss
  a->unlock();
  delete a;
  delete b;
}

TEST(DirectDrawObject, OnlyTheSoftwareDeviceExists) {
  DirectDraw dd;
  SurfaceDesc d;
  d.width = 16;
  d.height = 16;
  d.caps = CAPS_OFFSCREENPLAIN | CAPS_3DDEVICE;
  Surface *target = nullptr;
  ASSERT_EQ(dd.createSurface(d, &target), RESULT_OK);
  // The description asked for no format, so this is the one the object picks by itself.
  EXPECT_EQ(target->getFormat(), FORMAT_X8R8G8B8);
  Device *device = nullptr;
  EXPECT_NE(dd.createDevice(DEVICE_TNLHAL, target, &device), RESULT_OK);
  EXPECT_NE(dd.createDevice(DEVICE_HAL, target, &device), RESULT_OK);
  // The refused requests must leave the caller's pointer as it was.
  EXPECT_EQ(device, nullptr);
  PixelFormat zf;
  EXPECT_FALSE(dd.findZBufferFormat(DEVICE_HAL, &zf));
  EXPECT_TRUE(dd.findZBufferFormat(DEVICE_RGB, &zf));
  EXPECT_EQ(zf, FORMAT_D16);
  SurfaceDesc z;
  z.width = z.height = 16;
  z.caps = CAPS_ZBUFFER | CAPS_SYSTEMMEMORY;
  Surface *zbuffer = nullptr;
  ASSERT_EQ(dd.createSurface(z, &zbuffer), RESULT_OK);
  EXPECT_EQ(target->attach(zbuffer), RESULT_OK);
  EXPECT_EQ(target->getAttachedZBuffer(), zbuffer);
  // The device is created once the depth surface is attached, and deleted before either surface.
  ASSERT_EQ(dd.createDevice(DEVICE_RGB, target, &device), RESULT_OK);
  delete device;
  delete zbuffer;  // destroying an attached surface detaches it
  EXPECT_EQ(target->getAttachedZBuffer(), nullptr);
  delete target;
}

TEST(DirectDrawObject, BadRequestsFail) {
  DirectDraw dd;
  SurfaceDesc d;
  Surface *s = nullptr;
  d.width = 0;
  d.height = 5;
  d.caps = CAPS_TEXTURE;
  EXPECT_NE(dd.createSurface(d, &s), RESULT_OK);
  // The height is still 5 here, so the width alone must cause the refusal.
  d.width = 100000;
  EXPECT_NE(dd.createSurface(d, &s), RESULT_OK);
  EXPECT_EQ(s, nullptr);
  // Full screen needs a window; the display mode needs the exclusive level.
  EXPECT_NE(dd.setCooperativeLevel(nullptr, COOP_FULLSCREEN | COOP_EXCLUSIVE), RESULT_OK);
  EXPECT_EQ(dd.setCooperativeLevel(nullptr, COOP_NORMAL), RESULT_OK);
  EXPECT_NE(dd.setDisplayMode(800, 600, 32), RESULT_OK);
}

TEST(DirectDrawObject, VerticalBlankIsASteadySixtyHertzTick) {
  DirectDraw dd;
  // This first wait lines the test up with a tick, so that the measured time starts near the
  // beginning of a period.
  dd.waitForVerticalBlank();
  int64_t t0 = monotonicMicros();
  for (int i = 0; i < 6; ++i) dd.waitForVerticalBlank();
  int64_t elapsed = monotonicMicros() - t0;
  // Ticks lie on a fixed grid: six waits span at least five whole periods
  // (the first may start late after its tick); a busy machine may only make
  // them slower.
  EXPECT_GE(elapsed, 5 * 16666);
  // Six periods are 99,996 microseconds; the extra second leaves room for a loaded machine while
  // still catching a wait that hangs on far too long.
  EXPECT_LT(elapsed, 6 * 16666 + 1000000);
}

TEST(DirectDrawObject, PresentsKeepTheBackBuffersFrame) {
  // A whole frame shown costs no copy (the back buffer and the primary
  // surface exchange their memory): whatever happens next, the back buffer
  // still holds the frame shown and the primary shows it, as after a copy.
  enum Next { NOTHING, DRAW_PART, DRAW_OVER_WHOLE, LOCK_BACK, FILL_PRIMARY, LOSE_PRIMARY, DROP_PRIMARY, DROP_BACK };
  const uint32_t kGround = 0xFF204060u, kSquare = 0xFFC08000u, kNew = 0xFF00FF00u, kOther = 0xFF0000FFu;
  for (int threads : {1, 2}) {
    for (Next next :
         {NOTHING, DRAW_PART, DRAW_OVER_WHOLE, LOCK_BACK, FILL_PRIMARY, LOSE_PRIMARY, DROP_PRIMARY, DROP_BACK}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, case " << next);
      // A new fixture for each case keeps one case's exchange of memory from reaching the next.
      // Its size and format equal the primary's, so the blit covers the whole frame.
      SoftFixture f(64, 48);
      f.device->setThreadCount(threads);
      SurfaceDesc d;
      d.width = 64;
      d.height = 48;
      d.caps = CAPS_PRIMARYSURFACE;
      Surface *primary = nullptr;
      ASSERT_EQ(f.dd.createSurface(d, &primary), RESULT_OK);
      ASSERT_EQ(primary->getFormat(), f.target->getFormat());
      // The format has no alpha, so the top byte is forced to opaque before comparing with the
      // constants.
      auto rgb = [](Surface *s, int x, int y) {
        uint32_t c = 0;
        EXPECT_TRUE(s->getPixel(x, y, &c));
        return c | 0xFF000000u;
      };
      auto square = [&](uint32_t color) {
        f.device->setTexture(0, nullptr);
        f.quad(10, 10, 20, 20, color);
      };
      // The frame: the ground, a square on it; shown.
      ASSERT_EQ(f.device->clear(0, nullptr, CLEAR_TARGET, kGround, 1, 0), RESULT_OK);
      square(kSquare);
      // The scene is closed before the blit and reopened after it, because the cases below draw
      // again.
      ASSERT_EQ(f.device->endScene(), RESULT_OK);
      ASSERT_EQ(f.dd.blit(primary, nullptr, f.target, nullptr), RESULT_OK);
      f.device->beginScene();
      // What the back buffer should hold at (15, 15), inside the square, and on the ground around
      // it. Cases that change the back buffer update these, except DRAW_PART, whose new square
      // covers only (35, 35).
      uint32_t backCentre = kSquare, backGround = kGround;
      switch (next) {
        case NOTHING:
          break;
        case DRAW_PART:
          f.quad(30, 30, 40, 40, kNew);
          break;
        case DRAW_OVER_WHOLE:
          f.device->clear(0, nullptr, CLEAR_TARGET, kOther, 1, 0);
          backGround = backCentre = kOther;
          break;
        case LOCK_BACK: {
          uint8_t *bits = nullptr;
          int pitch = 0;
          ASSERT_EQ(f.target->lock(&bits, &pitch), RESULT_OK);
          EXPECT_EQ(reinterpret_cast<uint32_t *>(bits + 15 * pitch)[15] | 0xFF000000u, kSquare);
          f.target->unlock();
          break;
        }
        // Writing to the primary must not show up in the back buffer, which the checks after the
        // switch confirm.
        case FILL_PRIMARY:
          primary->colorFill(nullptr, Surface::pack(primary->getFormat(), kOther));
          break;
        case LOSE_PRIMARY:
          primary->markLost();
          primary->restore();
          break;
        case DROP_PRIMARY:
          delete primary;
          primary = nullptr;
          break;
        // The nulls make the checks below skip the back buffer and turn the fixture's own deletes
        // into no-ops. The primary must go on showing the frame without it.
        case DROP_BACK:
          delete f.device;
          f.device = nullptr;
          delete f.target;
          f.target = nullptr;
          break;
      }
      if (f.target) {
        EXPECT_EQ(rgb(f.target, 15, 15), backCentre);
        EXPECT_EQ(rgb(f.target, 2, 2), backGround);
        EXPECT_EQ(rgb(f.target, 35, 35), next == DRAW_PART ? kNew : backGround);
      }
      // The two excluded cases replaced or lost the primary's content; in the others it must still
      // show the first frame, even after new drawing in the back buffer.
      if (primary && next != FILL_PRIMARY && next != LOSE_PRIMARY) {
        EXPECT_EQ(rgb(primary, 15, 15), kSquare);
        EXPECT_EQ(rgb(primary, 35, 35), kGround);
      }
      // Shown again: the primary shows what the back buffer holds.
      if (primary && f.target) {
        ASSERT_EQ(f.device->endScene(), RESULT_OK);
        ASSERT_EQ(f.dd.blit(primary, nullptr, f.target, nullptr), RESULT_OK);
        f.device->beginScene();
        EXPECT_EQ(rgb(primary, 15, 15), backCentre);
        EXPECT_EQ(rgb(primary, 35, 35), next == DRAW_PART ? kNew : backGround);
        // The second present must leave the back buffer its frame as well, not just the first.
        EXPECT_EQ(rgb(f.target, 15, 15), backCentre);
      }
      // Deleted here, while the fixture and its DirectDraw are still alive; after DROP_PRIMARY the
      // pointer is null and this does nothing.
      delete primary;
    }
  }
}
