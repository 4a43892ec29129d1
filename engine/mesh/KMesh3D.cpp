#include "KMesh3D.h"

#include <cstdio>
#include <new>
#include <string>

#include "KGraphic.h"
#include "KSaveFile.h"
#include "KSysTools.h"
#include "mesh/MeshData.h"
#include "mesh/MeshFile.h"
#include "mesh/ase/AseLoader.h"
#include "mesh/binary/BinaryMesh.h"
#include "mesh/text/TextMeshLoader.h"

using namespace kengine::mesh;

KMesh3D::KMesh3D() {}

// The derived part is already gone here, so only this class's freeMesh can run; an override has to
// release its own resources in its own destructor.
KMesh3D::~KMesh3D() { KMesh3D::freeMesh(); }

void KMesh3D::setScale(float sx, float sy, float sz) {
  m_scaleX = sx;
  m_scaleY = sy;
  m_scaleZ = sz;
}

void KMesh3D::setShadeMode(int mode) { m_shadeMode = mode; }

void KMesh3D::draw(float x, float y, float z, float rx, float ry, float rz) {
  if (m_shadeMode == 0)
    drawFlat(x, y, z, rx, ry, rz);
  else if (m_shadeMode == 1)
    drawSmooth(x, y, z, rx, ry, rz);
}

// Null detaches the current texture, deleting it first if the mesh owns it.
void KMesh3D::setTexture(KGraphic *picture) {
  // Handing the mesh its own texture back changes nothing: deleting it
  // first would leave the mesh drawing a deleted picture.
  if (picture && picture == m_texture) return;
  if (m_ownsTexture) delete m_texture;
  m_texture = picture;
  m_ownsTexture = false;
}

void KMesh3D::setBlending(bool enabled, float opacity) {
  m_blendEnabled = enabled;
  m_opacity = opacity;
}

void KMesh3D::freeMesh() {
  // Swapping with an empty temporary gives the memory back, which clear() would not do.
  std::vector<MeshVertex>().swap(m_vertices);
  std::vector<MeshFace>().swap(m_faces);
  // A picture given by the caller stays attached, so it is still in use after the next load.
  if (m_ownsTexture) {
    delete m_texture;
    m_texture = nullptr;
    m_ownsTexture = false;
  }
}

// Relies on m_textureName being set already. The picture is attached before its image is read, so
// if that fails the mesh still owns the empty picture and the loader still returns true.
void KMesh3D::loadOwnTexture(const char *meshFileName) {
  KGraphic *picture = newTexturePicture();
  if (!picture) return;
  // A picture the caller gave with setTexture stays the caller's.
  if (m_ownsTexture) delete m_texture;
  m_texture = picture;
  m_ownsTexture = true;
  std::string path = texturePath(meshFileName, m_textureName);
  if (!picture->loadImage(path.c_str(), true, true)) KSysTools::showMessageBox("Could not load texture", "");
}

namespace {

// The whole of a text mesh file; false when it cannot be read, after the
// message box "File not found" (whatever kept it from being read: the log
// line names the reason).
bool readTextFile(const char *fileName, std::string *text) {
  kengine::core::ReadFailure failure = readWholeFile(fileName, text);
  if (failure == kengine::core::ReadFailure::None) return true;
  KSysTools::showMessageBox("File not found", fileName);
  kengine::core::logRefusedLoad("mesh", fileName, kengine::core::readFailureText(failure));
  return false;
}

// Runs a load. One that fails, also for want of memory at any step, leaves
// the mesh empty; none ends the program.
template <class Load>
bool runLoad(KMesh3D *mesh, const char *fileName, Load load) {
  unsigned long logged = kengine::core::refusedLoadCount();
  bool loaded = false;
  try {
    loaded = load();
  } catch (const std::bad_alloc &) {
    kengine::core::logRefusedLoad("mesh", fileName, "no memory");
  }
  if (loaded) return true;
  if (kengine::core::refusedLoadCount() == logged)
    kengine::core::logRefusedLoad("mesh", fileName, "damaged or cut short");
  mesh->freeMesh();
  return false;
}

}  // namespace

bool KMesh3D::loadASE(const char *fileName, float scale, bool loadTexture) {
  freeMesh();
  m_textureName.clear();
  if (!fileName) fileName = "";
  bool ok = runLoad(this, fileName, [&] {
    std::string text;
    if (!readTextFile(fileName, &text)) return false;
    MeshData data;
    if (!parseAse(ScanText{text.data(), text.size()}, scale, fileName, &data)) return false;
    text = std::string();
    m_vertices = std::move(data.vertices);
    m_faces = std::move(data.faces);
    m_textureName = std::move(data.textureName);
    if (loadTexture && !m_textureName.empty()) loadOwnTexture(fileName);
    meshLoaded();
    return true;
  });
  // A load that fails leaves no texture name either.
  if (!ok) m_textureName.clear();
  return ok;
}

bool KMesh3D::loadTextMesh(const char *fileName, float scale, bool /*loadTexture: the format names no texture*/) {
  freeMesh();
  m_textureName.clear();
  if (!fileName) fileName = "";
  bool ok = runLoad(this, fileName, [&] {
    std::string text;
    if (!readTextFile(fileName, &text)) return false;
    MeshData data;
    if (!parseTextMesh(text, scale, fileName, &data)) return false;
    m_vertices = std::move(data.vertices);
    m_faces = std::move(data.faces);
    meshLoaded();
    return true;
  });
  // A load that fails leaves no texture name either.
  if (!ok) m_textureName.clear();
  return ok;
}

bool KMesh3D::loadBinary(const char *fileName, bool loadTexture) {
  freeMesh();
  m_textureName.clear();
  if (!fileName) return false;
  bool ok = runLoad(this, fileName, [&] {
    std::string bytes;
    kengine::core::ReadFailure failure = readWholeFile(fileName, &bytes);
    if (failure != kengine::core::ReadFailure::None) {
      kengine::core::logRefusedLoad("mesh", fileName, kengine::core::readFailureText(failure));
      return false;
    }
    MeshData data;
    if (!parseBinary(bytes, fileName, &data)) return false;
    bytes = std::string();
    m_vertices = std::move(data.vertices);
    m_faces = std::move(data.faces);
    m_textureName = std::move(data.textureName);
    meshLoaded();
    // The binary format always asks for its texture, even under an empty name.
    if (loadTexture) loadOwnTexture(fileName);
    return true;
  });
  // A load that fails leaves no texture name either.
  if (!ok) m_textureName.clear();
  return ok;
}

bool KMesh3D::saveBinary(const char *fileName) {
  if (m_faces.empty() || !fileName) return false;
  try {
    std::string bytes;
    if (!encodeBinary(binaryTag(), m_textureName, m_vertices, m_faces, &bytes)) return false;
    // Whole or not at all: a full disk leaves an old file as it was.
    return KSaveFile::save(fileName, bytes.data(), bytes.size());
  } catch (const std::bad_alloc &) {
    return false;
  }
}
