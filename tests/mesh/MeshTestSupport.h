// Helpers of the mesh tests: a mesh with a software-device texture and no
// drawing of its own, the message boxes a load shows, ASE text built from
// arrays in an export's layout, and files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "KGraphicDX.h"
#include "KMesh3D.h"
#include "KSysTools.h"
#include "support/TestFiles.h"

namespace meshtest {

// A real software-device picture that tells when it is deleted.
class TrackedPicture : public KGraphicDX {
 public:
  explicit TrackedPicture(bool *deleted = nullptr) : m_deleted(deleted) {
    if (m_deleted) *m_deleted = false;
  }
  ~TrackedPicture() override {
    if (m_deleted) *m_deleted = true;
  }

 private:
  bool *m_deleted;
};

// The shared mesh with the drawing operations recorded instead of drawn.
class TestMesh : public KMesh3D {
 public:
  explicit TestMesh(const char *tag = " D3K") : m_tag(tag) { setBlendMode(true); }
  ~TestMesh() override { freeMesh(); }

  void setPerspective(double, double, double, double) override {}
  void begin3D(bool, bool) override {}
  void end3D() override {}
  void drawFlat(float, float, float, float, float, float) override { calls.push_back("flat"); }
  void drawSmooth(float, float, float, float, float, float) override { calls.push_back("smooth"); }
  void setBlendMode(bool alphaBlend) override {
    m_blendSource = 5;
    m_blendDestination = alphaBlend ? 6 : 7;
  }

  std::vector<std::string> calls;
  int loadedCount = 0;
  // Set before a load to learn when the mesh deletes the texture it made.
  bool *textureDeleted = nullptr;

 protected:
  KGraphic *newTexturePicture() override { return new TrackedPicture(textureDeleted); }
  const char *binaryTag() const override { return m_tag; }
  void meshLoaded() override { ++loadedCount; }

 private:
  const char *m_tag;
};

// Every message box shown while it lives, as "caption|text".
class MessageLog {
 public:
  MessageLog() {
    entries().clear();
    KSysTools::setMessageBoxHook(
        [](const char *caption, const char *text) { entries().push_back(std::string(caption) + "|" + text); });
  }
  ~MessageLog() { KSysTools::setMessageBoxHook(nullptr); }
  MessageLog(const MessageLog &) = delete;
  MessageLog &operator=(const MessageLog &) = delete;

  const std::vector<std::string> &all() const { return entries(); }
  void clear() { entries().clear(); }
  // The captions only.
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (const std::string &e : entries()) out.push_back(e.substr(0, e.find('|')));
    return out;
  }
  std::string joined() const {
    std::string out;
    for (const std::string &e : entries()) out += "[" + e + "] ";
    return out;
  }

 private:
  static std::vector<std::string> &entries() {
    static std::vector<std::string> log;
    return log;
  }
};

// An ASE text laid out as a modelling tool exports it. The bitmap entry is
// left out when bitmap is null.
struct AseShape {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<int, 3>> faces;
  std::vector<std::array<float, 2>> tvertices;
  std::vector<std::array<int, 3>> tfaces;
  const char *bitmap = "C:\\maps\\skin.png";
};

inline std::string number(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.4f", v);
  return text;
}

inline std::string makeAse(const AseShape &s, const char *lineEnd = "\r\n") {
  std::string t;
  auto w = [&](const std::string &line) { t += line + lineEnd; };
  w("*3DSMAX_ASCIIEXPORT\t200");
  w("*SCENE {");
  w("\t*SCENE_FILENAME \"test.max\"");
  w("\t*SCENE_FIRSTFRAME 0");
  w("}");
  w("*MATERIAL_LIST {");
  w("\t*MATERIAL_COUNT 1");
  w("\t*MATERIAL 0 {");
  w("\t\t*MATERIAL_NAME \"skin\"");
  if (s.bitmap) {
    w("\t\t*MAP_DIFFUSE {");
    w(std::string("\t\t\t*BITMAP \"") + s.bitmap + "\"");
    w("\t\t\t*BITMAP_FILTER Pyramidal");
    w("\t\t}");
  }
  w("\t}");
  w("}");
  w("*GEOMOBJECT {");
  w("\t*NODE_NAME \"shape\"");
  w("\t*MESH {");
  w("\t\t*TIMEVALUE 0");
  w("\t\t*MESH_NUMVERTEX " + std::to_string(s.vertices.size()));
  w("\t\t*MESH_NUMFACES " + std::to_string(s.faces.size()));
  w("\t\t*MESH_VERTEX_LIST {");
  for (size_t i = 0; i < s.vertices.size(); ++i) {
    char line[160];
    snprintf(line, sizeof line, "\t\t\t*MESH_VERTEX %4zu\t%s\t%s\t%s", i, number(s.vertices[i][0]).c_str(),
             number(s.vertices[i][1]).c_str(), number(s.vertices[i][2]).c_str());
    w(line);
  }
  w("\t\t}");
  w("\t\t*MESH_FACE_LIST {");
  for (size_t i = 0; i < s.faces.size(); ++i) {
    char line[200];
    snprintf(line, sizeof line,
             "\t\t\t*MESH_FACE %4zu:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 \t"
             "*MESH_MTLID 0",
             i, s.faces[i][0], s.faces[i][1], s.faces[i][2]);
    w(line);
  }
  w("\t\t}");
  if (!s.tvertices.empty()) {
    w("\t\t*MESH_NUMTVERTEX " + std::to_string(s.tvertices.size()));
    w("\t\t*MESH_TVERTLIST {");
    for (size_t i = 0; i < s.tvertices.size(); ++i)
      w("\t\t\t*MESH_TVERT " + std::to_string(i) + "\t" + number(s.tvertices[i][0]) + "\t" + number(s.tvertices[i][1]) +
        "\t0.0000");
    w("\t\t}");
    w("\t\t*MESH_NUMTVFACES " + std::to_string(s.tfaces.size()));
    w("\t\t*MESH_TFACELIST {");
    for (size_t i = 0; i < s.tfaces.size(); ++i)
      w("\t\t\t*MESH_TFACE " + std::to_string(i) + "\t" + std::to_string(s.tfaces[i][0]) + "\t" +
        std::to_string(s.tfaces[i][1]) + "\t" + std::to_string(s.tfaces[i][2]));
    w("\t\t}");
  }
  // The normals block follows the face list, as in exports; its face-normal
  // entries also start with "*MESH_FACE".
  w("\t\t*MESH_NORMALS {");
  for (size_t i = 0; i < s.faces.size(); ++i)
    w("\t\t\t*MESH_FACENORMAL " + std::to_string(i) + "\t0.0000\t0.0000\t1.0000");
  w("\t\t}");
  w("\t}");
  w("}");
  return t;
}

// A square pyramid: apex (0, 0, 20), base corners at z 0; four sides and two
// base triangles, all facing out; texture coordinates for every face.
inline AseShape pyramid() {
  AseShape s;
  s.vertices = {{0, 0, 20}, {-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
  s.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 4, 3}, {1, 3, 2}};
  s.tvertices = {{0.5f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.25f}, {0.0f, 0.25f}};
  s.tfaces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 4, 3}, {1, 3, 2}};
  return s;
}

// A simple text mesh with the given line end: header, vertex lines, the
// skipped block, the face count and face lines.
inline std::string makeTextMesh(const std::vector<std::array<float, 3>> &vertices,
                                const std::vector<std::array<int, 3>> &faces, const char *lineEnd = "\r\n",
                                int skipped = 0) {
  std::string t = "mesh \"shape\" object\" 0 0 " + std::to_string(vertices.size()) + lineEnd;
  for (size_t i = 0; i < vertices.size(); ++i)
    t += std::to_string(i) + " " + number(vertices[i][0]) + " " + number(vertices[i][1]) + " " +
         number(vertices[i][2]) + " 0.0000 0.0000 0" + lineEnd;
  t += std::to_string(skipped) + lineEnd;
  for (int i = 0; i < skipped; ++i) t += std::string("0.0000 0.0000 1.0000") + lineEnd;
  t += std::to_string(faces.size()) + lineEnd;
  for (size_t i = 0; i < faces.size(); ++i)
    t += std::to_string(i) + " " + std::to_string(faces[i][0]) + "  " + std::to_string(faces[i][1]) + "  " +
         std::to_string(faces[i][2]) + "  1  0  0  0" + lineEnd;
  return t;
}

inline std::string dataPath(const std::string &name) { return std::string(KENGINE_SOURCE_DIR) + "/" + name; }

// The folder of the generated sample meshes in the source tree.
inline std::string sampleMesh(const std::string &name) { return dataPath("examples/data/meshes/" + name); }

}  // namespace meshtest
