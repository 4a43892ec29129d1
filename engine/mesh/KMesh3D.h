// KMesh3D: a textured triangle mesh drawn in the middle of a 2D frame, in
// perspective or flat on the screen (orthographic), lit flat or smooth.
// Loads ASE text files, a simple text format and the engine's binary format,
// and saves the binary format. Abstract: the renderer's mesh draws it
// (KMesh3DGL for OpenGL, KMesh3DDX for the software device); get one from
// newMesh3D(). Needs nothing but the picture class of its renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KEngineExport.h"

class KGraphic;

// A vertex: position and vertex normal (six 32-bit floats).
struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
};

// One corner's texture coordinates, followed by four reserved words.
struct MeshFaceCorner {
  float u, v;
  uint32_t reserved[4];
};

// A triangle: 24 words of 32 bits, which is also its layout in binary mesh files.
struct MeshFace {
  int32_t a, b, c;           // vertex indices, 0-based
  float nx, ny, nz;          // face normal, unit length (0 for a degenerate face)
  MeshFaceCorner corner[3];  // corners a, b, c
};

static_assert(sizeof(MeshVertex) == 24, "MeshVertex is six floats");
static_assert(sizeof(MeshFace) == 96, "MeshFace is 24 words");

class KENGINE_API KMesh3D {
 public:
  KMesh3D();
  KMesh3D(const KMesh3D &) = delete;
  KMesh3D &operator=(const KMesh3D &) = delete;

  // The order of these operations is part of the interface.
  virtual ~KMesh3D();
  // Perspective projection from the vertical field of view in degrees.
  virtual void setPerspective(double fovY, double aspect, double zNear, double zFar) = 0;
  // Sets viewport, projection, depth test, light and material for the
  // following draws; ortho selects screen-aligned drawing (x, y in pixels).
  virtual void begin3D(bool clearDepth, bool ortho) = 0;
  // Returns the renderer to its 2D state.
  virtual void end3D() = 0;
  virtual void setScale(float sx, float sy, float sz);
  // 0 flat (face normals), 1 smooth (vertex normals); draw draws nothing for other values.
  virtual void setShadeMode(int mode);
  // drawFlat or drawSmooth after the shade mode; angles in degrees.
  virtual void draw(float x, float y, float z, float rx, float ry, float rz);
  virtual void drawFlat(float x, float y, float z, float rx, float ry, float rz) = 0;
  virtual void drawSmooth(float x, float y, float z, float rx, float ry, float rz) = 0;
  // true: source alpha / one minus source alpha; false: source alpha / destination alpha.
  virtual void setBlendMode(bool alphaBlend) = 0;
  // Uses the caller's picture (not owned) after deleting a texture the mesh made itself.
  virtual void setTexture(KGraphic *picture);
  // Blending on or off; opacity multiplies the drawn alpha while blending is on.
  virtual void setBlending(bool enabled, float opacity);
  virtual bool loadASE(const char *fileName, float scale, bool loadTexture);
  virtual bool loadTextMesh(const char *fileName, float scale, bool loadTexture);
  virtual bool loadBinary(const char *fileName, bool loadTexture);
  // False for a mesh without faces and when the file was not written whole;
  // then an old file of that name is left as it was (see KSaveFile).
  virtual bool saveBinary(const char *fileName);
  // Releases the arrays and a texture the mesh made itself.
  virtual void freeMesh();

  uint32_t getVertexCount() const { return static_cast<uint32_t>(m_vertices.size()); }
  uint32_t getFaceCount() const { return static_cast<uint32_t>(m_faces.size()); }
  const MeshVertex *getVertices() const { return m_vertices.empty() ? nullptr : m_vertices.data(); }
  const MeshFace *getFaces() const { return m_faces.empty() ? nullptr : m_faces.data(); }
  // The bitmap name from the last ASE or binary file ("" for none).
  const char *getTextureName() const { return m_textureName.c_str(); }
  KGraphic *getTexture() const { return m_texture; }
  // True when the mesh made its texture and deletes it.
  bool isTextureOwned() const { return m_ownsTexture; }
  bool isBlendingEnabled() const { return m_blendEnabled; }
  float getOpacity() const { return m_opacity; }
  float getScaleX() const { return m_scaleX; }
  float getScaleY() const { return m_scaleY; }
  float getScaleZ() const { return m_scaleZ; }
  int getShadeMode() const { return m_shadeMode; }
  // The renderer's blend factors set by setBlendMode.
  uint32_t getBlendSource() const { return m_blendSource; }
  uint32_t getBlendDestination() const { return m_blendDestination; }

 protected:
  // An empty picture of this renderer, for the texture the loaders make.
  virtual KGraphic *newTexturePicture() = 0;
  // The four bytes saveBinary writes first.
  virtual const char *binaryTag() const = 0;
  // Runs after every successful load.
  virtual void meshLoaded() {}

  KGraphic *m_texture = nullptr;
  bool m_ownsTexture = false;
  std::string m_textureName;
  bool m_blendEnabled = false;
  float m_opacity = 1.0f;
  float m_scaleX = 1.0f, m_scaleY = 1.0f, m_scaleZ = 1.0f;
  int m_shadeMode = 0;
  uint32_t m_blendSource = 0, m_blendDestination = 0;
  std::vector<MeshVertex> m_vertices;
  std::vector<MeshFace> m_faces;

 private:
  // Makes, attaches and loads the texture named by the mesh file and m_textureName.
  void loadOwnTexture(const char *meshFileName);
};
