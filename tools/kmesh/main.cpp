// kmesh: looks into mesh files and converts them to the engine's binary
// format, through the engine's own loaders and saveBinary.
//
//   kmesh info FILE                          counts, bounds, texture name
//   kmesh convert IN OUT [--scale S]         IN .ase or .txt (or .bin), OUT binary
//
// The format follows the extension: .ase, .txt (the simple text format) or
// .bin. The engine's message boxes go to standard error. Exit status: 0
// done, 1 a file could not be read or written, 2 a wrong command line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KMesh3D.h"
#include "KSysTools.h"

namespace {

// A mesh for files only: it loads and saves, and draws nothing.
class FileMesh : public KMesh3D {
 public:
  FileMesh() { setBlendMode(true); }
  ~FileMesh() override { freeMesh(); }
  void setPerspective(double, double, double, double) override {}
  void begin3D(bool, bool) override {}
  void end3D() override {}
  void drawFlat(float, float, float, float, float, float) override {}
  void drawSmooth(float, float, float, float, float, float) override {}
  void setBlendMode(bool) override {}

 protected:
  KGraphic *newTexturePicture() override { return nullptr; }
  // The tag of the default renderer's mesh; loaders never look at it.
  const char *binaryTag() const override { return " D3K"; }
};

enum Format { FORMAT_UNKNOWN, FORMAT_ASE, FORMAT_TEXT, FORMAT_BINARY };

const char *kFormatNames[] = {"unknown", "ASE", "text mesh", "binary mesh"};

Format formatOf(const std::string &name) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.find_first_of("/\\", dot) != std::string::npos) return FORMAT_UNKNOWN;
  std::string ext = name.substr(dot + 1);
  for (char &c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (ext == "ase") return FORMAT_ASE;
  if (ext == "txt") return FORMAT_TEXT;
  if (ext == "bin") return FORMAT_BINARY;
  return FORMAT_UNKNOWN;
}

int usage() {
  fprintf(stderr,
          "usage: kmesh info FILE\n"
          "       kmesh convert IN OUT [--scale S]\n"
          "FILE and IN: .ase, .txt (simple text mesh) or .bin; OUT is written in the binary format.\n");
  return 2;
}

bool load(FileMesh &mesh, const char *file, Format format, float scale) {
  switch (format) {
    case FORMAT_ASE:
      return mesh.loadASE(file, scale, false);
    case FORMAT_TEXT:
      return mesh.loadTextMesh(file, scale, false);
    case FORMAT_BINARY:
      return mesh.loadBinary(file, false);
    default:
      return false;
  }
}

// Loads a file named on the command line; explains a failure on standard error.
bool loadNamed(FileMesh &mesh, const char *file, float scale) {
  Format format = formatOf(file);
  if (format == FORMAT_UNKNOWN) {
    fprintf(stderr, "kmesh: %s: unknown mesh format (the name must end in .ase, .txt or .bin)\n", file);
    return false;
  }
  if (!load(mesh, file, format, scale)) {
    fprintf(stderr, "kmesh: %s: cannot load it as %s\n", file, kFormatNames[format]);
    return false;
  }
  return true;
}

int info(const char *file) {
  FileMesh mesh;
  if (!loadNamed(mesh, file, 1.0f)) return 1;
  uint32_t vertexCount = mesh.getVertexCount(), faceCount = mesh.getFaceCount();
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const MeshVertex &v = mesh.getVertices()[i];
    const float p[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], p[k]);
      hi[k] = std::fmax(hi[k], p[k]);
    }
  }
  uint32_t degenerate = 0, textured = 0;
  for (uint32_t i = 0; i < faceCount; ++i) {
    const MeshFace &f = mesh.getFaces()[i];
    if (f.nx == 0 && f.ny == 0 && f.nz == 0) ++degenerate;
    for (const MeshFaceCorner &c : f.corner)
      if (c.u != 0 || c.v != 0) {
        ++textured;
        break;
      }
  }
  printf("file: %s\n", file);
  printf("format: %s\n", kFormatNames[formatOf(file)]);
  printf("vertices: %u\n", vertexCount);
  printf("faces: %u\n", faceCount);
  if (degenerate) printf("degenerate faces: %u\n", degenerate);
  printf("bounds: x %.4f .. %.4f, y %.4f .. %.4f, z %.4f .. %.4f\n", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  printf("size: %.4f x %.4f x %.4f\n", hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  printf("texture coordinates: %s\n", textured ? "yes" : "none");
  printf("texture: %s\n", mesh.getTextureName()[0] ? mesh.getTextureName() : "(none)");
  return 0;
}

int convert(const char *in, const char *out, float scale, bool scaled) {
  if (scaled && formatOf(in) == FORMAT_BINARY) {
    fprintf(stderr, "kmesh: --scale applies to .ase and .txt files; %s is already binary\n", in);
    return 2;
  }
  FileMesh mesh;
  if (!loadNamed(mesh, in, scale)) return 1;
  if (strlen(mesh.getTextureName()) > 259) {
    fprintf(stderr, "kmesh: %s: its texture name is longer than the 259 characters a binary mesh holds\n", in);
    return 1;
  }
  errno = 0;
  if (!mesh.saveBinary(out)) {
    fprintf(stderr, "kmesh: %s: cannot write it%s%s\n", out, errno ? ": " : "", errno ? strerror(errno) : "");
    return 1;
  }
  printf("wrote %s: %u vertices, %u faces\n", out, mesh.getVertexCount(), mesh.getFaceCount());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  KSysTools::setMessageBoxHook([](const char *caption, const char *text) {
    if (text[0])
      fprintf(stderr, "kmesh: %s: %s\n", caption, text);
    else
      fprintf(stderr, "kmesh: %s\n", caption);
  });
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "info") {
    if (argc != 3) return usage();
    return info(argv[2]);
  }
  if (command == "convert") {
    const char *files[2] = {nullptr, nullptr};
    int fileCount = 0;
    float scale = 1.0f;
    bool scaled = false;
    for (int i = 2; i < argc; ++i) {
      if (strcmp(argv[i], "--scale") == 0) {
        if (i + 1 >= argc) return usage();
        char *end = nullptr;
        double s = strtod(argv[++i], &end);
        if (end == argv[i] || *end || !std::isfinite(s) || s == 0) {
          fprintf(stderr, "kmesh: --scale needs a non-zero number, not \"%s\"\n", argv[i]);
          return 2;
        }
        scale = static_cast<float>(s);
        scaled = true;
      } else if (fileCount < 2) {
        files[fileCount++] = argv[i];
      } else {
        return usage();
      }
    }
    if (fileCount != 2) return usage();
    return convert(files[0], files[1], scale, scaled);
  }
  return usage();
}
