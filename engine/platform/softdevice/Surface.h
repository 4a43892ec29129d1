// Surface: a DirectDraw-style surface of the software device, a block of
// memory with a size, a pitch and a pixel format. It can be locked, filled
// with a colour, read pixel by pixel, attached to another surface (a depth
// buffer to its render target), lost and restored. Tests mark surfaces lost
// to drive the restore paths of the window and the pictures.
//
// A device may hold draws recorded but not yet drawn that write this surface
// (its render target) or read it (a texture): the surface is then pinned to
// that device, and every entry point that touches its pixels has the device
// draw them first, so nobody sees the difference from drawing at once.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/softdevice/SoftTypes.h"

namespace kengine::softdevice {

class DirectDraw;
class Device;

class Surface {
 public:
  // The pixel memory is cleared to 0. When it cannot be had, the surface
  // has none (hasMemory() false) and is to be deleted: see DirectDraw.
  Surface(int width, int height, PixelFormat format, uint32_t caps, uint32_t caps2 = 0);
  ~Surface();
  bool hasMemory() const { return m_bits != nullptr; }
  Surface(const Surface &) = delete;
  Surface &operator=(const Surface &) = delete;

  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  int getPitch() const { return m_pitch; }
  PixelFormat getFormat() const { return m_format; }
  uint32_t getCaps() const { return m_caps; }
  uint32_t getCaps2() const { return m_caps2; }
  int getBitsPerPixel() const { return m_format == FORMAT_A8R8G8B8 || m_format == FORMAT_X8R8G8B8 ? 32 : 16; }
  // Channel masks of the format, as a DirectDraw pixel-format record gives them.
  void getMasks(uint32_t *alpha, uint32_t *red, uint32_t *green, uint32_t *blue) const;
  bool hasAlpha() const { return m_format == FORMAT_A8R8G8B8 || m_format == FORMAT_A4R4G4B4; }

  // Gives the pixel memory; fails while the surface is lost.
  Result lock(uint8_t **bits, int *pitch);
  void unlock();
  bool isLocked() const { return m_locks > 0; }

  // Fills a rectangle (the whole surface for null) with a value in the
  // surface's own format. Clipped to the surface.
  Result colorFill(const Rect *rect, uint32_t value);
  // The pixel's colour as 0xRRGGBB, channels widened to 8 bits; false outside.
  bool getPixel(int x, int y, uint32_t *rgb) const;

  bool isLost() const { return m_lost; }
  void markLost();
  // Makes a lost surface usable again; its content is gone (cleared to 0).
  Result restore();

  Result attach(Surface *other);
  void detach(Surface *other);
  void detachAll();
  Surface *getAttachedZBuffer() const;
  // The window a clipper on this surface clips to (opaque), or null.
  void setClipWindow(void *window) { m_clipWindow = window; }
  void *getClipWindow() const { return m_clipWindow; }

  // Pixel conversions between ARGB 8888 and the formats.
  static uint32_t pack(PixelFormat format, uint32_t argb);
  static uint32_t unpack(PixelFormat format, uint32_t raw);

  // For the device: raw memory, and the texels as ARGB 8888 rows of
  // getWidth() words (direct for 32-bit formats, a widened copy otherwise;
  // null when there is no memory for the copy). Both draw pending draws
  // first (texels() only those that write this surface).
  uint8_t *bits() {
    prepareToWrite();
    return m_bits.get();
  }
  const uint8_t *bits() const {
    flushPending();
    return m_bits.get();
  }
  const uint32_t *texels();
  // The raw memory for the rasteriser while it draws: no flush, as the
  // rasteriser is what a flush runs.
  uint8_t *drawBits() { return m_bits.get(); }
  int texelPitch() const;  // in words
  // Exchanges the pixel memory with another surface of the same size and
  // format (a flip).
  void swapContents(Surface &other);

  // Pins the surface to a device with pending draws that write it (as the
  // render target) or only read it (as a texture). A surface pinned to
  // another device has that device's draws drawn first. True when it was
  // not pinned to this device before.
  bool pin(Device *device, bool written);
  void unpin() {
    // Drawn into: a widened copy of the texels is out of date, the content new.
    if (m_pendingWrite) {
      m_wideDirty = true;
      m_version = newVersion();
    }
    m_pending = nullptr;
    m_pendingWrite = false;
  }
  // Lets go of a device whose draws were dropped undrawn: the pixels, and
  // their version, stay as they were.
  void unpinUndrawn() {
    m_pending = nullptr;
    m_pendingWrite = false;
  }
  // Has the pinned device draw what it recorded, and settles a deferred
  // copy (below); cheap when there is neither.
  void flushPending() const;

  // After a present the back buffer stands for the primary surface: the two
  // exchanged their memory, and the back buffer's content, the frame just
  // shown, is the primary's, copied back only when its pixels are touched
  // (or the primary's are), and not at all when the first draw into it
  // covers it whole: the device says so with dropCopy(). Same size and
  // format only.
  void copyLater(Surface *source);
  Surface *copySource() const { return m_copySource; }
  // The copy is not needed: the content is about to be drawn over whole.
  void dropCopy();

  // Names the content: a new number whenever the pixels may have changed
  // (a lock, a fill, a draw, a loss), kept when they only move (an exchange
  // of memory, a surface standing for another). Equal numbers, equal pixels.
  uint64_t version() const { return m_version; }
  // Makes the copy now (what touching the pixels does), without drawing
  // recorded draws first.
  void takeCopy() const;

  void setOwner(DirectDraw *owner) { m_owner = owner; }
  // The back buffer of a flip chain belongs to its primary surface.
  void adoptChained(Surface *backBuffer) { m_chained = backBuffer; }
  Surface *getChained() const { return m_chained; }

 private:
  int m_width, m_height, m_pitch;
  PixelFormat m_format;
  uint32_t m_caps, m_caps2;
  // From calloc, so that a surface too large for the memory left fails
  // with null instead of an exception, and its pages cost only once written.
  struct FreeMemory {
    void operator()(void *p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeMemory> m_bits;
  size_t m_byteCount = 0;
  std::unique_ptr<uint32_t[], FreeMemory> m_wide;  // widened texels of 16-bit formats
  mutable bool m_wideDirty = true;
  int m_locks = 0;
  bool m_lost = false;
  std::vector<Surface *> m_attached;
  void *m_clipWindow = nullptr;
  DirectDraw *m_owner = nullptr;
  Surface *m_chained = nullptr;
  Device *m_pending = nullptr;  // the device with draws recorded on this surface
  bool m_pendingWrite = false;  // and whether they write it
  // The surface whose content this one's is (its own memory stale), and the
  // one whose content is this one's.
  mutable Surface *m_copySource = nullptr, *m_copyTarget = nullptr;
  // Before the pixels change: recorded draws drawn, copies settled, and
  // (prepareToWrite) the content named anew.
  void settleForWrite();
  void prepareToWrite();
  static uint64_t newVersion();
  uint64_t m_version = newVersion();
};

}  // namespace kengine::softdevice
