#include "graphics/PictureDecoder.h"

#include <new>
#include <vector>

#include "KDataFile.h"
#include "KPictureBudget.h"

namespace kengine::picturedecoder {

namespace {

// Room for headers, colour tables and metadata beside the pixels.
const size_t kFileOverhead = static_cast<size_t>(1) << 20;

// The whole file through the engine's file access layer (registered archives
// first, then the disk); NotFound when it cannot be opened, NotRead when it
// cannot be sized or read, or is empty. A file larger than any picture the
// budget allows is not read: even raw pixels take no more room in a file
// than decoded.
Failure readWholeFile(const char *fileName, std::vector<unsigned char> &bytes) {
  KDataFile file;
  if (!fileName || file.open(fileName, K_FILE_READMODE) != K_FILE_OK) return Failure::NotFound;
  int size = 0;
  file.seek(0, 2);
  bool ok = file.tell(&size) == K_FILE_OK && size > 0 &&
            static_cast<size_t>(size) <= getDecodedPictureBudget() + kFileOverhead;
  if (ok) {
    file.seek(0, 0);
    try {
      bytes.assign(static_cast<size_t>(size), 0);
      ok = file.read(bytes.data(), size) == K_FILE_OK;
    } catch (const std::bad_alloc &) {
      ok = false;
    }
  }
  file.close();
  return ok ? Failure::None : Failure::NotRead;
}

std::unique_ptr<imagekit::Image> fail(Failure why, Failure *failure) {
  if (failure) *failure = why;
  return nullptr;
}

std::unique_ptr<imagekit::Image> decode(const unsigned char *data, size_t size, Failure *failure) {
  int format = imagekit::formatOf(data, size);
  if (!format) return fail(Failure::UnknownFormat, failure);
  std::unique_ptr<imagekit::Image> image(new (std::nothrow) imagekit::Image(data, size, format));
  if (!image || image->getWidth() < 1 || image->getHeight() < 1) return fail(Failure::Undecodable, failure);
  if (failure) *failure = Failure::None;
  return image;
}

}  // namespace

std::unique_ptr<imagekit::Image> decodeImageFile(const char *fileName, Failure *failure) {
  std::vector<unsigned char> bytes;
  Failure read = readWholeFile(fileName, bytes);
  if (read != Failure::None) return fail(read, failure);
  return decode(bytes.data(), bytes.size(), failure);
}

std::unique_ptr<imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data, size_t size,
                                                   Failure *failure) {
  if (!fileName || !data || size == 0) return fail(Failure::NotRead, failure);
  return decode(data, size, failure);
}

std::unique_ptr<imagekit::Image> decodeMaskFile(const char *fileName, bool *usable) {
  Failure failure = Failure::None;
  std::unique_ptr<imagekit::Image> mask = decodeImageFile(fileName, &failure);
  *usable = mask || failure == Failure::NotFound;
  return mask;
}

}  // namespace kengine::picturedecoder
