#include "KEngineFactory.h"

#include "KGameWindow.h"
#include "KGraphic.h"
#include "KSysTools.h"

#include <new>

// Each renderer module defines its constructors; a module that is not built
// leaves its pointer null and the factory returns null for it.
KGameWindow *kengineNewWindowGL(bool wantDepthBuffer) __attribute__((weak));
KGameWindow *kengineNewWindowDX(bool wantDepthBuffer) __attribute__((weak));
KGraphic *kengineNewGraphicGL() __attribute__((weak));
KGraphic *kengineNewGraphicDX() __attribute__((weak));

static int s_rendererKind = 0;

int getRendererKind() { return s_rendererKind; }

KGameWindow *newGameWindow(int rendererKind, bool wantDepthBuffer) {
  s_rendererKind = rendererKind;
  KSysTools::startUp();
  if (rendererKind == K_DIRECTX) return kengineNewWindowDX ? kengineNewWindowDX(wantDepthBuffer) : nullptr;
  return kengineNewWindowGL ? kengineNewWindowGL(wantDepthBuffer) : nullptr;
}

KGraphic *newGraphic() {
  if (s_rendererKind == K_DIRECTX) return kengineNewGraphicDX ? kengineNewGraphicDX() : nullptr;
  return kengineNewGraphicGL ? kengineNewGraphicGL() : nullptr;
}

KGraphic *newGraphicFromFile(const char *fileName) {
  KGraphic *picture = nullptr;
  if (s_rendererKind == K_DIRECTX)
    picture = kengineNewGraphicDX ? kengineNewGraphicDX() : nullptr;
  else if (s_rendererKind == K_OPENGL)
    picture = kengineNewGraphicGL ? kengineNewGraphicGL() : nullptr;
  if (picture) picture->loadImage(fileName, true, true);
  return picture;
}
