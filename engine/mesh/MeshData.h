// What a mesh loader hands back: the arrays and the texture name. A loader
// fills a MeshData completely or fails; the mesh adopts it only on success.
#pragma once

#include <string>
#include <vector>

#include "KMesh3D.h"

namespace kengine::mesh {

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  std::string textureName;  // "" when the file names no bitmap
};

}  // namespace kengine::mesh
