/// \file
/// KMesh3DGL: the mesh of the OpenGL renderer, drawn in immediate mode on the
/// OpenGL window's context, lit by one light, flat (face normals) or smooth
/// (vertex normals). Needs the OpenGL window, which hands its size over when
/// it opens; made by newMesh3D() after newGameWindow(K_OPENGL, ...).
#pragma once

#include "KEngineExport.h"
#include "KMesh3D.h"

/// The OpenGL mesh. Programs get it as a KMesh3D from newMesh3D().
///
/// Each draw sends every face through immediate-mode calls (no vertex
/// buffers). The draws leave OpenGL's matrices, blending and texture state
/// changed: end3D, then the window's setView, give the frame back to
/// pictures.
class KENGINE_API KMesh3DGL : public KMesh3D {
 public:
  /// An empty mesh.
  KMesh3DGL();
  /// Frees the mesh.
  ~KMesh3DGL() override;

  /// Multiplies the current OpenGL matrix by the perspective projection.
  void setPerspective(double fovY, double aspect, double zNear, double zFar) override;
  void begin3D(bool clearDepth, bool ortho) override;
  void end3D() override;
  /// In orthographic mode x, y are screen pixels from the top-left and a
  /// larger z is nearer; in perspective mode the mesh is seen from the origin
  /// looking down -z.
  void drawFlat(float x, float y, float z, float rx, float ry, float rz) override;
  void drawSmooth(float x, float y, float z, float rx, float ry, float rz) override;
  void setBlendMode(bool alphaBlend) override;

  /// Sets the screen the OpenGL meshes draw into (640 x 480 until the OpenGL
  /// window opens and hands its size over): the viewport, the aspect and the
  /// orthographic pixel grid.
  static void setScreenSize(int width, int height);
  /// The width of the meshes' screen in pixels.
  static float getScreenWidth();
  /// The height of the meshes' screen in pixels.
  static float getScreenHeight();
  /// The ortho argument of the last begin3D of any OpenGL mesh.
  static bool isOrthoMode();

 protected:
  KGraphic *newTexturePicture() override;
  const char *binaryTag() const override { return " d3k"; }

 private:
  // Modelview, blending and texture for a draw at this position.
  void prepareDraw(float x, float y, float z, float rx, float ry, float rz);
  float drawAlpha() const;
};
