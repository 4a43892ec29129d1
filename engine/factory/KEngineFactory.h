/// \file
/// The engine factory: the one place that picks the renderer. Ask for a
/// window once, naming the renderer; every picture and mesh made afterwards
/// is for the same one. The caller owns what it gets and deletes it.
#pragma once

#include "KEngineExport.h"

class KGameWindow;
class KGraphic;
class KMesh3D;

/// Renderer kinds, for newGameWindow.
enum {
  K_DIRECTX = 0,  ///< The engine's software Direct3D-7-style device: runs on any machine, draws on every core.
  K_OPENGL = 1,   ///< OpenGL 2.1 (a compatibility context), through the system's driver.
};

/// Makes the game window for a renderer and remembers the renderer for
/// every picture and mesh made afterwards. Also starts the clock's
/// bookkeeping (KSysTools::startUp). The window is made but not opened: call
/// KGameWindow::openWindow next.
/// \code
/// KGameWindow *window = newGameWindow(K_DIRECTX, false);
/// if (!window || !window->openWindow(800, 600, 32, true, "My game")) return 1;
/// KGraphic *hero = newGraphicFromFile("hero.png");  // for the same renderer
/// ...
/// delete hero;    // pictures, meshes and fonts go before their window
/// delete window;
/// \endcode
/// \param rendererKind K_DIRECTX or K_OPENGL; any other value gives an
///   OpenGL window.
/// \param wantDepthBuffer true for a 16-bit depth buffer (for meshes drawn
///   with depth testing).
/// \return the window, owned by the caller (delete it); null when memory
///   runs out.
KENGINE_API KGameWindow *newGameWindow(int rendererKind, bool wantDepthBuffer);
/// An empty picture for the remembered renderer (K_DIRECTX before any
/// window was made).
/// \return the picture, owned by the caller; null when memory runs out.
KENGINE_API KGraphic *newGraphic();
/// A picture loaded from a file, true colour with alpha (KGraphic::loadImage
/// with true, true). A file that fails to load still gives a picture, empty
/// (0 x 0): check getWidth(), or use newGraphic() and loadImage to see the
/// failure.
/// \return the picture, owned by the caller; null when memory runs out or
///   the remembered renderer is neither K_DIRECTX nor K_OPENGL.
KENGINE_API KGraphic *newGraphicFromFile(const char *fileName);
/// An empty mesh for the remembered renderer.
/// \return the mesh, owned by the caller; null when memory runs out or the
///   renderer has no meshes.
KENGINE_API KMesh3D *newMesh3D();
/// The renderer kind remembered by the last newGameWindow; K_DIRECTX (0)
/// before any window.
KENGINE_API int getRendererKind();
