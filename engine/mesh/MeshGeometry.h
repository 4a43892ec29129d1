// The geometry steps every text loader runs: centring, face normals and
// vertex normals. Face indices must already lie inside the vertex array.
#pragma once

#include <vector>

#include "KMesh3D.h"

namespace kengine::mesh {

// Moves the vertices by the centre of their bounding box, a box that always
// contains the origin (its minimum and maximum start at 0).
void centreVertices(std::vector<MeshVertex> &vertices);

// The unit normal (B - A) x (C - A) of the face's corners, computed in double
// precision; (0, 0, 0) for a degenerate face.
void computeFaceNormal(const std::vector<MeshVertex> &vertices, MeshFace &face);

// Each vertex gets the average of the normals of the first two faces (in
// face order) that use it, the normal of the only face that uses it, or the
// last face's normal when no face does. Nothing changes with fewer than two
// faces or no vertices.
void computeVertexNormals(std::vector<MeshVertex> &vertices, const std::vector<MeshFace> &faces);

}  // namespace kengine::mesh
