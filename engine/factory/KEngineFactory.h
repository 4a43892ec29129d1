// The engine factory: the one place that picks the renderer. Ask for a window
// once, naming the renderer; every picture and mesh made afterwards is for the
// same one. The caller owns what it gets and deletes it.
#pragma once

#include "KEngineExport.h"

class KGameWindow;
class KGraphic;
class KMesh3D;

enum {
  K_DIRECTX = 0,  // the software Direct3D-7-style device
  K_OPENGL = 1,
};

// Remembers the kind, starts the clock, constructs (but does not open) the window.
KENGINE_API KGameWindow *newGameWindow(int rendererKind, bool wantDepthBuffer);
// An empty picture for the remembered renderer.
KENGINE_API KGraphic *newGraphic();
// A picture loaded from a file (true colour, alpha); null for an unknown kind.
KENGINE_API KGraphic *newGraphicFromFile(const char *fileName);
// An empty mesh for the remembered renderer; null when the renderer has none.
KENGINE_API KMesh3D *newMesh3D();
// The renderer kind remembered by newGameWindow (0 before any window).
KENGINE_API int getRendererKind();
