/*
 * Creates surfaces and the rendering device, switches between windowed and full-screen display,
 * and gets finished frames into the window. A flip and a blit onto a primary surface both end in
 * show(), which skips the window when the surface and its content version are those of the last
 * present. blit() first tries presentWhole(), which trades memory in place of copying, and clips
 * and copies pixels when that is refused. The exclusive cooperative level has to be set before a
 * display mode or a flip chain. m_surfaces lists the live surfaces without owning them.
 */
#include "platform/softdevice/DirectDraw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "platform/softdevice/Device.h"
#include "platform/softdevice/Surface.h"
#include "platform/softdevice/WindowPresenter.h"

namespace kengine::softdevice {

int64_t monotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The seconds are widened before the multiplication, so it is done in 64 bits whatever the width
  // of time_t. 5 s and 250000999 ns give 5250000; the odd nanoseconds are dropped.
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A new surface with its memory, or null when the memory cannot be had.
static std::unique_ptr<Surface> makeSurface(int width, int height, PixelFormat format, uint32_t caps, uint32_t caps2) {
  std::unique_ptr<Surface> s(new (std::nothrow) Surface(width, height, format, caps, caps2));
  if (!s || !s->hasMemory()) return nullptr;
  return s;
}

DirectDraw::DirectDraw() {
  m_tickOrigin = monotonicMicros();
  const char *log = std::getenv("KENGINE_FRAME_LOG");
  // Opened for appending, so several runs add to one log. If the file cannot be opened the pointer
  // stays null and show() logs nothing.
  if (log && *log) m_frameLog = std::fopen(log, "a");
}

DirectDraw::~DirectDraw() {
  if (m_frameLog) std::fclose(m_frameLog);
  if (m_modeSet) restoreDisplayMode();
  // The surfaces are not deleted here, only cut off: a pointer they kept to this object would
  // dangle.
  for (Surface *s : m_surfaces) s->setOwner(nullptr);
}

Result DirectDraw::setCooperativeLevel(KPlatformWindow *window, uint32_t flags) {
  bool full = (flags & COOP_FULLSCREEN) != 0;
  bool exclusive = (flags & COOP_EXCLUSIVE) != 0;
  bool normal = (flags & COOP_NORMAL) != 0;
  // Two combinations pass: COOP_NORMAL without the other two flags, or COOP_FULLSCREEN together
  // with COOP_EXCLUSIVE and without COOP_NORMAL.
  if (full != exclusive || (normal && full) || (!normal && !full)) return RESULT_INVALID;
  if (full && !window) return RESULT_INVALID;
  // Done before m_window changes, because restoreDisplayMode() acts on the window stored there.
  if (!full && m_modeSet) restoreDisplayMode();
  m_window = window;
  m_coop = flags;
  return RESULT_OK;
}

PixelFormat DirectDraw::getDisplayFormat() const { return m_displayBits == 16 ? FORMAT_R5G6B5 : FORMAT_X8R8G8B8; }

Result DirectDraw::setDisplayMode(int width, int height, int bitsPerPixel) {
  if (!(m_coop & COOP_EXCLUSIVE)) return RESULT_INVALID;
  if (width <= 0 || height <= 0 || width > MAX_SURFACE_SIDE || height > MAX_SURFACE_SIDE) return RESULT_INVALID;
  // The device draws 16- and 32-bit surfaces; 24 bits is shown as 32.
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return RESULT_NO_DISPLAY;
  // The fields change after the window has switched, so a refused mode leaves the depth and
  // m_modeSet as they were.
  if (!enterFullScreenMode(m_window, width, height, bitsPerPixel)) return RESULT_NO_DISPLAY;
  m_displayBits = bitsPerPixel == 16 ? 16 : 32;
  m_modeSet = true;
  return RESULT_OK;
}

Result DirectDraw::restoreDisplayMode() {
  if (m_modeSet) leaveFullScreenMode(m_window);
  m_modeSet = false;
  m_displayBits = 32;
  return RESULT_OK;
}

Result DirectDraw::createSurface(const SurfaceDesc &desc, Surface **surface) {
  if (!surface) return RESULT_INVALID;
  *surface = nullptr;
  int width = desc.width, height = desc.height;
  PixelFormat format = desc.hasFormat ? desc.format : getDisplayFormat();
  if (desc.caps & CAPS_PRIMARYSURFACE) {
    // The primary surface is the window's client area.
    if (!getWindowClientSize(m_window, &width, &height)) {
      width = desc.width;
      height = desc.height;
    }
    if (width <= 0 || height <= 0) return RESULT_INVALID;
    // A format named in the description is ignored here: the primary surface takes the display's,
    // and so does its back buffer.
    format = getDisplayFormat();
    bool chain = (desc.caps & CAPS_FLIP) != 0;
    if (chain && (desc.backBufferCount != 1 || !(m_coop & COOP_EXCLUSIVE))) return RESULT_INVALID;
    // Held by the smart pointer until the end, so a failure to get the back buffer frees the
    // primary as well.
    std::unique_ptr<Surface> primary = makeSurface(width, height, format, desc.caps, 0);
    if (!primary) return RESULT_OUT_OF_MEMORY;
    if (chain) {
      Surface *back =
          makeSurface(width, height, format, CAPS_BACKBUFFER | CAPS_3DDEVICE | CAPS_VIDEOMEMORY, 0).release();
      if (!back) return RESULT_OUT_OF_MEMORY;
      back->setOwner(this);
      m_surfaces.push_back(back);
      primary->adoptChained(back);
    }
    primary->setOwner(this);
    m_surfaces.push_back(primary.get());
    *surface = primary.release();
    return RESULT_OK;
  }
  // A z-buffer gets this format whatever the description names. It is set before the check below,
  // which refuses a depth surface as a render target.
  if (desc.caps & CAPS_ZBUFFER) format = FORMAT_D16;
  if (width <= 0 || height <= 0 || width > MAX_SURFACE_SIDE || height > MAX_SURFACE_SIDE) return RESULT_INVALID;
  if ((desc.caps & CAPS_3DDEVICE) && format == FORMAT_D16) return RESULT_INVALID;
  Surface *s = makeSurface(width, height, format, desc.caps, desc.caps2).release();
  if (!s) return RESULT_OUT_OF_MEMORY;
  s->setOwner(this);
  m_surfaces.push_back(s);
  *surface = s;
  return RESULT_OK;
}

bool DirectDraw::findZBufferFormat(DeviceType type, PixelFormat *format) const {
  if (type != DEVICE_RGB && type != DEVICE_MMX) return false;
  // A null format just asks whether the device type has a depth format at all.
  if (format) *format = FORMAT_D16;
  return true;
}

Result DirectDraw::createDevice(DeviceType type, Surface *renderTarget, Device **device) {
  if (!device) return RESULT_INVALID;
  *device = nullptr;
  if (type != DEVICE_RGB) return RESULT_NO_DEVICE;
  if (!renderTarget || !(renderTarget->getCaps() & CAPS_3DDEVICE) || renderTarget->getFormat() == FORMAT_D16)
    return RESULT_INVALID;
  *device = new Device(this, renderTarget);
  return RESULT_OK;
}

Result DirectDraw::show(Surface *front) {
  // The whole surface is the window's frame, whatever part of it changed:
  // the window scales the frame as a whole. The frame shown last, with the
  // same content and still in the window as it was, is not sent again.
  int64_t t0 = monotonicMicros();
  int w = front->getWidth(), h = front->getHeight();
  bool shown = front == m_shown && front->version() == m_shownVersion && windowStillShows(m_window, w, h);
  if (m_window && w > 0 && h > 0 && !shown) {
    presentToWindow(m_window, static_cast<const Surface *>(front)->bits(), w, h, front->getPitch(), front->getFormat());
    ++m_framesSent;
  }
  m_shown = front;
  m_shownVersion = front->version();
  int64_t t1 = monotonicMicros();
  m_lastPresentMicros = t1 - t0;
  if (m_frameLog) {
    std::fprintf(m_frameLog, "%lld %lld %lld\n", static_cast<long long>(m_tick), static_cast<long long>(t0),
                 static_cast<long long>(t1));
    // Without the flush, the last lines would be lost if the process died.
    std::fflush(m_frameLog);
  }
  m_tick = 0;
  return RESULT_OK;
}

bool DirectDraw::presentWhole(Surface *dst, Surface *src, const Rect &s, int dx, int dy) {
  // A whole frame shown in a window: the back buffer and the primary
  // surface exchange their memory, and the back buffer stands for the
  // primary until its pixels are touched (DirectDraw.h).
  bool whole =
      s.left == 0 && s.top == 0 && s.right == src->getWidth() && s.bottom == src->getHeight() && dx == 0 && dy == 0;
  // An exchange equals a copy only when both blocks of memory have the same size and format. A
  // locked surface is refused because a caller may still hold a pointer into its pixels. A primary
  // with a chained back buffer is left to the copying path of blit().
  if (!whole || src == dst || !(dst->getCaps() & CAPS_PRIMARYSURFACE) || dst->getChained() ||
      src->getWidth() != dst->getWidth() || src->getHeight() != dst->getHeight() ||
      src->getFormat() != dst->getFormat() || src->isLocked() || dst->isLocked())
    return false;
  // Nothing drawn since the last present: the primary holds the frame already.
  if (src->copySource() == dst) return true;
  // After the exchange src holds the memory of an older frame, so copyLater() has to record that
  // its content is now found in dst. This is also why a repeat with nothing drawn returns above:
  // exchanging again would bring the older frame forward.
  dst->swapContents(*src);
  src->copyLater(dst);
  return true;
}

Result DirectDraw::blit(Surface *dst, const Rect *dstRect, Surface *src, const Rect *srcRect) {
  if (!dst || !src) return RESULT_INVALID;
  if (dst->isLost() || src->isLost()) return RESULT_SURFACE_LOST;
  Rect s = srcRect ? *srcRect : Rect{0, 0, src->getWidth(), src->getHeight()};
  int dx = dstRect ? dstRect->left : 0, dy = dstRect ? dstRect->top : 0;
  if (presentWhole(dst, src, s, dx, dy)) return show(dst);
  // Cutting the source at the left or top moves the target corner by the same amount, and the
  // reverse below. With s.left = -5 and dx = 10 the copy starts at source column 0 and target
  // column 15; with s.left = 0 and dx = -5, at source column 5 and target column 0.
  if (s.left < 0) {
    dx -= s.left;
    s.left = 0;
  }
  if (s.top < 0) {
    dy -= s.top;
    s.top = 0;
  }
  if (dx < 0) {
    s.left -= dx;
    dx = 0;
  }
  if (dy < 0) {
    s.top -= dy;
    dy = 0;
  }
  // The right edge is the nearest of the rectangle's, the source's and the room left in the
  // target. A source 100 wide put at dx = 30 of a target 80 wide ends at column 50.
  s.right = std::min({s.right, src->getWidth(), s.left + dst->getWidth() - dx});
  s.bottom = std::min({s.bottom, src->getHeight(), s.top + dst->getHeight() - dy});
  // Two 32-bit formats count as the same: their words are copied as they are, top byte included.
  bool same = src->getFormat() == dst->getFormat() || (src->getBitsPerPixel() == 32 && dst->getBitsPerPixel() == 32);
  for (int y = s.top; y < s.bottom; ++y) {
    const uint8_t *sp = src->bits() + static_cast<size_t>(y) * src->getPitch();
    uint8_t *dp = dst->bits() + static_cast<size_t>(dy + y - s.top) * dst->getPitch();
    if (same) {
      int bpp = src->getBitsPerPixel() / 8;
      std::memcpy(dp + dx * bpp, sp + s.left * bpp, static_cast<size_t>(s.right - s.left) * bpp);
      continue;
    }
    for (int x = s.left; x < s.right; ++x) {
      uint32_t raw = src->getBitsPerPixel() == 32 ? reinterpret_cast<const uint32_t *>(sp)[x]
                                                  : reinterpret_cast<const uint16_t *>(sp)[x];
      uint32_t out = Surface::pack(dst->getFormat(), Surface::unpack(src->getFormat(), raw));
      int ox = dx + x - s.left;
      if (dst->getBitsPerPixel() == 32)
        reinterpret_cast<uint32_t *>(dp)[ox] = out;
      else
        reinterpret_cast<uint16_t *>(dp)[ox] = static_cast<uint16_t>(out);
    }
  }
  if (dst->getCaps() & CAPS_PRIMARYSURFACE) return show(dst);
  return RESULT_OK;
}

Result DirectDraw::flip(Surface *primary) {
  if (!primary || !primary->getChained()) return RESULT_INVALID;
  if (primary->isLost() || primary->getChained()->isLost()) return RESULT_SURFACE_LOST;
  // The pixels move, not the objects, so pointers to the primary and the back buffer keep their
  // roles after a flip.
  primary->swapContents(*primary->getChained());
  return show(primary);
}

Result DirectDraw::waitForVerticalBlank() {
  // Ticks lie on a fixed 60 Hz grid; sleep until the next one.
  const int64_t period = 1000000 / 60;
  int64_t elapsed = monotonicMicros() - m_tickOrigin;
  // Counting from the origin, not from the last wait, keeps a late frame from shifting the grid.
  // With the period of 16666, an elapsed 40000 gives 40000 / 16666 + 1 = 3, a tick 49998 after the
  // origin. A call made exactly on a tick waits a full period.
  m_tick = m_tickOrigin + (elapsed / period + 1) * period;
  waitForInputUntil(m_tick);
  return RESULT_OK;
}

bool DirectDraw::isDisplayAvailable() const {
  if (!m_displayAvailable) return false;
  if ((m_coop & COOP_EXCLUSIVE) && m_window && isWindowMinimised(m_window)) return false;
  return true;
}

void DirectDraw::markAllSurfacesLost() {
  for (Surface *s : m_surfaces) s->markLost();
}

void DirectDraw::forgetSurface(Surface *surface) {
  // Removed from the list first, so that the loop below does not call the surface being forgotten.
  m_surfaces.erase(std::remove(m_surfaces.begin(), m_surfaces.end(), surface), m_surfaces.end());
  for (Surface *s : m_surfaces) s->detach(surface);
}

}  // namespace kengine::softdevice
