// The simple text mesh format: a header holding the marker `object" 0 0` and
// the vertex count, one line per vertex ("%d %f %f %f %f %f %d", x y z second
// to fourth), a count of lines to skip and those lines, the face count and
// one line per face (eight integers, the vertex indices second to fourth).
// Lines end with CR LF, LF or CR. The format names no texture.
#pragma once

#include <string>

#include "mesh/MeshData.h"

namespace kengine::mesh {

// Loads the file's bytes into *out: positions multiplied by scale and
// centred, face and vertex normals, texture coordinates 0. False after a
// message box when the file holds no mesh or is damaged.
bool parseTextMesh(const std::string &content, float scale, const char *fileName, MeshData *out);

// Reads up to count values from one line [begin, end), as scanf would with
// kinds 'd' (int) and 'f' (float) separated by white space; the number of
// values read before the first that is not there.
int scanLine(const char *begin, const char *end, const char *kinds, double *values);

}  // namespace kengine::mesh
