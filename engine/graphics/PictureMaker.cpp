/*
 * Holds the function newPicture calls to make a picture; setting null brings back the
 * software-device maker, so the pointer is never null.
 */
#include "graphics/PictureMaker.h"

#include <new>

#include "KGraphicDX.h"

namespace kengine::graphics {

static KGraphic *newSoftwareDevicePicture() { return new (std::nothrow) KGraphicDX(); }

static PictureMaker s_maker = newSoftwareDevicePicture;

void setPictureMaker(PictureMaker maker) { s_maker = maker ? maker : newSoftwareDevicePicture; }

KGraphic *newPicture() { return s_maker(); }

}  // namespace kengine::graphics
