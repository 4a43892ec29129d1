// The ASE loader: ASE text files (the ASCII scene export of modelling tools)
// read by keyword search, not by parsing their nested blocks. Reads the
// vertex and face lists of the first mesh, the texture vertices and texture
// faces, and the first *BITMAP name.
#pragma once

#include "mesh/MeshData.h"
#include "mesh/MeshScanner.h"

namespace kengine::mesh {

// Loads the text into *out: positions multiplied by scale and centred, face
// and vertex normals, texture coordinates with v flipped. False after a
// message box when the file holds no mesh or is damaged.
bool parseAse(const ScanText &text, float scale, const char *fileName, MeshData *out);

}  // namespace kengine::mesh
