// PictureDecoder: the decoding steps every picture shares: read the file,
// recognise the format by the bytes (never by the name), ask the image kit
// for pixels. Used by the OpenGL and the software-device pictures, so that
// both take the same files.
#pragma once

#include <memory>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::picturedecoder {

// Why a decode gave no picture.
enum class Failure {
  None,
  NotFound,       // no name, or no file of that name can be opened
  NotRead,        // an empty or unreadable file, or one larger than the budget allows
  UnknownFormat,  // bytes of no format the kit reads
  Undecodable,    // a known format, but damaged, cut short, beyond the limits, or no memory
};

// Reads the whole file and decodes it: a picture with at least one pixel, or
// null and the reason in *failure.
std::unique_ptr<imagekit::Image> decodeImageFile(const char *fileName, Failure *failure = nullptr);

// The same on bytes held by the caller; null (NotRead) for a null name or
// no data. The
// name plays no part in the decoding.
std::unique_ptr<imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data, size_t size,
                                                   Failure *failure = nullptr);

// The mask of a masked load: null when there is no mask file (the picture
// keeps its own alpha). *usable is false when a mask file is there but does
// not decode, which fails the load.
std::unique_ptr<imagekit::Image> decodeMaskFile(const char *fileName, bool *usable);

}  // namespace kengine::picturedecoder
