// Binary mesh files: the header and record layout, save then load bit for
// bit, the two tags and either mesh loading the other's file, the name
// field, and the files that do not load.
#include "mesh/binary/BinaryMesh.h"

#include <cstring>

#include "mesh/MeshTestSupport.h"
#include "support/DXFixture.h"
#include "support/Deadline.h"
#include "support/SmallFileSystem.h"

using meshtest::MessageLog;
using meshtest::TestMesh;
using testfiles::TempFolder;

namespace {

// Copies through memcpy because a byte offset in a string need not be aligned for a uint32_t. The
// word is read in the machine's own byte order, and at + 4 must not pass the end of the string.
uint32_t word(const std::string &bytes, size_t at) {
  uint32_t w;
  memcpy(&w, bytes.data() + at, 4);
  return w;
}

// Overwrites four bytes in place and never grows the string, so the caller must size it first.
void putWord(std::string &bytes, size_t at, uint32_t w) { memcpy(&bytes[at], &w, 4); }

// A file of one triangle: vertex count, face count, and the face's indices as given.
std::string triangleFile(uint32_t vertexCount, uint32_t faceCount, int32_t a = 0, int32_t b = 1, int32_t c = 2) {
  // The size is fixed at 272 + 72 + 96 = 440 bytes whatever counts are passed. That lets a test
  // announce more than the file holds: with 4 vertices and 1 face the counts ask for 272 + 96 + 96
  // = 464 bytes.
  std::string bytes(272 + 24 * 3 + 96, '\0');
  memcpy(&bytes[0], " D3K", 4);
  putWord(bytes, 264, vertexCount);
  putWord(bytes, 268, faceCount);
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // A vertex record is 24 bytes and only its first 12, the position, are filled. The normal behind
  // it stays zero.
  for (int i = 0; i < 3; ++i) memcpy(&bytes[272 + 24 * i], &v[3 * i], 12);
  // The face record starts after the three vertices, at 272 + 72 = 344, with its three indices
  // first. A negative index is stored as its two's complement bits.
  putWord(bytes, 272 + 72, static_cast<uint32_t>(a));
  putWord(bytes, 272 + 76, static_cast<uint32_t>(b));
  putWord(bytes, 272 + 80, static_cast<uint32_t>(c));
  return bytes;
}

// Compares bytes rather than floats, so 0.0 and -0.0 count as different and a NaN equals a copy of
// itself.
bool sameBits(const void *a, const void *b, size_t size) { return memcmp(a, b, size) == 0; }

}  // namespace

// The source mesh writes the tag " d3k" and is read back by a mesh whose own tag is " D3K", so the
// round trip also crosses the two tags.
TEST(BinaryMesh, SaveThenLoadGivesTheMeshBitForBit) {
  TempFolder folder;
  MessageLog log;
  TestMesh source(" d3k");
  ASSERT_TRUE(source.loadASE(meshtest::sampleMesh("rock.ase").c_str(), 1.5f, false));
  ASSERT_TRUE(source.saveBinary((folder / "rock.bin").c_str()));

  std::string bytes = testfiles::readFile(folder / "rock.bin");
  uint32_t v = source.getVertexCount(), f = source.getFaceCount();
  ASSERT_EQ(bytes.size(), 272 + 24 * v + 96 * f);
  EXPECT_EQ(bytes.substr(0, 4), " d3k");
  // The name is 23 characters long, so the remaining 237 bytes of the 260-byte field must be zero,
  // not leftover memory.
  EXPECT_EQ(bytes.substr(4, 260), std::string("C:\\3dsmax\\maps\\rock.png") + std::string(260 - 23, '\0'));
  EXPECT_EQ(word(bytes, 264), v);
  EXPECT_EQ(word(bytes, 268), f);
  // The arrays are compared with the file directly, which works only while MeshVertex is 24 bytes
  // and MeshFace 96, with members in file order. Adding a member to either struct changes the file
  // format.
  EXPECT_TRUE(sameBits(bytes.data() + 272, source.getVertices(), 24 * v));
  EXPECT_TRUE(sameBits(bytes.data() + 272 + 24 * v, source.getFaces(), 96 * f));

  TestMesh loaded;
  ASSERT_TRUE(loaded.loadBinary((folder / "rock.bin").c_str(), false));
  EXPECT_TRUE(log.all().empty()) << log.joined();
  EXPECT_EQ(loaded.loadedCount, 1);
  ASSERT_EQ(loaded.getVertexCount(), v);
  ASSERT_EQ(loaded.getFaceCount(), f);
  EXPECT_TRUE(sameBits(loaded.getVertices(), source.getVertices(), 24 * v));
  EXPECT_TRUE(sameBits(loaded.getFaces(), source.getFaces(), 96 * f));
  EXPECT_STREQ(loaded.getTextureName(), source.getTextureName());
  EXPECT_EQ(loaded.getTexture(), nullptr);
}

TEST(BinaryMesh, TagsDifferAndEitherLoadsTheOthersFile) {
  TempFolder folder;
  TestMesh gl(" d3k"), dx(" D3K");
  ASSERT_TRUE(gl.loadTextMesh(meshtest::sampleMesh("worm_segment.txt").c_str(), 1.0f, false));
  ASSERT_TRUE(gl.saveBinary((folder / "gl.bin").c_str()));
  ASSERT_TRUE(dx.loadBinary((folder / "gl.bin").c_str(), false));
  ASSERT_TRUE(dx.saveBinary((folder / "dx.bin").c_str()));
  // This loads into a mesh that already holds the text mesh, so the load has to replace the old
  // contents.
  ASSERT_TRUE(gl.loadBinary((folder / "dx.bin").c_str(), false));
  std::string a = testfiles::readFile(folder / "gl.bin"), b = testfiles::readFile(folder / "dx.bin");
  EXPECT_EQ(a.substr(0, 4), " d3k");
  EXPECT_EQ(b.substr(0, 4), " D3K");
  // Only the tag may differ. Geometry that was rescaled, centred again or given new normals on
  // loading could show up here as a difference.
  EXPECT_EQ(a.substr(4), b.substr(4));
  // A text mesh saves with an empty texture name.
  EXPECT_EQ(a.substr(4, 260), std::string(260, '\0'));
}

TEST(BinaryMesh, ReservedWordsAndNamesWithoutNulPassThrough) {
  TempFolder folder;
  std::string bytes = triangleFile(3, 1);
  // Fills bytes 4 to 263, right up to the vertex count at 264.
  memset(&bytes[4], 'n', 260);                    // a name field with no NUL
  // A face is 24 words: three indices, three for the normal, then six per corner (u, v and four
  // reserved). Corner a's first reserved word is therefore 6 + 2 = 8, and corner c's last is 6 + 2
  // * 6 + 5 = 23, the final word of the file.
  putWord(bytes, 272 + 72 + 8 * 4, 0xDEADBEEF);   // corner a, first reserved word
  putWord(bytes, 272 + 72 + 23 * 4, 0x01020304);  // corner c, last reserved word
  ASSERT_TRUE(testfiles::writeFile(folder / "in.bin", bytes));
  MessageLog log;
  TestMesh mesh;
  ASSERT_TRUE(mesh.loadBinary((folder / "in.bin").c_str(), false)) << log.joined();
  // Of the 260 characters 259 remain, as the last byte of the field gives way to the terminating
  // NUL.
  EXPECT_EQ(std::string(mesh.getTextureName()), std::string(259, 'n'));
  EXPECT_EQ(mesh.getFaces()[0].corner[0].reserved[0], 0xDEADBEEFu);
  EXPECT_EQ(mesh.getFaces()[0].corner[2].reserved[3], 0x01020304u);
  ASSERT_TRUE(mesh.saveBinary((folder / "out.bin").c_str()));
  std::string out = testfiles::readFile(folder / "out.bin");
  bytes[4 + 259] = '\0';  // the name is written back NUL-terminated
  // The whole files can be compared because triangleFile writes " D3K", the default tag of
  // TestMesh. The zero normals must also come back as zero, so loading may not recompute them.
  EXPECT_EQ(out, bytes);
}

TEST(BinaryMesh, SavingRefusesWhatItCannotWriteWhole) {
  TempFolder folder;
  TestMesh empty;
  EXPECT_FALSE(empty.saveBinary((folder / "empty.bin").c_str()));
  // The refusal has to come before the file is created, or an empty file would be left behind.
  EXPECT_FALSE(testfiles::exists(folder / "empty.bin"));

  TestMesh mesh;
  ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("harvester.ase").c_str(), 1.0f, false));
  EXPECT_FALSE(mesh.saveBinary((folder / "no/such/folder/x.bin").c_str()));
  EXPECT_FALSE(mesh.saveBinary("/dev/full"));  // every write fails: disk full

  // A name longer than the field holds is refused rather than cut.
  std::string longName(300, 'x');
  meshtest::AseShape shape = meshtest::pyramid();
  // The shape keeps only the pointer, so longName must stay alive and unchanged until makeAse has
  // run.
  shape.bitmap = longName.c_str();
  ASSERT_TRUE(testfiles::writeFile(folder / "long.ase", meshtest::makeAse(shape)));
  ASSERT_TRUE(mesh.loadASE((folder / "long.ase").c_str(), 1.0f, false));
  EXPECT_EQ(std::string(mesh.getTextureName()), longName);  // held whole
  EXPECT_FALSE(mesh.saveBinary((folder / "long.bin").c_str()));
}

TEST(BinaryMesh, SavingOverAFileOnAFullDiskLeavesTheOldFile) {
  TempFolder folder;
  std::string small = folder / "small";
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  TestMesh mesh;
  ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("harvester.ase").c_str(), 1.0f, false));
  // The run hands back a single int, so each way it can end has its own value and a failing
  // comparison below shows which step was reached.
  enum { kOk, kNoFileSystem, kTooSmall, kWrittenAnyway, kOldFileChanged, kLeftovers };
  int result = testsupport::runWithDeadline(
      [&] {
        if (!testsupport::mountSmallFileSystem(small)) return static_cast<int>(kNoFileSystem);
        std::string old = small + "/harvester.bin", oldContent(60000, 'o');
        if (!testfiles::writeFile(old, oldContent)) return static_cast<int>(kNoFileSystem);
        // A small mesh file might fit beside the 60000 old bytes, and its save would then rightly
        // succeed. Below 8000 bytes the run reports that the sample is unsuitable instead.
        if (272 + mesh.getVertexCount() * 24 + mesh.getFaceCount() * 96 < 8000) return static_cast<int>(kTooSmall);
        if (mesh.saveBinary(old.c_str())) return static_cast<int>(kWrittenAnyway);
        if (testfiles::readFile(old) != oldContent) return static_cast<int>(kOldFileChanged);
        // The -A option also lists names that start with a dot. The count must be 1, the old file
        // alone, so a partly written temporary file is noticed whatever its name.
        if (std::system(("test $(ls -A '" + small + "' | wc -l) -eq 1").c_str()) != 0)
          return static_cast<int>(kLeftovers);
        return static_cast<int>(kOk);
      },
      30);
  if (result == kNoFileSystem) GTEST_SKIP() << "cannot make a small file system here (tmpfs in a mount namespace)";
  EXPECT_EQ(result, kOk);
}

TEST(BinaryMesh, FilesThatDoNotLoad) {
  // Cutting one byte from these 440 leaves the last face incomplete. The huge counts guard the
  // size calculation: in 32 bits, 272 + 24 * 0xFFFFFFFF + 96 * 0xFFFFFFFF wraps round to 152,
  // which a 440-byte file would satisfy. Index 3 is the first one outside three vertices.
  std::string good = triangleFile(3, 1);
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"no vertices", triangleFile(0, 1), {"Error|Error _faceCount <= 0 || _pointCount <= 0"}},
      {"no faces", triangleFile(3, 0), {"Error|Error _faceCount <= 0 || _pointCount <= 0"}},
      {"empty file", "", {"Error|Error _faceCount <= 0 || _pointCount <= 0"}},
      {"shorter than its counts", good.substr(0, good.size() - 1), {"Damaged mesh file"}},
      {"more vertices than the file holds", triangleFile(4, 1), {"Damaged mesh file"}},
      {"huge counts in a tiny file", triangleFile(0xFFFFFFFFu, 0xFFFFFFFFu), {"Damaged mesh file"}},
      {"a face index past the vertices", triangleFile(3, 1, 0, 3, 2), {"Damaged mesh file"}},
      {"a negative face index", triangleFile(3, 1, 0, 1, -2), {"Damaged mesh file"}},
  };
  TempFolder folder;
  for (const Case &c : cases) {
    ASSERT_TRUE(testfiles::writeFile(folder / "x.bin", c.bytes));
    MessageLog log;
    TestMesh mesh;
    EXPECT_FALSE(mesh.loadBinary((folder / "x.bin").c_str(), true)) << c.what;
    // An expected message containing '|' is compared as caption and text, one without it by
    // caption alone. This looks at the first entry, so a case needs at least one message and
    // cannot mix the two forms.
    std::vector<std::string> seen = c.messages[0].find('|') == std::string::npos ? log.captions() : log.all();
    EXPECT_EQ(seen, c.messages) << c.what << ": " << log.joined();
    EXPECT_EQ(mesh.getFaceCount(), 0u) << c.what;
    EXPECT_EQ(mesh.getVertexCount(), 0u) << c.what;
    // The load was asked for a texture, so a failed one must not leave a picture attached either.
    EXPECT_EQ(mesh.getTexture(), nullptr) << c.what;
  }
  // A file that cannot be opened fails without a message.
  MessageLog log;
  TestMesh mesh;
  EXPECT_FALSE(mesh.loadBinary((folder / "none.bin").c_str(), true));
  EXPECT_TRUE(log.all().empty());
  // A file longer than its counts loads what they announce.
  ASSERT_TRUE(testfiles::writeFile(folder / "long.bin", good + "trailing bytes"));
  EXPECT_TRUE(mesh.loadBinary((folder / "long.bin").c_str(), false));
  EXPECT_EQ(mesh.getFaceCount(), 1u);
}

TEST(BinaryMesh, TextureBesideTheFile) {
  // Declared before the meshes and so destroyed after them: the device outlives the textures they
  // own and delete.
  DXFixture device(64, 64);
  TempFolder folder;
  TestMesh source;
  // Loaded without its texture, the mesh still keeps the bitmap's name, and that name is all the
  // binary file stores of it.
  ASSERT_TRUE(source.loadASE(meshtest::sampleMesh("worm_segment.ase").c_str(), 1.0f, false));
  ASSERT_TRUE(source.saveBinary((folder / "worm.bin").c_str()));
  MessageLog log;
  TestMesh mesh;
  // Not there yet: the picture is attached and the load still succeeds.
  ASSERT_TRUE(mesh.loadBinary((folder / "worm.bin").c_str(), true));
  EXPECT_EQ(log.captions(), std::vector<std::string>{"Could not load texture"});
  EXPECT_NE(mesh.getTexture(), nullptr);
  EXPECT_TRUE(mesh.isTextureOwned());
  log.clear();
  ASSERT_TRUE(
      testfiles::writeFile(folder / "worm_segment.png", testfiles::readFile(meshtest::sampleMesh("worm_segment.png"))));
  // The same mesh loads again, so the picture left from the failed attempt has to give way to the
  // new one.
  ASSERT_TRUE(mesh.loadBinary((folder / "worm.bin").c_str(), true));
  EXPECT_TRUE(log.all().empty()) << log.joined();
  ASSERT_NE(mesh.getTexture(), nullptr);
  EXPECT_EQ(mesh.getTexture()->getWidth(), 256.0f);

  // An empty texture name still asks for a texture, at the folder itself.
  ASSERT_TRUE(source.loadTextMesh(meshtest::sampleMesh("worm_segment.txt").c_str(), 1.0f, false));
  ASSERT_TRUE(source.saveBinary((folder / "plain.bin").c_str()));
  log.clear();
  // This differs from loadASE, where an empty bitmap name makes no texture and shows no message.
  EXPECT_TRUE(mesh.loadBinary((folder / "plain.bin").c_str(), true));
  EXPECT_EQ(log.captions(), std::vector<std::string>{"Could not load texture"});
}
