// The renderers the factory can make objects for: one entry per kind, each
// with the makers of its window, pictures and meshes. The factory reads this
// table and nothing else; nothing in a renderer knows it.
#pragma once

class KGameWindow;
class KGraphic;
class KMesh3D;

namespace kengine::factory {

struct RendererEntry {
  int kind;
  KGameWindow *(*newWindow)(bool wantDepthBuffer);
  KGraphic *(*newPicture)();
  KMesh3D *(*newMesh)();  // null for a renderer without meshes
  // Null when the renderer's pictures are not loaded by newGraphicFromFile.
  KGraphic *(*newPictureFromFile)(const char *fileName);
};

// The entry of exactly this kind, or null.
const RendererEntry *findRenderer(int kind);
// The entry for any kind: an unknown kind is served by the OpenGL entry.
const RendererEntry &rendererFor(int kind);

}  // namespace kengine::factory
