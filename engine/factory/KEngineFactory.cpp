#include "KEngineFactory.h"

#include "KSysTools.h"
#include "factory/Renderers.h"
#include "graphics/PictureMaker.h"

using kengine::factory::rendererFor;

// The one process-wide choice of renderer: written by newGameWindow only.
static int s_rendererKind = K_DIRECTX;

int getRendererKind() { return s_rendererKind; }

KGameWindow *newGameWindow(int rendererKind, bool wantDepthBuffer) {
  s_rendererKind = rendererKind;
  KSysTools::startUp();
  // Pictures made inside the engine (font atlases) follow the renderer too.
  kengine::graphics::setPictureMaker(rendererFor(rendererKind).newPicture);
  return rendererFor(rendererKind).newWindow(wantDepthBuffer);
}

KGraphic *newGraphic() { return rendererFor(s_rendererKind).newPicture(); }

KMesh3D *newMesh3D() {
  KMesh3D *(*make)() = rendererFor(s_rendererKind).newMesh;
  return make ? make() : nullptr;
}

KGraphic *newGraphicFromFile(const char *fileName) {
  const kengine::factory::RendererEntry *entry = kengine::factory::findRenderer(s_rendererKind);
  return entry && entry->newPictureFromFile ? entry->newPictureFromFile(fileName) : nullptr;
}
