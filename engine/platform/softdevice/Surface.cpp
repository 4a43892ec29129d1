/*
 * Keeps the pixels of one software surface and delays work on them until someone looks or writes.
 * Two kinds of work can be outstanding: draws recorded by the device the surface is pinned to, and
 * a copy owed from another surface of the same size and format. Readers go through flushPending(),
 * which settles both; writers go through prepareToWrite(), which also lets a dependent surface
 * take its copy and then gives the content a new version. 16-bit formats keep a second, widened
 * copy of their texels, rebuilt by texels() when m_wideDirty says the raw pixels have moved on.
 */
#include "platform/softdevice/Surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/PixelOps.h"

namespace kengine::softdevice {

static int bytesPerPixel(PixelFormat f) { return (f == FORMAT_A8R8G8B8 || f == FORMAT_X8R8G8B8) ? 4 : 2; }

// Negative sizes become 0. The pitch is rounded up to a multiple of 16: 5 pixels of 2 bytes take
// 10 bytes, 10 + 15 = 25, and clearing the low four bits gives 16.
Surface::Surface(int width, int height, PixelFormat format, uint32_t caps, uint32_t caps2)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_format(format), m_caps(caps), m_caps2(caps2) {
  // Rows start on 16-byte boundaries, as video memory pitches often do.
  m_pitch = (m_width * bytesPerPixel(format) + 15) & ~15;
  // The 16 spare bytes keep the request above zero even for an empty surface, so a null from
  // calloc means that memory ran out.
  m_byteCount = static_cast<size_t>(m_pitch) * m_height + 16;
  m_bits.reset(static_cast<uint8_t *>(std::calloc(m_byteCount, 1)));
  if (!m_bits) m_byteCount = 0;
}

Surface::~Surface() {
  // A surface that goes needs no copy of its own; one that stands for it
  // takes its copy now. Draws recorded with this surface are drawn while it
  // still exists.
  dropCopy();
  prepareToWrite();
  // The back buffer is owned here. Any copy it was owed from this surface has been made by now, so
  // its own destructor finds no link back.
  delete m_chained;
  if (m_owner) m_owner->forgetSurface(this);
}

// Channels the format lacks get a mask of 0, and null pointers are skipped. A depth format reports
// its 16 bits through the blue mask.
void Surface::getMasks(uint32_t *a, uint32_t *r, uint32_t *g, uint32_t *b) const {
  uint32_t ma = 0, mr = 0, mg = 0, mb = 0;
  switch (m_format) {
    case FORMAT_A8R8G8B8:
      ma = 0xFF000000u;
      [[fallthrough]];
    case FORMAT_X8R8G8B8:
      mr = 0x00FF0000u;
      mg = 0x0000FF00u;
      mb = 0x000000FFu;
      break;
    case FORMAT_A4R4G4B4:
      ma = 0xF000;
      mr = 0x0F00;
      mg = 0x00F0;
      mb = 0x000F;
      break;
    case FORMAT_X1R5G5B5:
      mr = 0x7C00;
      mg = 0x03E0;
      mb = 0x001F;
      break;
    case FORMAT_R5G6B5:
      mr = 0xF800;
      mg = 0x07E0;
      mb = 0x001F;
      break;
    case FORMAT_D16:
      mb = 0xFFFF;
      break;
  }
  if (a) *a = ma;
  if (r) *r = mr;
  if (g) *g = mg;
  if (b) *b = mb;
}

bool Surface::pin(Device *device, bool written) {
  if (m_pending && m_pending != device) m_pending->flushPending();
  // Stores only what changes: the threads drawing the pending draws read
  // this surface's fields, and a store of an unchanged value still takes
  // the cache line from them.
  bool fresh = m_pending != device;
  if (fresh) m_pending = device;
  // Once set, the write mark stays until the surface is unpinned: a later pin that only reads does
  // not clear it.
  if (written && !m_pendingWrite) m_pendingWrite = true;
  return fresh;
}

void Surface::flushPending() const {
  if (m_pending) m_pending->flushPending();
  if (m_copySource) takeCopy();
}

// One counter serves all surfaces, so two of them share a number only after copyLater(). The first
// number handed out is 1.
static std::atomic<uint64_t> s_versions{0};

uint64_t Surface::newVersion() { return ++s_versions; }

// The surface's own draws and owed copy come first, so that the dependent surface copies finished
// pixels.
void Surface::settleForWrite() {
  flushPending();
  // Another stands for this surface: it takes its copy before this changes.
  if (m_copyTarget) m_copyTarget->takeCopy();
}

void Surface::prepareToWrite() {
  settleForWrite();
  m_version = newVersion();
}

// Sets up the link without moving a byte; an unsuitable pair is ignored silently. A source can
// serve one target at a time, and a surface that another still depends on cannot become a target,
// since its own memory would go stale under that other one. Taking the source's version marks the
// two contents as equal.
void Surface::copyLater(Surface *source) {
  if (!source || source == this || source->m_width != m_width || source->m_height != m_height ||
      source->m_format != m_format || source->m_copyTarget || m_copyTarget)
    return;
  dropCopy();
  m_copySource = source;
  source->m_copyTarget = this;
  m_version = source->m_version;
}

// Both ends of the link are cleared together. The stale memory stays as it is, so the caller must
// overwrite every pixel.
void Surface::dropCopy() {
  if (!m_copySource) return;
  m_copySource->m_copyTarget = nullptr;
  m_copySource = nullptr;
}

void Surface::takeCopy() const {
  Surface *source = m_copySource;
  if (!source) return;
  source->m_copyTarget = nullptr;
  m_copySource = nullptr;
  if (m_bits && source->m_bits)
    std::memcpy(m_bits.get(), source->m_bits.get(), std::min(m_byteCount, source->m_byteCount));
  // The version needs no change here, because copyLater() already took over the source's.
  m_wideDirty = true;
}

// Settling comes first, so a surface waiting for this content still gets it. The memory is kept
// until restore() clears it.
void Surface::markLost() {
  prepareToWrite();
  m_lost = true;
}

// Locks are counted, so each successful one needs its own unlock(). The content gets a new version
// even when the lock then fails, which costs a cache its hit but keeps equal numbers meaning equal
// pixels.
Result Surface::lock(uint8_t **bits, int *pitch) {
  prepareToWrite();
  if (m_lost) return RESULT_SURFACE_LOST;
  if (!bits) return RESULT_INVALID;
  if (!m_bits) return RESULT_OUT_OF_MEMORY;
  ++m_locks;
  *bits = m_bits.get();
  if (pitch) *pitch = m_pitch;
  return RESULT_OK;
}

void Surface::unlock() {
  flushPending();
  if (m_locks > 0) --m_locks;
  m_wideDirty = true;
  // The caller wrote through the pointer after lock() had named the content, so it needs another
  // name now.
  m_version = newVersion();
}

// The value is raw and is not converted; use pack() for an ARGB colour. On a surface 8 wide, a
// rectangle from -4 to 10 fills columns 0 to 7, and one that lies wholly outside succeeds without
// writing.
Result Surface::colorFill(const Rect *rect, uint32_t value) {
  prepareToWrite();
  if (m_lost) return RESULT_SURFACE_LOST;
  Rect r = rect ? *rect : Rect{0, 0, m_width, m_height};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, m_width);
  r.bottom = std::min(r.bottom, m_height);
  m_wideDirty = true;
  if (!m_bits) return RESULT_OUT_OF_MEMORY;
  if (r.left >= r.right || r.top >= r.bottom) return RESULT_OK;
  fillRect(m_bits.get(), static_cast<size_t>(m_pitch), bytesPerPixel(m_format), r.left, r.top, r.right, r.bottom,
           value);
  return RESULT_OK;
}

bool Surface::getPixel(int x, int y, uint32_t *rgb) const {
  flushPending();
  if (x < 0 || y < 0 || x >= m_width || y >= m_height || !rgb || !m_bits) return false;
  const uint8_t *row = m_bits.get() + static_cast<size_t>(y) * m_pitch;
  uint32_t raw = bytesPerPixel(m_format) == 4 ? reinterpret_cast<const uint32_t *>(row)[x]
                                              : reinterpret_cast<const uint16_t *>(row)[x];
  *rgb = unpack(m_format, raw) & 0x00FFFFFFu;
  return true;
}

Result Surface::restore() {
  prepareToWrite();
  if (m_lost) {
    if (m_bits) std::memset(m_bits.get(), 0, m_byteCount);
    m_wideDirty = true;
    m_lost = false;
  }
  return RESULT_OK;
}

// The list holds plain pointers and does not own them. Duplicates are refused, and a depth buffer
// must match this surface's size exactly.
Result Surface::attach(Surface *other) {
  flushPending();
  if (!other || other == this) return RESULT_INVALID;
  if (std::find(m_attached.begin(), m_attached.end(), other) != m_attached.end()) return RESULT_INVALID;
  if ((other->m_caps & CAPS_ZBUFFER) && (other->m_width != m_width || other->m_height != m_height))
    return RESULT_INVALID;
  m_attached.push_back(other);
  return RESULT_OK;
}

void Surface::detach(Surface *other) {
  flushPending();
  m_attached.erase(std::remove(m_attached.begin(), m_attached.end(), other), m_attached.end());
}

void Surface::detachAll() {
  flushPending();
  m_attached.clear();
}

Surface *Surface::getAttachedZBuffer() const {
  for (Surface *s : m_attached)
    if (s->m_caps & CAPS_ZBUFFER) return s;
  return nullptr;
}

// The top bits are repeated at the bottom so that the range ends stay exact: 31 becomes 248 + 7 =
// 255, and 16 becomes 128 + 4 = 132.
static inline uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
static inline uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// Low bits are cut off, not rounded: 0xFF8040C0 in R5G6B5 gives 16, 16 and 24, packed as 0x8218,
// which unpack() turns into 0xFF8441C6.
uint32_t Surface::pack(PixelFormat format, uint32_t argb) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  switch (format) {
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8:
      return argb;
    case FORMAT_A4R4G4B4:
      return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case FORMAT_X1R5G5B5:
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case FORMAT_R5G6B5:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case FORMAT_D16:
      return argb & 0xFFFF;
  }
  return 0;
}

// Formats without alpha come out opaque. A 4-bit channel times 17 repeats its digit, so 8 becomes
// 136 and 15 becomes 255.
uint32_t Surface::unpack(PixelFormat format, uint32_t raw) {
  switch (format) {
    case FORMAT_A8R8G8B8:
      return raw;
    case FORMAT_X8R8G8B8:
      return raw | 0xFF000000u;
    case FORMAT_A4R4G4B4:
      return (((raw >> 12) & 15) * 17) << 24 | (((raw >> 8) & 15) * 17) << 16 | (((raw >> 4) & 15) * 17) << 8 |
             ((raw & 15) * 17);
    case FORMAT_X1R5G5B5:
      return 0xFF000000u | widen5((raw >> 10) & 31) << 16 | widen5((raw >> 5) & 31) << 8 | widen5(raw & 31);
    case FORMAT_R5G6B5:
      return 0xFF000000u | widen5((raw >> 11) & 31) << 16 | widen6((raw >> 5) & 63) << 8 | widen5(raw & 31);
    case FORMAT_D16:
      return raw & 0xFFFF;
  }
  return 0;
}

const uint32_t *Surface::texels() {
  // Recorded draws that only read the texels leave them as they are.
  if (m_pendingWrite) flushPending();
  if (bytesPerPixel(m_format) == 4) return reinterpret_cast<const uint32_t *>(m_bits.get());
  if (!m_bits) return nullptr;
  if (!m_wide) {
    // Allocated on first use and kept, since the size is fixed. The 4 extra bytes keep the request
    // above zero for an empty surface.
    m_wide.reset(static_cast<uint32_t *>(std::malloc(static_cast<size_t>(m_width) * m_height * 4 + 4)));
    if (!m_wide) return nullptr;
    m_wideDirty = true;
  }
  if (m_wideDirty) {
    for (int y = 0; y < m_height; ++y) {
      const uint16_t *src = reinterpret_cast<const uint16_t *>(m_bits.get() + static_cast<size_t>(y) * m_pitch);
      uint32_t *dst = m_wide.get() + static_cast<size_t>(y) * m_width;
      for (int x = 0; x < m_width; ++x) dst[x] = unpack(m_format, src[x]);
    }
    m_wideDirty = false;
  }
  return m_wide.get();
}

int Surface::texelPitch() const { return bytesPerPixel(m_format) == 4 ? m_pitch / 4 : m_width; }

// Both surfaces are settled before the sizes are compared, so a mismatched pair still has its
// draws done but exchanges nothing.
void Surface::swapContents(Surface &other) {
  settleForWrite();
  other.settleForWrite();
  if (other.m_width != m_width || other.m_height != m_height || other.m_format != m_format) return;
  std::swap(m_bits, other.m_bits);
  std::swap(m_byteCount, other.m_byteCount);
  // The widened copies stay behind when the raw memory moves, so both are out of date.
  m_wideDirty = other.m_wideDirty = true;
  // The contents change places, and their names with them.
  std::swap(m_version, other.m_version);
}

}  // namespace kengine::softdevice
