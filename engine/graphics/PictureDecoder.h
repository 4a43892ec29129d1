// PictureDecoder: the decoding steps every picture shares: read the file,
// recognise the format by the bytes (never by the name), ask the image kit
// for pixels. Used by the OpenGL and the software-device pictures, so that
// both take the same files. A decode that fails writes one line naming the
// file and the reason to the engine's log.
#pragma once

#include <memory>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::picturedecoder {

// Why a decode gave no picture.
enum class Failure {
  None,
  NotFound,       // no name, or no file of that name can be opened
  Empty,          // a file of no bytes
  TooLarge,       // a file larger than the budget allows, or a picture beyond the limits
  ReadError,      // the file could not be read whole
  NoMemory,       // memory ran out
  UnknownFormat,  // bytes of no format the kit reads
  Undecodable,    // a known format, but damaged or cut short
};

// The log's words for a reason ("not found", "format not recognised", ...).
const char *failureText(Failure failure);

// Reads the whole file and decodes it: a picture with at least one pixel, or
// null and the reason in *failure (logged).
std::unique_ptr<imagekit::Image> decodeImageFile(const char *fileName, Failure *failure = nullptr);

// The same on bytes held by the caller; null (Empty) for a null name or no
// data. The name plays no part in the decoding; it names the picture in
// the log.
std::unique_ptr<imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data, size_t size,
                                                   Failure *failure = nullptr);

// The mask of a masked load: null when there is no mask file (the picture
// keeps its own alpha). *usable is false when a mask file is there but does
// not decode (logged), which fails the load.
std::unique_ptr<imagekit::Image> decodeMaskFile(const char *fileName, bool *usable);

// Logs a picture load refused after its decode (no memory for its texture,
// a texture beyond the renderer's limit).
void logRefused(const char *fileName, const char *reason);

}  // namespace kengine::picturedecoder
