/*
 * Recentres a mesh and derives its lighting normals in place. Face normals have to be computed for
 * all faces before computeVertexNormals, which only reads them. Indices are used unchecked.
 */
#include "mesh/MeshGeometry.h"

#include <cmath>
#include <cstdint>

namespace kengine::mesh {

void centreVertices(std::vector<MeshVertex> &vertices) {
  // Starting at 0 affects the centre: x values from 2 to 6 give a box of 0 to 6 and a centre of 3,
  // so they move to -1 to 3.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (const MeshVertex &v : vertices) {
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  float cx = (lo[0] + hi[0]) * 0.5f, cy = (lo[1] + hi[1]) * 0.5f, cz = (lo[2] + hi[2]) * 0.5f;
  for (MeshVertex &v : vertices) {
    v.x -= cx;
    v.y -= cy;
    v.z -= cz;
  }
}

void computeFaceNormal(const std::vector<MeshVertex> &vertices, MeshFace &face) {
  const MeshVertex &a = vertices[static_cast<size_t>(face.a)];
  const MeshVertex &b = vertices[static_cast<size_t>(face.b)];
  const MeshVertex &c = vertices[static_cast<size_t>(face.c)];
  // Widening before the subtraction keeps the small edges of vertices far from the origin precise.
  double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y, uz = static_cast<double>(b.z) - a.z;
  double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y, vz = static_cast<double>(c.z) - a.z;
  // With A at the origin, B = (1, 0, 0) and C = (0, 1, 0) the normal is (0, 0, 1); swapping B and
  // C flips it.
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Corners that coincide or lie on a line give length 0, which must not reach the divisions
  // below.
  if (length == 0.0) {
    face.nx = face.ny = face.nz = 0.0f;
    return;
  }
  face.nx = static_cast<float>(nx / length);
  face.ny = static_cast<float>(ny / length);
  face.nz = static_cast<float>(nz / length);
}

void computeVertexNormals(std::vector<MeshVertex> &vertices, const std::vector<MeshFace> &faces) {
  if (faces.size() <= 1 || vertices.empty()) return;
  // One pass over the faces finds, per vertex, the first two faces that use
  // it; the result is that of walking the faces once per vertex.
  const uint32_t none = UINT32_MAX;
  std::vector<uint32_t> first(vertices.size(), none), second(vertices.size(), none);
  for (uint32_t j = 0; j < faces.size(); ++j) {
    const int32_t corners[3] = {faces[j].a, faces[j].b, faces[j].c};
    for (int k = 0; k < 3; ++k) {
      size_t i = static_cast<size_t>(corners[k]);
      // A face with corners 4, 4, 7 would otherwise fill both slots of vertex 4. Third and later
      // faces find both slots taken and are ignored.
      if (first[i] == j || second[i] == j) continue;  // a face counts once per vertex
      if (first[i] == none)
        first[i] = j;
      else if (second[i] == none)
        second[i] = j;
    }
  }
  const MeshFace &last = faces.back();
  for (size_t i = 0; i < vertices.size(); ++i) {
    MeshVertex &v = vertices[i];
    if (first[i] == none) {
      v.nx = last.nx;
      v.ny = last.ny;
      v.nz = last.nz;
    } else if (second[i] == none) {
      const MeshFace &f = faces[first[i]];
      v.nx = f.nx;
      v.ny = f.ny;
      v.nz = f.nz;
    } else {
      const MeshFace &f = faces[first[i]], &g = faces[second[i]];
      // The average is not scaled back to unit length: (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0),
      // about 0.71 long.
      v.nx = (f.nx + g.nx) / 2.0f;
      v.ny = (f.ny + g.ny) / 2.0f;
      v.nz = (f.nz + g.nz) / 2.0f;
    }
  }
}

}  // namespace kengine::mesh
