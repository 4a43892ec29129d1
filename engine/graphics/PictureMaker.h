// The maker of pictures for the renderer in use, for engine code that makes
// pictures of its own (a font's atlas). The factory sets it when a window is
// made; before that, pictures are the software device's, the default kind.
#pragma once

class KGraphic;

namespace kengine::graphics {

typedef KGraphic *(*PictureMaker)();

void setPictureMaker(PictureMaker maker);
// An empty picture for the renderer in use; null when memory runs out.
KGraphic *newPicture();

}  // namespace kengine::graphics
