// One mesh format through its loader, as KMesh3D reads files: compiled once
// per format (KENGINE_FUZZ_MESH_FORMAT: 1 ASE, 2 text, 3 binary). A loaded
// mesh is checked whole: every face names vertices inside the array, and
// every vertex and face is read, so that a loader that reports counts it did
// not fill shows under the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KSysTools.h"
#include "mesh/MeshData.h"
#include "mesh/MeshScanner.h"
#include "mesh/ase/AseLoader.h"
#include "mesh/binary/BinaryMesh.h"
#include "mesh/text/TextMeshLoader.h"

using namespace kengine::mesh;

// Where the checksum goes, so that the reads are not optimised away.
volatile float g_sink;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Damaged files show a message box; here it goes nowhere.
  KSysTools::setMessageBoxHook([](const char *, const char *) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (4 << 20)) return 0;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  MeshData mesh;
  bool loaded = false;
#if KENGINE_FUZZ_MESH_FORMAT == 1
  loaded = parseAse(ScanText{bytes.data(), bytes.size()}, 1.5f, "fuzz.ase", &mesh);
#elif KENGINE_FUZZ_MESH_FORMAT == 2
  loaded = parseTextMesh(bytes, 1.5f, "fuzz.txt", &mesh);
#else
  loaded = parseBinary(bytes, "fuzz.bin", &mesh);
  if (loaded) {
    // What loads saves again to the same bytes' arrays.
    std::string again;
    if (mesh.textureName.size() < kBinaryNameField &&
        !encodeBinary(" D3K", mesh.textureName, mesh.vertices, mesh.faces, &again))
      abort();
  }
#endif
  if (!loaded) return 0;
  float sum = 0;
  for (const MeshVertex &v : mesh.vertices) sum += v.x + v.y + v.z + v.nx + v.ny + v.nz;
  for (const MeshFace &f : mesh.faces) {
    for (int32_t index : {f.a, f.b, f.c})
      if (index < 0 || static_cast<size_t>(index) >= mesh.vertices.size()) abort();
    for (const MeshFaceCorner &corner : f.corner) sum += corner.u + corner.v;
    sum += f.nx + f.ny + f.nz;
  }
  g_sink = sum;
  return 0;
}
