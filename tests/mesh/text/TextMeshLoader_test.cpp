// Loading simple text meshes: the header's count, vertex, skipped and face
// lines with any of the three line ends, the place the vertex lines start,
// and the files that do not load.
#include "mesh/text/TextMeshLoader.h"

#include <cmath>

#include "mesh/MeshTestSupport.h"

using meshtest::MessageLog;
using meshtest::TestMesh;
using testfiles::TempFolder;

namespace {

// Three faces meet at vertex 0, one in each axis plane, so their normals are exact unit vectors.
// The extents 2, 6 and 8 differ, so mixed-up axes change the results.
const std::vector<std::array<float, 3>> kVertices = {{2, 0, 0}, {4, 0, 0}, {2, 6, 0}, {2, 0, 8}};
const std::vector<std::array<int, 3>> kFaces = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}};

// folder must stay declared before path: members are built in that order, and path is made from
// folder.
struct TextFile {
  TempFolder folder;
  std::string path;
  explicit TextFile(const std::string &text) : path(folder / "shape.txt") {
    EXPECT_TRUE(testfiles::writeFile(path, text));
  }
};

// Changes the first occurrence only, on a copy. A missing piece fails the test, because the
// unchanged text would quietly test the well-formed file again.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(TextMeshLoader, LoadsWithEveryLineEnd) {
  for (const char *lineEnd : {"\r\n", "\n", "\r"}) {
    TextFile file(meshtest::makeTextMesh(kVertices, kFaces, lineEnd, 2));
    MessageLog log;
    TestMesh mesh;
    ASSERT_TRUE(mesh.loadTextMesh(file.path.c_str(), 0.5f, true)) << log.joined();
    EXPECT_TRUE(log.all().empty()) << log.joined();
    EXPECT_EQ(mesh.loadedCount, 1);
    ASSERT_EQ(mesh.getVertexCount(), 4u);
    ASSERT_EQ(mesh.getFaceCount(), 3u);
    // Scaled by 0.5: x 1..2, box 0..2, centre 1; y 0..3, centre 1.5; z 0..4, centre 2.
    const MeshVertex *v = mesh.getVertices();
    // The box takes in the origin. The x values alone span 1..2, whose middle 1.5 would put this
    // vertex at -0.5; stretched to 0..2 the centre is 1, so 1 - 1 = 0.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[1].x, 1.0f);
    EXPECT_EQ(v[2].y, 1.5f);
    EXPECT_EQ(v[3].z, 2.0f);
    const MeshFace &f = mesh.getFaces()[1];
    EXPECT_EQ(f.a, 0);
    EXPECT_EQ(f.b, 3);
    EXPECT_EQ(f.c, 1);
    // The product is (0, 4, 0), made unit length. Centring moves all corners alike, so the
    // differences and the normal stay as they were.
    EXPECT_EQ(f.ny, 1.0f);     // (B - A) x (C - A) of (0,0,4) and (1,0,0)
    // A vertex normal is the plain mean of its faces' normals: (0, 1, 0) and (1, 0, 0) give (0.5,
    // 0.5, 0). Bringing it back to unit length would give 0.707.
    EXPECT_EQ(v[3].ny, 0.5f);  // faces 1 and 2
    for (uint32_t i = 0; i < 3; ++i)
      for (const MeshFaceCorner &corner : mesh.getFaces()[i].corner) EXPECT_TRUE(corner.u == 0 && corner.v == 0);
    EXPECT_STREQ(mesh.getTextureName(), "");
    EXPECT_EQ(mesh.getTexture(), nullptr);  // the format names no texture
  }
}

TEST(TextMeshLoader, Lines) {
  // The cases edit this text by searching for exact pieces of it, such as the marker line or the
  // lines holding just 0 and 3. They also count on two-character line ends, so a change to
  // makeTextMesh's layout or defaults breaks them.
  std::string good = meshtest::makeTextMesh(kVertices, kFaces);
  struct Case {
    const char *what;
    std::string text;
    bool loads;
    std::vector<std::string> captions;
  } cases[] = {
      {"well formed", good, true, {}},
      {"no line end after the last face", good.substr(0, good.size() - 2), true, {}},
      {"extra values after a vertex line's seventh",
       replaced(good, "0.0000 0.0000 0\r\n", "0.0000 0.0000 0 9 9 9\r\n"),
       true,
       {}},
      {"blank lines between records", replaced(good, "\r\n0\r\n", "\r\n\r\n  \r\n0\r\n"), true, {}},
      // The vertex lines start after the first place the count's digits occur: here the
      // first line; the marker line is then the one skipped line.
      {"the count's digits earlier than the header",
       "vertices: 4\r\n" + good.substr(good.find("\r\n") + 2, good.find("\r\n0\r\n") - good.find("\r\n")) +
           "1\r\nobject\" 0 0 4\r\n" + good.substr(good.find("\r\n0\r\n") + 5),
       true,
       {}},
      {"no marker", replaced(good, "object\" 0 0", "object 0 0"), false, {"No Vertices"}},
      {"vertex count 0", replaced(good, "object\" 0 0 4", "object\" 0 0 0"), false, {"No Vertices"}},
      {"face count 0", replaced(good, "\r\n3\r\n", "\r\n0\r\n"), false, {"No faces in this asc"}},
      {"a vertex line without its z",
       replaced(good, "2.0000 6.0000 0.0000 0.0000 0.0000 0", "2.0000 6.0000"),
       false,
       {"Damaged mesh file"}},
      {"a face line with two indices", replaced(good, "1 0  3  1  1  0  0  0", "1 0  3"), false, {"Damaged mesh file"}},
      {"a face index past the vertices",
       replaced(good, "1 0  3  1  1  0  0  0", "1 0  4  1  1  0  0  0"),
       false,
       {"Damaged mesh file"}},
      {"a negative face index",
       replaced(good, "1 0  3  1  1  0  0  0", "1 -1  3  1  1  0  0  0"),
       false,
       {"Damaged mesh file"}},
      {"fewer vertex lines than counted",
       replaced(good, "object\" 0 0 4", "object\" 0 0 9"),
       false,
       {"Damaged mesh file"}},
      {"fewer face lines than counted", replaced(good, "\r\n3\r\n", "\r\n7\r\n"), false, {"Damaged mesh file"}},
      {"more skipped lines than there are", replaced(good, "\r\n0\r\n", "\r\n90\r\n"), false, {"Damaged mesh file"}},
      {"no face count", good.substr(0, good.find("\r\n0\r\n") + 5), false, {"Damaged mesh file"}},
      {"the header alone", "object\" 0 0 4", false, {"Damaged mesh file"}},
  };
  for (const Case &c : cases) {
    TextFile file(c.text);
    MessageLog log;
    TestMesh mesh;
    EXPECT_EQ(mesh.loadTextMesh(file.path.c_str(), 1.0f, false), c.loads) << c.what;
    // A file that loads reports nothing, and one that fails reports a single message. A vertex
    // count of 0 reads like a missing marker, while short, missing or out-of-range lines count as
    // damage.
    EXPECT_EQ(log.captions(), c.captions) << c.what << ": " << log.joined();
    EXPECT_EQ(mesh.getFaceCount(), c.loads ? 3u : 0u) << c.what;
    // A failed load must end with no vertices, even when all four vertex lines were good and a
    // later face line was bad.
    EXPECT_EQ(mesh.getVertexCount(), c.loads ? 4u : 0u) << c.what;
  }
}

TEST(TextMeshLoader, MissingFile) {
  MessageLog log;
  TestMesh mesh;
  EXPECT_FALSE(mesh.loadTextMesh("no such mesh.txt", 1.0f, false));
  EXPECT_EQ(log.all(), std::vector<std::string>{"File not found|no such mesh.txt"});
}

// The text meshes the generator writes hold the same geometry as its ASE files.
TEST(TextMeshLoader, GeneratedSamplesMatchTheirAseFiles) {
  for (const char *name : {"worm_segment", "rock"}) {
    MessageLog log;
    TestMesh text, ase;
    ASSERT_TRUE(text.loadTextMesh(meshtest::sampleMesh(std::string(name) + ".txt").c_str(), 1.0f, false))
        << log.joined();
    ASSERT_TRUE(ase.loadASE(meshtest::sampleMesh(std::string(name) + ".ase").c_str(), 1.0f, false));
    EXPECT_TRUE(log.all().empty()) << log.joined();
    // Equal counts are asserted first, because the loops below index both meshes by the text
    // mesh's counts and would read past a shorter list.
    ASSERT_EQ(text.getVertexCount(), ase.getVertexCount());
    ASSERT_EQ(text.getFaceCount(), ase.getFaceCount());
    for (uint32_t i = 0; i < text.getVertexCount(); ++i) {
      const MeshVertex &a = text.getVertices()[i], &b = ase.getVertices()[i];
      // Exact equality is fair for floats here: both loads use scale 1 without centring, so equal
      // numbers in the files go through the same arithmetic.
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz)
          << name << " vertex " << i;
    }
    for (uint32_t i = 0; i < text.getFaceCount(); ++i) {
      const MeshFace &a = text.getFaces()[i], &b = ase.getFaces()[i];
      EXPECT_TRUE(a.a == b.a && a.b == b.b && a.c == b.c && a.nx == b.nx) << name << " face " << i;
    }
  }
}

TEST(TextMeshLoader, ScansLinesAsTheCLibraryWould) {
  struct Case {
    const char *line, *kinds;
    int count;
    std::vector<double> values;
  } cases[] = {
      {"0 1.5 -2 3e2 4 5 6", "dfffffd", 7, {0, 1.5, -2, 300, 4, 5, 6}},
      {"  7\t8", "dd", 2, {7, 8}},
      {"1 2.5 3", "ddd", 2, {1, 2}},  // %d stops at the '.', and the next %d finds no digit
      {"1-2", "dd", 2, {1, -2}},
      {"+4 x", "dd", 1, {4}},
      {"", "d", 0, {}},
      {"99999999999", "d", 1, {2147483647}},
      {"1e999", "f", 1, {HUGE_VAL}},
  };
  for (const Case &c : cases) {
    // The longest kinds string has seven letters, so eight values are enough. They start
    // uninitialised, so the loop below stops at the expected count.
    double values[8];
    std::string line = c.line;
    // Takes a range rather than a terminated string and returns how many values were converted
    // before the first failure. No space is needed between numbers: in 1-2 the first integer ends
    // at the minus sign, which opens the second. Integers too large stop at 2147483647.
    EXPECT_EQ(kengine::mesh::scanLine(line.data(), line.data() + line.size(), c.kinds, values), c.count) << c.line;
    for (size_t i = 0; i < c.values.size() && i < static_cast<size_t>(c.count); ++i)
      EXPECT_EQ(values[i], c.values[i]) << c.line << " value " << i;
  }
}
