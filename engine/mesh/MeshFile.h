// File helpers shared by the mesh loaders: whole-file reads with the C
// runtime, the texture path beside the mesh file, and the message shown for
// a damaged file.
#pragma once

#include <string>

#include "KMesh3D.h"
#include "core/FileRead.h"

namespace kengine::mesh {

// The name as this system opens it: folders named with '\' as written on Windows use '/'.
std::string nativePath(const char *fileName);

// Reads the whole file with the C library (content empty on failure): why
// it could not, or None.
kengine::core::ReadFailure readWholeFile(const char *fileName, std::string *content);

// The texture's path: the bitmap name's last component (after its last '\',
// '/' or ':') in the mesh file's folder, or in the current folder when the
// mesh file name has no folder. Paths use '/'.
std::string texturePath(const std::string &meshFileName, const std::string &bitmapName);

// Tells the user that a mesh file is damaged: caption "Damaged mesh file",
// text "<file name>: <what>"; the same goes to the engine's log.
void reportDamaged(const char *fileName, const std::string &what);

// Whether the face's three indices name vertices of the array; reports the
// file as damaged when one does not.
bool faceIndicesValid(const MeshFace &face, int faceNumber, int vertexCount, const char *fileName);

}  // namespace kengine::mesh
