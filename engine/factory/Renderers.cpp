#include "factory/Renderers.h"

#include <new>

#include "KEngineFactory.h"
#include "KGameWindowDX.h"
#include "KGameWindowGL.h"
#include "KGraphicDX.h"
#include "KGraphicGL.h"
#include "KMesh3DDX.h"
#include "KMesh3DGL.h"

namespace kengine::factory {

namespace {

template <class Picture>
KGraphic *makePicture() {
  return new (std::nothrow) Picture();
}

template <class Picture>
KGraphic *loadPicture(const char *fileName) {
  KGraphic *picture = new (std::nothrow) Picture();
  // The result is not examined: a picture whose file failed to load is still
  // returned, empty.
  if (picture) picture->loadImage(fileName, true, true);
  return picture;
}

template <class Mesh>
KMesh3D *makeMesh() {
  return new (std::nothrow) Mesh();
}

template <class Window>
KGameWindow *makeWindow(bool wantDepthBuffer) {
  return new (std::nothrow) Window(wantDepthBuffer);
}

const RendererEntry s_renderers[] = {
    {K_DIRECTX, makeWindow<KGameWindowDX>, makePicture<KGraphicDX>, makeMesh<KMesh3DDX>, loadPicture<KGraphicDX>},
    {K_OPENGL, makeWindow<KGameWindowGL>, makePicture<KGraphicGL>, makeMesh<KMesh3DGL>, loadPicture<KGraphicGL>},
};

// Kinds without an entry of their own behave as OpenGL, but load no files.
const RendererEntry s_otherKinds = {-1, makeWindow<KGameWindowGL>, makePicture<KGraphicGL>, makeMesh<KMesh3DGL>,
                                    nullptr};

}  // namespace

const RendererEntry *findRenderer(int kind) {
  for (const RendererEntry &entry : s_renderers)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

const RendererEntry &rendererFor(int kind) {
  const RendererEntry *entry = findRenderer(kind);
  return entry ? *entry : s_otherKinds;
}

}  // namespace kengine::factory
