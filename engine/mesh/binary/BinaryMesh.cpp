/*
 * Converts between the byte image of a mesh file and the vertex and face arrays. Reading and
 * writing walk the fields in the same order, so a change to one side needs the same change on the
 * other. parseBinary compares the counts with the byte length before it allocates, then advances
 * one pointer through the data with no further length checks. Both functions build their result
 * locally and move it to the caller last, so a failure leaves the output as it was.
 */
#include "mesh/binary/BinaryMesh.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "KSysTools.h"
#include "mesh/MeshFile.h"

namespace kengine::mesh {

namespace {

// Little-endian words, whatever the host's byte order.
uint32_t getWord(const unsigned char *p) {
  // Each byte is widened before its shift; as a promoted int, a high byte shifted by 24 could
  // reach the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float getFloat(const unsigned char *p) {
  uint32_t w = getWord(p);
  float f;
  // Copies the bit pattern; reading the word through a float pointer would break the aliasing
  // rules.
  memcpy(&f, &w, 4);
  return f;
}
void putWord(std::string *out, uint32_t w) {
  const char b[4] = {static_cast<char>(w & 255), static_cast<char>(w >> 8 & 255), static_cast<char>(w >> 16 & 255),
                     static_cast<char>(w >> 24 & 255)};
  out->append(b, 4);
}
void putFloat(std::string *out, float f) {
  uint32_t w;
  memcpy(&w, &f, 4);
  putWord(out, w);
}

// A vertex is six floats. A face is three indices and a normal (24 bytes), then three corners of
// 24 bytes: u, v and four reserved words.
const size_t kVertexSize = 24, kFaceSize = 96;

}  // namespace

bool parseBinary(const std::string &bytes, const char *fileName, MeshData *out) {
  // A file shorter than the header reads as if the rest of the header were 0.
  unsigned char header[kBinaryHeaderSize] = {};
  memcpy(header, bytes.data(), std::min(bytes.size(), kBinaryHeaderSize));
  uint32_t vertexCount = getWord(header + 264), faceCount = getWord(header + 268);
  // A file of 268 bytes or fewer also ends here, since its face count reads as 0.
  if (vertexCount == 0 || faceCount == 0) {
    KSysTools::showMessageBox("Error", "Error _faceCount <= 0 || _pointCount <= 0");
    return false;
  }
  // At most 259 characters of the name field, even when it holds no NUL.
  const char *name = reinterpret_cast<const char *>(header + 4);
  size_t nameLength = strnlen(name, kBinaryNameField - 1);

  // Computed in 64 bits, where even the largest counts cannot wrap. Three vertices and one face
  // need 272 + 72 + 96 = 440 bytes; extra bytes at the end are accepted.
  uint64_t needed = kBinaryHeaderSize + uint64_t{vertexCount} * kVertexSize + uint64_t{faceCount} * kFaceSize;
  if (needed > bytes.size()) {
    reportDamaged(fileName, "the file holds " + std::to_string(bytes.size()) + " bytes, its counts (" +
                                std::to_string(vertexCount) + " vertices, " + std::to_string(faceCount) +
                                " faces) need " + std::to_string(needed));
    return false;
  }

  MeshData d;
  d.textureName.assign(name, nameLength);
  try {
    d.vertices.resize(vertexCount);
  } catch (const std::bad_alloc &) {
    KSysTools::showMessageBox("Error", "Error meshPtr==NULL");
    return false;
  }
  try {
    d.faces.resize(faceCount);
  } catch (const std::bad_alloc &) {
    KSysTools::showMessageBox("Error", "Error meshFacesPtr==NULL");
    return false;
  }
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data()) + kBinaryHeaderSize;
  for (MeshVertex &v : d.vertices) {
    float *fields[6] = {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz};
    for (float *f : fields) {
      *f = getFloat(p);
      p += 4;
    }
  }
  for (uint32_t i = 0; i < faceCount; ++i) {
    MeshFace &f = d.faces[i];
    f.a = static_cast<int32_t>(getWord(p));
    f.b = static_cast<int32_t>(getWord(p + 4));
    f.c = static_cast<int32_t>(getWord(p + 8));
    f.nx = getFloat(p + 12);
    f.ny = getFloat(p + 16);
    f.nz = getFloat(p + 20);
    p += 24;
    for (MeshFaceCorner &corner : f.corner) {
      corner.u = getFloat(p);
      corner.v = getFloat(p + 4);
      for (int k = 0; k < 4; ++k) corner.reserved[k] = getWord(p + 8 + 4 * k);
      p += 24;
    }
    // A stored word of 0xFFFFFFFF reads as -1 and is refused. The negative test must come first,
    // as the cast would turn -1 into a huge index. KMesh3DDX::meshLoaded uses these indices
    // unchecked.
    for (int32_t index : {f.a, f.b, f.c})
      if (index < 0 || static_cast<uint32_t>(index) >= vertexCount) {
        reportDamaged(fileName, "face " + std::to_string(i) + " names vertex " + std::to_string(index) + " of " +
                                    std::to_string(vertexCount));
        return false;
      }
  }
  *out = std::move(d);
  return true;
}

bool encodeBinary(const char *tag, const std::string &textureName, const std::vector<MeshVertex> &vertices,
                  const std::vector<MeshFace> &faces, std::string *bytes) {
  // One byte of the field stays free for the terminating NUL.
  if (textureName.size() > kBinaryNameField - 1) return false;
  std::string out(kBinaryHeaderSize, '\0');
  // Takes exactly four bytes, so the tag must have at least that many.
  memcpy(&out[0], tag, 4);
  memcpy(&out[4], textureName.data(), textureName.size());
  // Cuts the zero-filled header back to the tag and name, so the counts are appended at offset
  // 264.
  out.resize(264);
  putWord(&out, static_cast<uint32_t>(vertices.size()));
  putWord(&out, static_cast<uint32_t>(faces.size()));
  out.reserve(kBinaryHeaderSize + vertices.size() * kVertexSize + faces.size() * kFaceSize);
  for (const MeshVertex &v : vertices)
    for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) putFloat(&out, f);
  for (const MeshFace &f : faces) {
    putWord(&out, static_cast<uint32_t>(f.a));
    putWord(&out, static_cast<uint32_t>(f.b));
    putWord(&out, static_cast<uint32_t>(f.c));
    for (float n : {f.nx, f.ny, f.nz}) putFloat(&out, n);
    for (const MeshFaceCorner &corner : f.corner) {
      putFloat(&out, corner.u);
      putFloat(&out, corner.v);
      for (uint32_t r : corner.reserved) putWord(&out, r);
    }
  }
  *bytes = std::move(out);
  return true;
}

}  // namespace kengine::mesh
