#include "KEngineFactory.h"

#include <gtest/gtest.h>

#include <memory>

#include "KGameWindowDX.h"
#include "KGameWindowGL.h"
#include "KGraphicDX.h"
#include "KGraphicGL.h"
#include "KMesh3DDX.h"
#include "KMesh3DGL.h"
#include "KSysTools.h"

namespace {

int g_boxes = 0;
void countBox(const char *, const char *) { g_boxes++; }

// The factory remembers one kind for the process; each case sets it anew
// through newGameWindow (windows are made, never opened).
void chooseKind(int kind) { std::unique_ptr<KGameWindow> window(newGameWindow(kind, false)); }

}  // namespace

TEST(EngineFactory, PicturesAndMeshesBeforeAnyWindowAreDirectXOnes) {
  // Runs first in this file: no window has been made by this process yet.
  EXPECT_EQ(getRendererKind(), K_DIRECTX);
  std::unique_ptr<KGraphic> picture(newGraphic());
  EXPECT_NE(dynamic_cast<KGraphicDX *>(picture.get()), nullptr);
  std::unique_ptr<KMesh3D> mesh(newMesh3D());
  EXPECT_NE(dynamic_cast<KMesh3DDX *>(mesh.get()), nullptr);
}

TEST(EngineFactory, KindSelectsWindowPictureAndMeshClasses) {
  KSysTools::setMessageBoxHook(countBox);
  struct Case {
    int kind;
    bool directX;
    bool loadsFromFile;
  } cases[] = {
      {K_DIRECTX, true, true},
      {K_OPENGL, false, true},
      {2, false, false},  // unknown kinds behave as OpenGL, but load nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<KGameWindow> window(newGameWindow(c.kind, false));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(getRendererKind(), c.kind);
    EXPECT_EQ(dynamic_cast<KGameWindowDX *>(window.get()) != nullptr, c.directX);
    EXPECT_EQ(dynamic_cast<KGameWindowGL *>(window.get()) != nullptr, !c.directX);

    std::unique_ptr<KGraphic> picture(newGraphic());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(dynamic_cast<KGraphicDX *>(picture.get()) != nullptr, c.directX);

    std::unique_ptr<KMesh3D> mesh(newMesh3D());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(dynamic_cast<KMesh3DDX *>(mesh.get()) != nullptr, c.directX);
    EXPECT_EQ(dynamic_cast<KMesh3DGL *>(mesh.get()) != nullptr, !c.directX);

    // A missing file still gives a picture, an empty one.
    std::unique_ptr<KGraphic> loaded(newGraphicFromFile("no such picture.png"));
    EXPECT_EQ(loaded != nullptr, c.loadsFromFile);
    if (loaded) {
      EXPECT_EQ(loaded->getWidth(), 0.0f);
    }
  }
  KSysTools::setMessageBoxHook(nullptr);
  chooseKind(K_DIRECTX);
}
