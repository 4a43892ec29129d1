// The engine's binary mesh format: a raw image of the vertex and face
// arrays behind a 272-byte header, all values little-endian:
//   0    4 bytes   tag (" d3k" from the OpenGL mesh, " D3K" from the DirectX mesh; not examined)
//   4    260 bytes texture name, NUL-terminated (at most 259 characters)
//   264  uint32    vertex count
//   268  uint32    face count
//   272  24 bytes per MeshVertex, then 96 bytes per MeshFace (reserved words included)
// Nothing is computed on loading: normals and texture coordinates are the file's.
#pragma once

#include <string>

#include "mesh/MeshData.h"

namespace kengine::mesh {

constexpr size_t kBinaryHeaderSize = 272;
constexpr size_t kBinaryNameField = 260;

// Reads a whole file's bytes into *out; false after a message box when a
// count is 0, the file is shorter than its counts announce or a face names
// a vertex outside the vertex array.
bool parseBinary(const std::string &bytes, const char *fileName, MeshData *out);

// The file's bytes for these arrays; false when the name does not fit its
// field (more than 259 characters).
bool encodeBinary(const char *tag, const std::string &textureName, const std::vector<MeshVertex> &vertices,
                  const std::vector<MeshFace> &faces, std::string *bytes);

}  // namespace kengine::mesh
