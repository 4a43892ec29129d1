/*
 * Reads mesh files into memory whole, works out where a mesh's bitmap lies, and reports damaged
 * content. A load reads the bytes first, then parses them, and only then asks for the texture
 * path. Nothing is kept between calls; failures come back as return values, except that running
 * out of memory outside the read loop throws to the caller.
 */
#include "mesh/MeshFile.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "KSysTools.h"

namespace kengine::mesh {

std::string nativePath(const char *fileName) {
  std::string path = fileName;
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

kengine::core::ReadFailure readWholeFile(const char *fileName, std::string *content) {
  using kengine::core::ReadFailure;
  content->clear();
  // Cleared because errno keeps its old value on success; a stale ENOMEM would misreport a missing
  // file.
  errno = 0;
  FILE *file = fopen(nativePath(fileName).c_str(), "rb");
  if (!file) return errno == ENOMEM ? ReadFailure::NoMemory : ReadFailure::NotFound;
  // Read to the end rather than trusting a size: a folder opens but cannot
  // be read, and a file may change while it is read.
  char chunk[65536];
  size_t got;
  ReadFailure failure = ReadFailure::None;
  // Catching here lets a failed append still reach fclose.
  try {
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) content->append(chunk, got);
    if (ferror(file)) failure = ReadFailure::ReadError;
  } catch (const std::bad_alloc &) {
    failure = ReadFailure::NoMemory;
  }
  fclose(file);
  // Swapping frees the partial content's memory, which clear() need not do.
  if (failure != ReadFailure::None) std::string().swap(*content);
  return failure;
}

std::string texturePath(const std::string &meshFileName, const std::string &bitmapName) {
  // "C:\art\hull.bmp" named by "models/ship.ase" gives "models/hull.bmp".
  size_t cut = bitmapName.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? bitmapName : bitmapName.substr(cut + 1);
  size_t folderEnd = meshFileName.find_last_of("\\/:");
  std::string path = folderEnd == std::string::npos ? name : meshFileName.substr(0, folderEnd) + "/" + name;
  for (char &c : path)
    if (c == '\\') c = '/';
  return path;
}

void reportDamaged(const char *fileName, const std::string &what) {
  std::string text = std::string(fileName ? fileName : "") + ": " + what;
  KSysTools::showMessageBox("Damaged mesh file", text.c_str());
  kengine::core::logRefusedLoad("mesh", fileName, ("damaged, " + what).c_str());
}

bool faceIndicesValid(const MeshFace &face, int faceNumber, int vertexCount, const char *fileName) {
  // With 8 vertices, 0 to 7 pass; the first bad index ends the check, so a face is reported once.
  for (int32_t index : {face.a, face.b, face.c})
    if (index < 0 || index >= vertexCount) {
      reportDamaged(fileName, "face " + std::to_string(faceNumber) + " names vertex " + std::to_string(index) + " of " +
                                  std::to_string(vertexCount));
      return false;
    }
  return true;
}

}  // namespace kengine::mesh
