// Damaged mesh files in all three formats: every prefix of a good file,
// random bytes, keywords with nothing after them and counts far beyond the
// file. A load either fails with a message and leaves an empty mesh, or
// loads a mesh whose indices all lie inside its vertex array; nothing is
// read outside the text or the arrays (the sanitizer build checks that).
#include <random>

#include "mesh/MeshTestSupport.h"

using meshtest::MessageLog;
using meshtest::TestMesh;
using testfiles::TempFolder;

namespace {

enum Format { ASE, TEXT, BINARY };

bool load(TestMesh &mesh, Format format, const std::string &path) {
  switch (format) {
    case ASE:
      return mesh.loadASE(path.c_str(), 1.0f, false);
    case TEXT:
      return mesh.loadTextMesh(path.c_str(), 1.0f, false);
    case BINARY:
      return mesh.loadBinary(path.c_str(), false);
  }
  return false;
}

// What every load must leave behind, whether it worked or not.
void checkOutcome(const TestMesh &mesh, bool loaded, const MessageLog &log, const std::string &what) {
  if (!loaded) {
    EXPECT_EQ(mesh.getVertexCount(), 0u) << what;
    EXPECT_EQ(mesh.getFaceCount(), 0u) << what;
    EXPECT_FALSE(log.all().empty()) << what;  // every failure says why (a missing file aside)
    return;
  }
  ASSERT_GT(mesh.getFaceCount(), 0u) << what;
  for (uint32_t i = 0; i < mesh.getFaceCount(); ++i) {
    const MeshFace &f = mesh.getFaces()[i];
    for (int32_t index : {f.a, f.b, f.c})
      ASSERT_TRUE(index >= 0 && static_cast<uint32_t>(index) < mesh.getVertexCount()) << what << " face " << i;
  }
}

std::string binaryOf(const std::string &aseText) {
  TempFolder folder;
  EXPECT_TRUE(testfiles::writeFile(folder / "in.ase", aseText));
  TestMesh mesh;
  EXPECT_TRUE(mesh.loadASE((folder / "in.ase").c_str(), 1.0f, false));
  EXPECT_TRUE(mesh.saveBinary((folder / "out.bin").c_str()));
  return testfiles::readFile(folder / "out.bin");
}

}  // namespace

TEST(DamagedMeshFiles, EveryPrefixOfAGoodFile) {
  std::string ase = meshtest::makeAse(meshtest::pyramid());
  const struct {
    Format format;
    std::string full;
  } files[] = {
      {ASE, ase},
      {TEXT, meshtest::makeTextMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}},
                                    "\r\n", 2)},
      {BINARY, binaryOf(ase)},
  };
  TempFolder folder;
  std::string path = folder / "mesh";
  for (const auto &file : files) {
    size_t loadedCount = 0;
    for (size_t length = 0; length <= file.full.size(); ++length) {
      ASSERT_TRUE(testfiles::writeFile(path, file.full.substr(0, length)));
      MessageLog log;
      TestMesh mesh;
      bool loaded = load(mesh, file.format, path);
      checkOutcome(mesh, loaded, log,
                   "format " + std::to_string(file.format) + ", " + std::to_string(length) + " of " +
                       std::to_string(file.full.size()) + " bytes");
      if (loaded) ++loadedCount;
    }
    // The whole file loads; a binary file loads only whole.
    EXPECT_GE(loadedCount, 1u) << file.format;
    if (file.format == BINARY) {
      EXPECT_EQ(loadedCount, 1u);
    }
  }
}

TEST(DamagedMeshFiles, RandomBytesAndKeywordsWithNothingAfterThem) {
  std::mt19937 random(20240611);
  std::vector<std::string> texts;
  for (size_t size : {1, 7, 64, 272, 300, 4096}) {
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(random() & 255);
    texts.push_back(bytes);
  }
  // Keyword soup: the keywords in random order with random numbers.
  const char *words[] = {"*MESH_NUMVERTEX ",
                         "*MESH_NUMFACES ",
                         "*MESH_VERTEX_LIST",
                         "*MESH_VERTEX ",
                         "*MESH_FACE_LIST",
                         "*MESH_FACE ",
                         "*MESH_NUMTVERTEX ",
                         "*MESH_TVERTLIST",
                         "*MESH_TVERT ",
                         "*MESH_NUMTVFACES ",
                         "*MESH_TFACELIST",
                         "*MESH_TFACE ",
                         "*BITMAP \"",
                         "object\" 0 0 ",
                         "\r\n",
                         "\n",
                         "\r",
                         "-",
                         ".",
                         "\""};
  for (int n = 0; n < 200; ++n) {
    std::string soup;
    for (int k = 0, count = static_cast<int>(random() % 40); k < count; ++k) {
      soup += words[random() % (sizeof words / sizeof words[0])];
      if (random() % 2) soup += std::to_string(static_cast<int>(random() % 12) - 2) + " ";
    }
    texts.push_back(soup);
  }
  // Every keyword as the whole text, and with one byte after it.
  for (const char *w : words) {
    texts.push_back(w);
    texts.push_back(std::string(w) + "9");
  }
  TempFolder folder;
  std::string path = folder / "mesh";
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(testfiles::writeFile(path, texts[i]));
    for (Format format : {ASE, TEXT, BINARY}) {
      MessageLog log;
      TestMesh mesh;
      bool loaded = load(mesh, format, path);
      checkOutcome(mesh, loaded, log, "text " + std::to_string(i) + ", format " + std::to_string(format));
    }
  }
}

// Counts of two thousand million in files of a few bytes fail at once,
// without asking for memory the file could never fill.
TEST(DamagedMeshFiles, HugeCountsInTinyFiles) {
  const struct {
    Format format;
    std::string text;
  } cases[] = {
      {ASE, "*MESH_NUMVERTEX 2000000000 *MESH_NUMFACES 2000000000 *MESH_VERTEX_LIST *MESH_VERTEX 0 1 2 3 "},
      {ASE,
       meshtest::makeAse(meshtest::pyramid())
           .replace(meshtest::makeAse(meshtest::pyramid()).find("*MESH_NUMFACES 6"), 16, "*MESH_NUMFACES 2147483647")},
      {TEXT, "object\" 0 0 2147483647\r\n0 1 2 3 4 5 6\r\n"},
      {TEXT,
       "object\" 0 0 3\r\n0 0 0 0 0 0 0\r\n1 1 0 0 0 0 0\r\n2 0 1 0 0 0 0\r\n0\r\n2147483647\r\n0 0  1  2  1  0  0  "
       "0\r\n"},
  };
  TempFolder folder;
  std::string path = folder / "mesh";
  for (const auto &c : cases) {
    ASSERT_TRUE(testfiles::writeFile(path, c.text));
    MessageLog log;
    TestMesh mesh;
    EXPECT_FALSE(load(mesh, c.format, path)) << c.text.substr(0, 60);
    EXPECT_EQ(log.captions(), std::vector<std::string>{"Damaged mesh file"}) << log.joined();
  }
}
