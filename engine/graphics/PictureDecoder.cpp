/*
 * Turns picture files or bytes in memory into decoded images, and gives a reason when it can't.
 * File loads read the whole file under a size limit derived from the picture budget, then join the
 * in-memory path, where the format is found from the bytes and the image is built. The inner
 * helpers only pass the reason back; the public functions do the logging, since a missing file is
 * a refusal for a picture but acceptable for a mask.
 */
#include "graphics/PictureDecoder.h"

#include <new>
#include <vector>

#include "KPictureBudget.h"
#include "core/FileRead.h"

namespace kengine::picturedecoder {

namespace {

// Room for headers, colour tables and metadata beside the pixels.
const size_t kFileOverhead = static_cast<size_t>(1) << 20;

Failure fromRead(kengine::core::ReadFailure read) {
  switch (read) {
    case kengine::core::ReadFailure::None:
      return Failure::None;
    case kengine::core::ReadFailure::NotFound:
      return Failure::NotFound;
    case kengine::core::ReadFailure::Empty:
      return Failure::Empty;
    case kengine::core::ReadFailure::TooLarge:
      return Failure::TooLarge;
    case kengine::core::ReadFailure::ReadError:
      return Failure::ReadError;
    case kengine::core::ReadFailure::NoMemory:
      return Failure::NoMemory;
  }
  return Failure::ReadError;
}

// Lets a caller record the reason and return null in one statement; a null failure pointer drops
// the reason.
std::unique_ptr<imagekit::Image> fail(Failure why, Failure *failure) {
  if (failure) *failure = why;
  return nullptr;
}

std::unique_ptr<imagekit::Image> decode(const unsigned char *data, size_t size, Failure *failure) {
  int format = imagekit::formatOf(data, size);
  if (!format) return fail(Failure::UnknownFormat, failure);
  // With nothrow, a failed allocation of the image object gives null, which becomes NoMemory on
  // the next line instead of an exception.
  std::unique_ptr<imagekit::Image> image(new (std::nothrow) imagekit::Image(data, size, format));
  if (!image) return fail(Failure::NoMemory, failure);
  // The constructor returns no status, so a width or height below 1 is the sign of failure.
  // Oversize is tested first and wins if both flags are set; with neither, the data itself is
  // blamed.
  if (image->getWidth() < 1 || image->getHeight() < 1)
    return fail(image->isOversized()      ? Failure::TooLarge
                : image->ranOutOfMemory() ? Failure::NoMemory
                                          : Failure::Undecodable,
                failure);
  if (failure) *failure = Failure::None;
  return image;
}

// The whole file through the engine's file access layer (registered archives
// first, then the disk), then decoded. A file larger than any picture the
// budget allows is not read: even raw pixels take no more room in a file
// than decoded.
std::unique_ptr<imagekit::Image> decodeFile(const char *fileName, Failure *failure) {
  std::vector<unsigned char> bytes;
  // At the default budget of 256 MiB the read limit is 257 MiB, overhead included.
  Failure read = fromRead(kengine::core::readWholeFile(fileName, getDecodedPictureBudget() + kFileOverhead, &bytes));
  if (read != Failure::None) return fail(read, failure);
  return decode(bytes.data(), bytes.size(), failure);
}

}  // namespace

const char *failureText(Failure failure) {
  switch (failure) {
    case Failure::None:
      return "";
    case Failure::NotFound:
      return "not found";
    case Failure::Empty:
      return "empty";
    case Failure::TooLarge:
      return "too large";
    case Failure::ReadError:
      return "read error";
    case Failure::NoMemory:
      return "no memory";
    case Failure::UnknownFormat:
      return "format not recognised";
    case Failure::Undecodable:
      return "damaged or cut short";
  }
  return "";
}

void logRefused(const char *fileName, const char *reason) {
  kengine::core::logRefusedLoad("picture", fileName, reason);
}

std::unique_ptr<imagekit::Image> decodeImageFile(const char *fileName, Failure *failure) {
  // A local reason keeps the log line complete even when the caller passes no failure pointer.
  Failure why = Failure::None;
  std::unique_ptr<imagekit::Image> image = decodeFile(fileName, &why);
  if (!image) logRefused(fileName, failureText(why));
  if (failure) *failure = why;
  return image;
}

std::unique_ptr<imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data, size_t size,
                                                   Failure *failure) {
  // Starts as Empty because rejected arguments skip decode, which otherwise overwrites it on
  // success and failure alike.
  Failure why = Failure::Empty;
  std::unique_ptr<imagekit::Image> image = fileName && data && size > 0 ? decode(data, size, &why) : nullptr;
  if (!image) logRefused(fileName, failureText(why));
  if (failure) *failure = why;
  return image;
}

std::unique_ptr<imagekit::Image> decodeMaskFile(const char *fileName, bool *usable) {
  Failure failure = Failure::None;
  std::unique_ptr<imagekit::Image> mask = decodeFile(fileName, &failure);
  *usable = mask || failure == Failure::NotFound;
  // Calls the core logger directly because logRefused always labels the load "picture".
  if (!*usable) kengine::core::logRefusedLoad("picture mask", fileName, failureText(failure));
  return mask;
}

}  // namespace kengine::picturedecoder
