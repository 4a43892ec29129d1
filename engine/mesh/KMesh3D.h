/// \file
/// KMesh3D: a textured triangle mesh drawn in the middle of a 2D frame, in
/// perspective or flat on the screen (orthographic), lit flat or smooth.
/// Loads ASE text files, a simple text format and the engine's binary
/// format, and saves the binary format. Abstract: the renderer's mesh draws
/// it (KMesh3DGL for OpenGL, KMesh3DDX for the software device); get one
/// from newMesh3D(). Needs nothing but the picture class of its renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KEngineExport.h"

class KGraphic;

/// A vertex: position and vertex normal (six 32-bit floats).
struct MeshVertex {
  float x;   ///< Position x, in the file's units times the load's scale.
  float y;   ///< Position y.
  float z;   ///< Position z.
  float nx;  ///< Vertex normal x: the mean of the first two faces' normals that use the vertex.
  float ny;  ///< Vertex normal y.
  float nz;  ///< Vertex normal z.
};

/// One corner's texture coordinates, followed by four reserved words.
struct MeshFaceCorner {
  float u;               ///< Texture coordinate u (0..1 across the texture; outside repeats).
  float v;               ///< Texture coordinate v.
  uint32_t reserved[4];  ///< Reserved; 0 from the text loaders, kept as read by the binary one.
};

/// A triangle: 24 words of 32 bits, which is also its layout in binary mesh files.
struct MeshFace {
  int32_t a;                 ///< First vertex index, 0-based.
  int32_t b;                 ///< Second vertex index.
  int32_t c;                 ///< Third vertex index.
  float nx;                  ///< Face normal x, unit length (0 for a degenerate face).
  float ny;                  ///< Face normal y.
  float nz;                  ///< Face normal z.
  MeshFaceCorner corner[3];  ///< Corners a, b, c.
};

static_assert(sizeof(MeshVertex) == 24, "MeshVertex is six floats");
static_assert(sizeof(MeshFace) == 96, "MeshFace is 24 words");

/// A triangle mesh, loaded from a file and drawn lit, textured and turned
/// in the middle of a 2D frame.
///
/// Draw meshes between begin3D and end3D, after the frame's 2D background
/// and before what goes over them; end3D gives the frame back to pictures.
/// Positions: in orthographic mode (begin3D with ortho true) x and y are
/// the frame's pixels from the top-left and a larger z is nearer; in
/// perspective mode the mesh is seen from the origin looking down -z, so
/// give it a negative z. Angles are in degrees. Both renderers place a mesh
/// and order its faces by depth the same way; make the window with a depth
/// buffer (newGameWindow(kind, true)) for depth testing. A load that fails
/// (also for a read error or want of memory) leaves the mesh empty and
/// writes why to the engine's log (see KLogger).
/// \code
/// KMesh3D *ship = newMesh3D();
/// if (!ship || !ship->loadASE("ship.ase", 1.0f, true)) return false;  // with the texture it names
/// ship->setShadeMode(1);                     // smooth
/// ...
/// window->setView(0, 0, 0, 1, true);         // the 2D background first
/// ship->begin3D(true, true);                 // clear depth, orthographic
/// ship->draw(400, 300, 0, 20, angle, 0);     // at the frame's centre, turning
/// ship->end3D();
/// window->presentFrame(true, true);
/// delete ship;                               // before the window
/// \endcode
///
/// Failed loads return false after a message box that says why (through
/// KSysTools::showMessageBox: on standard error without a display), and
/// leave the mesh empty; an empty mesh draws nothing.
class KENGINE_API KMesh3D {
 public:
  /// An empty mesh: no faces, no texture, scale 1, flat shading, no blending.
  KMesh3D();
  /// A mesh owns its arrays and its own texture: it is never copied.
  KMesh3D(const KMesh3D &) = delete;
  /// Not assignable, for the same reason.
  KMesh3D &operator=(const KMesh3D &) = delete;

  // The order of these operations is part of the interface.

  /// Frees the arrays and a texture the mesh made itself.
  virtual ~KMesh3D();
  /// The perspective projection from the vertical field of view in degrees,
  /// the aspect ratio width / height and the near and far planes (above 0).
  /// begin3D sets 45 degrees, the frame's aspect, 0.1 and 500 itself. On
  /// K_DIRECTX a call after begin3D changes the projection of the following
  /// draws; on K_OPENGL it multiplies the current OpenGL matrix, which is
  /// how begin3D uses it, and has no effect on the draws after begin3D.
  virtual void setPerspective(double fovY, double aspect, double zNear, double zFar) = 0;
  /// Sets viewport, projection, depth test, light and material for the
  /// following draws.
  /// \param clearDepth true clears the depth buffer first.
  /// \param ortho true: screen-aligned drawing (x, y in the frame's pixels);
  ///   false: perspective.
  virtual void begin3D(bool clearDepth, bool ortho) = 0;
  /// Returns the renderer to its 2D state (lighting and depth test off). On
  /// K_OPENGL the window's setView sets the 2D view again; call it before
  /// drawing pictures.
  virtual void end3D() = 0;
  /// The scale along each axis, applied before the turn; 1, 1, 1 by default.
  virtual void setScale(float sx, float sy, float sz);
  /// 0 flat (face normals), 1 smooth (vertex normals), for draw; draw draws
  /// nothing for other values.
  virtual void setShadeMode(int mode);
  /// drawFlat or drawSmooth after the shade mode.
  virtual void draw(float x, float y, float z, float rx, float ry, float rz);
  /// Draws every face with its face normal: turned by rz about z, then ry
  /// about y, then rx about x (degrees; 0 skips), scaled, then moved to
  /// (x, y, z) as the class comment says.
  virtual void drawFlat(float x, float y, float z, float rx, float ry, float rz) = 0;
  /// Draws every face with its corners' vertex normals, placed as drawFlat.
  virtual void drawSmooth(float x, float y, float z, float rx, float ry, float rz) = 0;
  /// The blending used while blending is on: true (the default) source alpha
  /// / one minus source alpha; false source alpha / destination alpha.
  virtual void setBlendMode(bool alphaBlend) = 0;
  /// Uses the caller's picture as the texture (not owned: it must outlive
  /// the draws), after deleting a texture the mesh made itself; null draws
  /// untextured.
  virtual void setTexture(KGraphic *picture);
  /// Blending on or off; opacity (0 to 1) multiplies the drawn alpha while
  /// blending is on.
  virtual void setBlending(bool enabled, float opacity);
  /// Loads an ASE text export (the ASCII scene export of 3D modelling tools):
  /// the first mesh's vertices, faces and texture coordinates, and the name
  /// of its texture bitmap. Vertices are centred on the middle of their
  /// bounding box (which always holds the origin).
  /// \param fileName the file, through the file layer (archives first).
  /// \param scale multiplies every position.
  /// \param loadTexture true also loads the named bitmap, looked up beside
  ///   the mesh file under its name's last part; the mesh owns it. A bitmap
  ///   that does not load leaves the mesh untextured (with a message box).
  /// \return true when vertices and faces were loaded; false when the file
  ///   cannot be read or lacks a section, a number or an index is missing or
  ///   out of range.
  virtual bool loadASE(const char *fileName, float scale, bool loadTexture);
  /// Loads the simple text format (vertex lines, then face lines; no
  /// texture). Vertices are centred as by loadASE.
  /// \param fileName the file, through the file layer.
  /// \param scale multiplies every position.
  /// \param loadTexture ignored: the format names no texture.
  /// \return true when vertices and faces were loaded.
  virtual bool loadTextMesh(const char *fileName, float scale, bool loadTexture);
  /// Loads the engine's binary format as saveBinary wrote it (by either
  /// renderer), normals and texture coordinates included.
  /// \param fileName the file, through the file layer.
  /// \param loadTexture true also loads the texture named in the file,
  ///   beside the mesh file; the mesh owns it.
  /// \return true when the file was whole and its counts above 0.
  virtual bool loadBinary(const char *fileName, bool loadTexture);
  /// Writes the mesh in the engine's binary format (a 272-byte header with
  /// the texture name and the counts, then the vertex and face arrays),
  /// whole or not at all: an existing file stays as it was on failure.
  /// \return false for a mesh without faces and when the file was not
  ///   written whole.
  virtual bool saveBinary(const char *fileName);
  /// Releases the arrays and a texture the mesh made itself; a picture
  /// given to setTexture stays in use.
  virtual void freeMesh();

  /// The number of vertices.
  uint32_t getVertexCount() const { return static_cast<uint32_t>(m_vertices.size()); }
  /// The number of faces.
  uint32_t getFaceCount() const { return static_cast<uint32_t>(m_faces.size()); }
  /// The vertex array (getVertexCount() entries), owned by the mesh; null when empty.
  const MeshVertex *getVertices() const { return m_vertices.empty() ? nullptr : m_vertices.data(); }
  /// The face array (getFaceCount() entries), owned by the mesh; null when empty.
  const MeshFace *getFaces() const { return m_faces.empty() ? nullptr : m_faces.data(); }
  /// The bitmap name from the last ASE or binary file ("" for none), as written there.
  const char *getTextureName() const { return m_textureName.c_str(); }
  /// The texture picture, or null; owned by the mesh when isTextureOwned().
  KGraphic *getTexture() const { return m_texture; }
  /// True when the mesh made its texture and deletes it.
  bool isTextureOwned() const { return m_ownsTexture; }
  /// Whether blending is on.
  bool isBlendingEnabled() const { return m_blendEnabled; }
  /// The opacity given to setBlending.
  float getOpacity() const { return m_opacity; }
  /// The scale along x.
  float getScaleX() const { return m_scaleX; }
  /// The scale along y.
  float getScaleY() const { return m_scaleY; }
  /// The scale along z.
  float getScaleZ() const { return m_scaleZ; }
  /// The shade mode given to setShadeMode.
  int getShadeMode() const { return m_shadeMode; }
  /// The renderer's source blend factor set by setBlendMode (an OpenGL or
  /// Direct3D constant).
  uint32_t getBlendSource() const { return m_blendSource; }
  /// The renderer's destination blend factor set by setBlendMode.
  uint32_t getBlendDestination() const { return m_blendDestination; }

 protected:
  /// An empty picture of this renderer, for the texture the loaders make.
  virtual KGraphic *newTexturePicture() = 0;
  /// The four bytes saveBinary writes first (" d3k" OpenGL, " D3K" DirectX).
  virtual const char *binaryTag() const = 0;
  /// Runs after every successful load.
  virtual void meshLoaded() {}

  KGraphic *m_texture = nullptr;       ///< The texture, or null.
  bool m_ownsTexture = false;          ///< The mesh made m_texture and deletes it.
  std::string m_textureName;           ///< The bitmap name of the last ASE or binary file.
  bool m_blendEnabled = false;         ///< Blending on while drawing.
  float m_opacity = 1.0f;              ///< Multiplies the alpha while blending.
  float m_scaleX = 1.0f;               ///< Scale along x.
  float m_scaleY = 1.0f;               ///< Scale along y.
  float m_scaleZ = 1.0f;               ///< Scale along z.
  int m_shadeMode = 0;                 ///< 0 flat, 1 smooth.
  uint32_t m_blendSource = 0;          ///< The renderer's source blend factor.
  uint32_t m_blendDestination = 0;     ///< The renderer's destination blend factor.
  std::vector<MeshVertex> m_vertices;  ///< The vertices.
  std::vector<MeshFace> m_faces;       ///< The faces.

 private:
  // Makes, attaches and loads the texture named by the mesh file and m_textureName.
  void loadOwnTexture(const char *meshFileName);
};
