#include "mesh/ase/AseLoader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "KSysTools.h"
#include "mesh/MeshFile.h"
#include "mesh/MeshGeometry.h"

namespace kengine::mesh {

namespace {

// One list entry: the element keyword, then its index written in decimal;
// the position after the index, or kNotFound.
size_t findEntry(const ScanText &text, const char *keyword, int index, size_t cursor) {
  cursor = find(text, keyword, cursor);
  if (cursor == kNotFound) return kNotFound;
  std::string digits = std::to_string(index);
  cursor = find(text, digits.c_str(), cursor);
  if (cursor == kNotFound) return kNotFound;
  return cursor + digits.size();
}

// Reads the texture coordinates into the faces; false when the lists are damaged.
bool readTextureCoordinates(const ScanText &text, const char *fileName, MeshData *d) {
  int tvCount = readCount(text, "*MESH_NUMTVERTEX", 0);
  if (tvCount < 1) return true;
  size_t cursor = find(text, "*MESH_TVERTLIST", 0);
  if (cursor == kNotFound) {
    reportDamaged(fileName, "no texture vertex list (*MESH_TVERTLIST)");
    return false;
  }
  struct UV {
    float u, v;
  };
  std::vector<UV> table;
  // Each entry takes at least the bytes of its keyword: no larger table can be filled.
  table.reserve(std::min(static_cast<size_t>(tvCount), text.length / strlen("*MESH_TVERT")));
  for (int t = 0; t < tvCount; ++t) {
    cursor = findEntry(text, "*MESH_TVERT", t, cursor);
    UV uv;
    if (cursor == kNotFound || !readNumber(text, cursor, &uv.u, &cursor) || !readNumber(text, cursor, &uv.v, &cursor)) {
      reportDamaged(fileName, "texture vertex " + std::to_string(t) + " is missing or incomplete");
      return false;
    }
    table.push_back(uv);
  }

  size_t faceCount = d->faces.size();
  int tfCount = readCount(text, "*MESH_NUMTVFACES ", cursor);
  if (tfCount > 0 && static_cast<size_t>(tfCount) > faceCount)
    KSysTools::showMessageBox("Texture mapping count doesn't match polygon count", "");
  if (tfCount < 1) return true;
  cursor = find(text, "*MESH_TFACELIST", cursor);
  if (cursor == kNotFound) {
    reportDamaged(fileName, "no texture face list (*MESH_TFACELIST)");
    return false;
  }
  for (MeshFace &f : d->faces)
    for (MeshFaceCorner &corner : f.corner) corner.u = corner.v = 0.0f;
  // Texture faces beyond the face count would be ignored: they are not read.
  size_t used = std::min(static_cast<size_t>(tfCount), faceCount);
  for (size_t t = 0; t < used; ++t) {
    cursor = findEntry(text, "*MESH_TFACE", static_cast<int>(t), cursor);
    int i[3];
    if (cursor == kNotFound || !readIndex(text, cursor, &i[0], &cursor) || !readIndex(text, cursor, &i[1], &cursor) ||
        !readIndex(text, cursor, &i[2], &cursor)) {
      reportDamaged(fileName, "texture face " + std::to_string(t) + " is missing or incomplete");
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (i[k] < 0 || i[k] >= tvCount) {
        reportDamaged(fileName, "texture face " + std::to_string(t) + " names texture vertex " + std::to_string(i[k]) +
                                    " of " + std::to_string(tvCount));
        return false;
      }
      d->faces[t].corner[k].u = table[static_cast<size_t>(i[k])].u;
      d->faces[t].corner[k].v = 1.0f - table[static_cast<size_t>(i[k])].v;
    }
  }
  return true;
}

}  // namespace

bool parseAse(const ScanText &text, float scale, const char *fileName, MeshData *out) {
  int vertexCount = readCount(text, "*MESH_NUMVERTEX", 0);
  if (vertexCount <= 0) {
    KSysTools::showMessageBox("No Vertices", "");
    return false;
  }
  int faceCount = readCount(text, "*MESH_NUMFACES ", 0);
  if (faceCount <= 0) {
    KSysTools::showMessageBox("No faces in this asc", "");
    return false;
  }

  MeshData d;
  size_t cursor = find(text, "*MESH_VERTEX_LIST", 0);
  if (cursor == kNotFound) {
    reportDamaged(fileName, "no vertex list (*MESH_VERTEX_LIST)");
    return false;
  }
  // Each entry takes at least the bytes of its keyword: counts beyond that
  // cannot be met, and are never allocated.
  d.vertices.reserve(std::min(static_cast<size_t>(vertexCount), text.length / strlen("*MESH_VERTEX ")));
  for (int v = 0; v < vertexCount; ++v) {
    cursor = findEntry(text, "*MESH_VERTEX ", v, cursor);
    float x, y, z;
    if (cursor == kNotFound || !readNumber(text, cursor, &x, &cursor) || !readNumber(text, cursor, &y, &cursor) ||
        !readNumber(text, cursor, &z, &cursor)) {
      reportDamaged(fileName,
                    "vertex " + std::to_string(v) + " of " + std::to_string(vertexCount) + " is missing or incomplete");
      return false;
    }
    d.vertices.push_back(MeshVertex{x * scale, y * scale, z * scale, 0.0f, 0.0f, 0.0f});
  }
  centreVertices(d.vertices);

  cursor = find(text, "*MESH_FACE_LIST", cursor);
  if (cursor == kNotFound) {
    KSysTools::showMessageBox("no faces node found! (*MESH_FACE_LIST)", "");
    return false;
  }
  d.faces.reserve(std::min(static_cast<size_t>(faceCount), text.length / strlen("*MESH_FACE")));
  for (int f = 0; f < faceCount; ++f) {
    // Without its trailing space the keyword also matches the list keyword
    // (face 0 is found after it) and the face-normal entries that follow the list.
    cursor = findEntry(text, "*MESH_FACE", f, cursor);
    MeshFace face = {};
    if (cursor == kNotFound || !readIndex(text, cursor, &face.a, &cursor) ||
        !readIndex(text, cursor, &face.b, &cursor) || !readIndex(text, cursor, &face.c, &cursor)) {
      reportDamaged(fileName,
                    "face " + std::to_string(f) + " of " + std::to_string(faceCount) + " is missing or incomplete");
      return false;
    }
    if (!faceIndicesValid(face, f, vertexCount, fileName)) return false;
    computeFaceNormal(d.vertices, face);
    d.faces.push_back(face);
  }
  computeVertexNormals(d.vertices, d.faces);

  size_t bitmap = find(text, "*BITMAP", 0);
  if (bitmap != kNotFound) {
    size_t open = find(text, "\"", bitmap);
    size_t close = open == kNotFound ? kNotFound : find(text, "\"", open + 1);
    if (close == kNotFound) {
      reportDamaged(fileName, "the *BITMAP name is not in quotes");
      return false;
    }
    d.textureName.assign(text.data + open + 1, close - open - 1);
    // Texture coordinates are read only for a file that names a bitmap, even an empty one.
    if (!readTextureCoordinates(text, fileName, &d)) return false;
  }
  *out = std::move(d);
  return true;
}

}  // namespace kengine::mesh
