#include "KEngineFactory.h"

#include <new>

#include "KGameWindowDX.h"
#include "KGameWindowGL.h"
#include "KGraphicDX.h"
#include "KGraphicGL.h"
#include "KSysTools.h"

// The one process-wide choice of renderer: written by newGameWindow only.
static int s_rendererKind = K_DIRECTX;

int getRendererKind() { return s_rendererKind; }

KGameWindow *newGameWindow(int rendererKind, bool wantDepthBuffer) {
  s_rendererKind = rendererKind;
  KSysTools::startUp();
  if (rendererKind == K_DIRECTX) return new (std::nothrow) KGameWindowDX(wantDepthBuffer);
  return new (std::nothrow) KGameWindowGL(wantDepthBuffer);
}

KGraphic *newGraphic() {
  if (s_rendererKind == K_DIRECTX) return new (std::nothrow) KGraphicDX();
  return new (std::nothrow) KGraphicGL();
}

// Only the two known kinds load from files; any other kind gives null.
KGraphic *newGraphicFromFile(const char *fileName) {
  KGraphic *picture = nullptr;
  if (s_rendererKind == K_DIRECTX)
    picture = new (std::nothrow) KGraphicDX();
  else if (s_rendererKind == K_OPENGL)
    picture = new (std::nothrow) KGraphicGL();
  if (picture) picture->loadImage(fileName, true, true);
  return picture;
}
