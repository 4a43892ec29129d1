// The engine factory: the one place that picks the renderer. Ask for a window
// once, naming the renderer; every picture made afterwards is for the same one.
#pragma once

class KGameWindow;
class KGraphic;

enum {
  K_DIRECTX = 0,  // the software Direct3D-7-style device
  K_OPENGL = 1,
};

// Remembers the kind, starts the clock, constructs (but does not open) the window.
KGameWindow *newGameWindow(int rendererKind, bool wantDepthBuffer);
// An empty picture for the remembered renderer.
KGraphic *newGraphic();
// A picture loaded from a file (true colour, alpha); null for an unknown kind.
KGraphic *newGraphicFromFile(const char *fileName);
// The renderer kind remembered by newGameWindow (0 before any window).
int getRendererKind();
