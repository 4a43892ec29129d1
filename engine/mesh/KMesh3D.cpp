#include "KMesh3D.h"

#include <cstdio>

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
  std::vector<MeshVertex>().swap(m_vertices);
  std::vector<MeshFace>().swap(m_faces);
  if (m_ownsTexture) {
    delete m_texture;
    m_texture = nullptr;
    m_ownsTexture = false;
  }
}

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

// The whole of a text mesh file; false after a message box when it cannot be read.
static bool readTextFile(const char *fileName, std::string *text) {
  if (readWholeFile(fileName, text)) return true;
  KSysTools::showMessageBox("File not found", fileName);
  return false;
}

bool KMesh3D::loadASE(const char *fileName, float scale, bool loadTexture) {
  freeMesh();
  m_textureName.clear();
  if (!fileName) fileName = "";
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
}

bool KMesh3D::loadTextMesh(const char *fileName, float scale, bool /*loadTexture: the format names no texture*/) {
  freeMesh();
  m_textureName.clear();
  if (!fileName) fileName = "";
  std::string text;
  if (!readTextFile(fileName, &text)) return false;
  MeshData data;
  if (!parseTextMesh(text, scale, fileName, &data)) return false;
  m_vertices = std::move(data.vertices);
  m_faces = std::move(data.faces);
  meshLoaded();
  return true;
}

bool KMesh3D::loadBinary(const char *fileName, bool loadTexture) {
  freeMesh();
  m_textureName.clear();
  if (!fileName) return false;
  std::string bytes;
  if (!readWholeFile(fileName, &bytes)) return false;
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
}

bool KMesh3D::saveBinary(const char *fileName) {
  if (m_faces.empty() || !fileName) return false;
  std::string bytes;
  if (!encodeBinary(binaryTag(), m_textureName, m_vertices, m_faces, &bytes)) return false;
  // Whole or not at all: a full disk leaves an old file as it was.
  return KSaveFile::save(fileName, bytes.data(), bytes.size());
}
