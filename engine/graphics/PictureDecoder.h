// PictureDecoder: the decoding steps every picture shares: read the file,
// pick the decoder by the extensions found anywhere in the name, ask the
// image kit for pixels. Used by the OpenGL and the software-device pictures.
#pragma once

#include <memory>

#include "graphics/imagekit/ImageKit.h"

namespace kengine::picturedecoder {

// Reads the whole file and decodes it. lowerCaseName: test the extensions
// without regard to case (OpenGL); withGif: ".gif" is known too (OpenGL).
// Null for a missing, unreadable or empty file or a name without a known
// extension; an image of size 0 when the kit cannot decode the bytes.
std::unique_ptr<kengine::imagekit::Image> decodeImageFile(const char *fileName, bool lowerCaseName, bool withGif);

// The same on bytes held by the caller (".tga", ".jpg", ".bmp", ".png", case
// as given); null when data is null or no extension matches.
std::unique_ptr<kengine::imagekit::Image> decodeImageMemory(const char *fileName, const unsigned char *data,
                                                            size_t size);

}  // namespace kengine::picturedecoder
