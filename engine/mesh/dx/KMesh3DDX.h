/// \file
/// KMesh3DDX: the mesh of the DirectX renderer, drawn by the engine's
/// software Direct3D-7-style device. Needs the DirectX window, which hands
/// its device over; made by newMesh3D() after newGameWindow(K_DIRECTX, ...).
/// Transforms are built with the matrix functions of KMatrix.h.
#pragma once

#include <vector>

#include "KEngineExport.h"
#include "KMatrix.h"
#include "KMesh3D.h"

/// A drawing vertex of the software device: position, normal and one
/// texture coordinate pair.
struct KMeshDrawVertex {
  float x;   ///< Position x.
  float y;   ///< Position y.
  float z;   ///< Position z.
  float nx;  ///< Normal x.
  float ny;  ///< Normal y.
  float nz;  ///< Normal z.
  float u;   ///< Texture coordinate u.
  float v;   ///< Texture coordinate v.
};

/// The software device's mesh. Programs get it as a KMesh3D from newMesh3D().
///
/// Each load prepares two vertex lists (every face's corners with the face
/// normal, and with the vertex normals), so a draw is one primitive call;
/// the device transforms, lights, clips and depth-tests them.
class KENGINE_API KMesh3DDX : public KMesh3D {
 public:
  /// An empty mesh.
  KMesh3DDX();
  /// Frees the mesh and its vertex lists.
  ~KMesh3DDX() override;

  void setPerspective(double fovY, double aspect, double zNear, double zFar) override;
  void begin3D(bool clearDepth, bool ortho) override;
  void end3D() override;
  /// The position is applied as on OpenGL: in orthographic mode x, y are
  /// screen pixels from the top-left and a larger z is nearer; in perspective
  /// mode the mesh is seen from the origin looking down -z.
  void drawFlat(float x, float y, float z, float rx, float ry, float rz) override;
  void drawSmooth(float x, float y, float z, float rx, float ry, float rz) override;
  void setBlendMode(bool alphaBlend) override;
  void freeMesh() override;

  /// The flat drawing list: three vertices per face with the face normal,
  /// corners in the order a, c, b.
  const std::vector<KMeshDrawVertex> &getFlatVertexList() const { return m_flatList; }
  /// The smooth drawing list: three vertices per face with the vertex
  /// normals, corners in the order a, c, b.
  const std::vector<KMeshDrawVertex> &getSmoothVertexList() const { return m_smoothList; }
  /// The perspective projection last computed by setPerspective.
  const KMatrix &getProjection() const { return m_projection; }

  /// The module's state (the device the window hands over, the screen size,
  /// the mode of the last begin3D); engine-internal, defined inside the engine.
  struct Shared;

 protected:
  KGraphic *newTexturePicture() override;
  const char *binaryTag() const override { return " D3K"; }
  void meshLoaded() override;

 private:
  void drawList(const std::vector<KMeshDrawVertex> &list, bool flat, float x, float y, float z, float rx, float ry,
                float rz);

  std::vector<KMeshDrawVertex> m_flatList, m_smoothList;
  KMatrix m_projection;
};
