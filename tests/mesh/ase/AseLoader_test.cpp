// Loading ASE files: geometry scaled and centred with normals, texture
// coordinates with v turned over, the bitmap beside the mesh, the keywords'
// exact spelling, and the messages of the files that do not load.
#include <cmath>

#include "mesh/MeshFile.h"
#include "mesh/MeshTestSupport.h"
#include "support/DXFixture.h"

using meshtest::AseShape;
using meshtest::MessageLog;
using meshtest::TestMesh;
using testfiles::TempFolder;

namespace {

// Tests write ASE text into a temporary folder, or take a generated sample, load it through a
// TestMesh and check the arrays, the texture state and the collected messages. AseFile holds the
// folder beside the path, so the file's folder lives as long as the test uses it, and the folder
// is declared first because the path is built from it. A MessageLog has to exist before the load
// it watches, since its hook is set by its constructor and removed by its destructor. All logs
// share one static list, which each new log empties. Where a texture is asked for, a DXFixture is
// created ahead of the mesh.
struct AseFile {
  TempFolder folder;
  std::string path;
  explicit AseFile(const std::string &text, const std::string &name = "shape.ase") : path(folder / name) {
    EXPECT_TRUE(testfiles::writeFile(path, text));
  }
};

}  // namespace

TEST(AseLoader, LoadsAnExport) {
  MessageLog log;
  AseFile file(meshtest::makeAse(meshtest::pyramid()));
  TestMesh mesh;
  // The third argument switches off the picture but not the name: the checks at the end expect the
  // *BITMAP path to be kept although no texture exists.
  ASSERT_TRUE(mesh.loadASE(file.path.c_str(), 2.0f, false)) << log.joined();
  EXPECT_TRUE(log.all().empty()) << log.joined();
  EXPECT_EQ(mesh.loadedCount, 1);
  ASSERT_EQ(mesh.getVertexCount(), 5u);
  ASSERT_EQ(mesh.getFaceCount(), 6u);
  const MeshVertex *v = mesh.getVertices();
  // Scaled by 2 (apex z 40, base -20..20), then centred: the z box 0..40 moves by 20.
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[0].z, 20.0f);
  EXPECT_EQ(v[1].x, -20.0f);
  EXPECT_EQ(v[1].y, -20.0f);
  EXPECT_EQ(v[1].z, -20.0f);
  const MeshFace *f = mesh.getFaces();
  // pyramid() gives face 1 as {0, 2, 3}. The index order must survive the load, because the order
  // of the corners decides which way the face normal points.
  EXPECT_EQ(f[1].a, 0);
  EXPECT_EQ(f[1].b, 2);
  EXPECT_EQ(f[1].c, 3);
  // Every face points away from the pyramid's inside; the base straight down.
  for (uint32_t i = 0; i < 6; ++i) {
    const MeshVertex &a = v[f[i].a], &b = v[f[i].b], &c = v[f[i].c];
    // Adding 10 to z measures the face's centre from (0, 0, -10), a point inside the centred
    // pyramid. An outward normal then gives a positive dot product. For the base the centre is at
    // z -20, so cz is -10, and with nz -1 the product is 10.
    float cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3, cz = (a.z + b.z + c.z) / 3 + 10;
    EXPECT_GT(f[i].nx * cx + f[i].ny * cy + f[i].nz * cz, 0.0f) << i;
    EXPECT_NEAR(std::sqrt(f[i].nx * f[i].nx + f[i].ny * f[i].ny + f[i].nz * f[i].nz), 1.0, 1e-6);
  }
  // Exact equality works here because the base lies flat in z, so its normal has no x or y part to
  // bring in rounding.
  EXPECT_EQ(f[4].nz, -1.0f);
  // The apex: faces 0 and 1. A base corner (3): faces 1 and 2.
  EXPECT_EQ(v[0].nx, (f[0].nx + f[1].nx) / 2);
  // The expected vertex normal is the mean of the first two faces that use the vertex, not of all
  // of them: the apex is in faces 0 to 3, vertex 3 in faces 1, 2, 4 and 5. The mean is not brought
  // back to unit length. Faces 0 and 1 have normals of about (0, -0.894, 0.447) and (0.894, 0,
  // 0.447), so the apex gets (0.447, -0.447, 0.447), whose length is about 0.775.
  EXPECT_EQ(v[0].nz, (f[0].nz + f[1].nz) / 2);
  EXPECT_EQ(v[3].ny, (f[1].ny + f[2].ny) / 2);
  // Texture coordinates of face 1 (texture vertices 0, 2, 3), v turned over.
  EXPECT_EQ(f[1].corner[0].u, 0.5f);
  // The loader stores 1 - v: texture vertices 0, 2 and 3 have v 1, 0 and 0.25, which become 0, 1
  // and 0.75. u is kept as written.
  EXPECT_EQ(f[1].corner[0].v, 0.0f);
  EXPECT_EQ(f[1].corner[1].u, 1.0f);
  EXPECT_EQ(f[1].corner[1].v, 1.0f);
  EXPECT_EQ(f[1].corner[2].v, 0.75f);
  // Reserved words are written to binary files along with the rest of the face, so a text load has
  // to give them a defined value.
  EXPECT_EQ(f[1].corner[2].reserved[0], 0u);
  EXPECT_STREQ(mesh.getTextureName(), "C:\\maps\\skin.png");
  EXPECT_EQ(mesh.getTexture(), nullptr);  // loadTexture false
  EXPECT_FALSE(mesh.isTextureOwned());
}

// A missing entry and an empty name both leave the texture name empty, so the name alone cannot
// tell them apart. The u of face 0's first corner does: it is 0.5 from texture vertex 0 when
// coordinates were read, and 0 when they were not.
TEST(AseLoader, TheBitmapEntryDecidesAboutTextureCoordinates) {
  struct Case {
    const char *bitmap;
    bool coordinates;
    const char *name;
  } cases[] = {
      {nullptr, false, ""},  // no *BITMAP: texture coordinates are not read
      {"", true, ""},        // an empty name: they are, and no texture is made
      {"C:\\maps\\skin.png", true, "C:\\maps\\skin.png"},
  };
  for (const Case &c : cases) {
    AseShape shape = meshtest::pyramid();
    shape.bitmap = c.bitmap;
    AseFile file(meshtest::makeAse(shape));
    MessageLog log;
    // Declared before the mesh so that it is destroyed after it: the mesh frees its picture while
    // the device still exists.
    DXFixture device(64, 64);
    TestMesh mesh;
    ASSERT_TRUE(mesh.loadASE(file.path.c_str(), 1.0f, true)) << c.name;
    EXPECT_EQ(mesh.getFaces()[0].corner[0].u, c.coordinates ? 0.5f : 0.0f) << c.name;
    EXPECT_STREQ(mesh.getTextureName(), c.name);
    // The named bitmap is not beside the file: the picture stays attached, owned.
    bool made = c.name[0] != 0;
    EXPECT_EQ(mesh.getTexture() != nullptr, made) << c.name;
    EXPECT_EQ(mesh.isTextureOwned(), made) << c.name;
    // A bitmap that cannot be loaded is reported but does not fail the load, which is why loadASE
    // is asserted true for all three cases.
    EXPECT_EQ(log.captions(), made ? std::vector<std::string>{"Could not load texture"} : std::vector<std::string>{})
        << c.name;
  }
}

// The ASE text names C:\maps\skin.png, and the picture is found although that folder plays no
// part. The file is a copy of rock.png, 256 wide, so the width shows that its contents were really
// read and that it is not just an attached, empty picture.
TEST(AseLoader, TextureFileBesideTheMeshOrInTheCurrentFolder) {
  DXFixture device(64, 64);
  TempFolder folder;
  ASSERT_TRUE(testfiles::makeFolder(folder / "models"));
  std::string png = testfiles::readFile(meshtest::sampleMesh("rock.png"));
  ASSERT_TRUE(testfiles::writeFile(folder / "models/skin.png", png));
  ASSERT_TRUE(testfiles::writeFile(folder / "models/shape.ase", meshtest::makeAse(meshtest::pyramid())));
  MessageLog log;
  {
    TestMesh mesh;
    ASSERT_TRUE(mesh.loadASE((folder / "models/shape.ase").c_str(), 1.0f, true));
    ASSERT_NE(mesh.getTexture(), nullptr);
    EXPECT_EQ(mesh.getTexture()->getWidth(), 256.0f);
  }
  {
    // A mesh name written on Windows, with a backslash for its folder.
    testfiles::ScopedWorkingDirectory cwd(folder.path());
    TestMesh mesh;
    // The name is relative, so it resolves through the working directory set above. The backslash
    // has to be understood twice: to open the mesh, and to find the folder the bitmap is looked
    // for in.
    ASSERT_TRUE(mesh.loadASE("models\\shape.ase", 1.0f, true));
    ASSERT_NE(mesh.getTexture(), nullptr);
    EXPECT_EQ(mesh.getTexture()->getWidth(), 256.0f);
  }
  {
    // No folder in the mesh name: the bitmap is looked for in the current folder.
    testfiles::ScopedWorkingDirectory cwd(folder / "models");
    // If the change of folder had failed, the relative names below would be looked up in the wrong
    // place, so the test stops here.
    ASSERT_TRUE(cwd.changed());
    TestMesh mesh;
    ASSERT_TRUE(mesh.loadASE("shape.ase", 1.0f, true));
    ASSERT_NE(mesh.getTexture(), nullptr);
    EXPECT_EQ(mesh.getTexture()->getWidth(), 256.0f);
  }
  // A texture that fails to load leaves loadASE true, so an empty log is part of the proof for all
  // three loads.
  EXPECT_TRUE(log.all().empty()) << log.joined();
}

// The path is the mesh's folder, with backslashes turned into slashes, followed by what stands
// after the last slash, backslash or colon of the bitmap name. So a/b\c/ship.ase with
// maps/wall.bmp gives a/b/c/wall.bmp. An empty bitmap name leaves the folder with its slash.
TEST(AseLoader, TexturePaths) {
  struct Case {
    const char *mesh, *bitmap, *path;
  } cases[] = {
      {"data/ship.ase", "wall.bmp", "data/wall.bmp"},
      {"data\\ship.ase", "C:\\maps\\wall.bmp", "data/wall.bmp"},  // the bitmap's last component only
      {"a/b\\c/ship.ase", "maps/wall.bmp", "a/b/c/wall.bmp"},
      {"ship.ase", "C:\\maps\\wall.bmp", "wall.bmp"},  // no folder: the current folder
      {"/ship.ase", "wall.bmp", "/wall.bmp"},
      {"data/ship.ase", "C:wall.bmp", "data/wall.bmp"},
      {"data/ship.ase", "", "data/"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kengine::mesh::texturePath(c.mesh, c.bitmap), c.path) << c.mesh << " " << c.bitmap;
}

TEST(AseLoader, KeywordsAndEntries) {
  AseShape pyramid = meshtest::pyramid();
  std::string good = meshtest::makeAse(pyramid);
  AseShape withoutBitmap = pyramid;
  withoutBitmap.bitmap = nullptr;
  std::string noBitmap = meshtest::makeAse(withoutBitmap);
  auto replaced = [&](const std::string &from, const std::string &to) {
    std::string t = good;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct Case {
    const char *what;
    std::string text;
    bool loads;
    std::vector<std::string> captions;
  } cases[] = {
      {"well formed", good, true, {}},
      {"LF line ends", meshtest::makeAse(pyramid, "\n"), true, {}},
      {"*MESH_NUMFACES and a tab", replaced("*MESH_NUMFACES 6", "*MESH_NUMFACES\t6"), true, {}},
      {"*MESH_NUMFACES and a line end", replaced("*MESH_NUMFACES 6", "*MESH_NUMFACES\r\n6"), true, {}},
      {"*MESH_NUMFACES run into the count",
       replaced("*MESH_NUMFACES 6", "*MESH_NUMFACES6"),
       false,
       {"No faces in this asc"}},
      {"*MESH_VERTEX and a tab", replaced("*MESH_VERTEX    0", "*MESH_VERTEX\t0"), true, {}},
      {"*MESH_NUMVERTEX needs no space", replaced("*MESH_NUMVERTEX 5", "*MESH_NUMVERTEX\t5"), true, {}},
      {"no vertex count", replaced("*MESH_NUMVERTEX 5", "*MESH_NUMVERTICES"), false, {"No Vertices"}},
      {"vertex count 0", replaced("*MESH_NUMVERTEX 5", "*MESH_NUMVERTEX 0"), false, {"No Vertices"}},
      {"negative vertex count", replaced("*MESH_NUMVERTEX 5", "*MESH_NUMVERTEX -5"), false, {"No Vertices"}},
      {"face count 0", replaced("*MESH_NUMFACES 6", "*MESH_NUMFACES 0"), false, {"No faces in this asc"}},
      {"no face list", replaced("*MESH_FACE_LIST", "*MESH_FACES"), false, {"no faces node found! (*MESH_FACE_LIST)"}},
      {"no vertex list", replaced("*MESH_VERTEX_LIST", "*MESH_VERTICES"), false, {"Damaged mesh file"}},
      {"fewer vertices than counted", replaced("*MESH_NUMVERTEX 5", "*MESH_NUMVERTEX 6"), false, {"Damaged mesh file"}},
      // A number that is not there is taken from further on: here the last vertex's z
      // comes from face 0's line, and the face list is then behind the cursor.
      {"a vertex without its z",
       replaced("\t-10.0000\t10.0000\t0.0000", "\t-10.0000\t10.0000"),
       false,
       {"no faces node found! (*MESH_FACE_LIST)"}},
      {"fewer faces than counted", replaced("*MESH_NUMFACES 6", "*MESH_NUMFACES 13"), false, {"Damaged mesh file"}},
      {"face index past the vertices",
       replaced("A:    1 B:    3 C:    2", "A:    1 B:    5 C:    2"),
       false,
       {"Damaged mesh file"}},
      {"negative face index",
       replaced("A:    1 B:    3 C:    2", "A:    1 B:   -1 C:    2"),
       false,
       {"Damaged mesh file"}},
      {"texture face index past the texture vertices",
       replaced("*MESH_TFACE 5\t1\t3\t2", "*MESH_TFACE 5\t1\t3\t5"),
       false,
       {"Damaged mesh file"}},
      {"texture vertices missing", replaced("*MESH_NUMTVERTEX 5", "*MESH_NUMTVERTEX 9"), false, {"Damaged mesh file"}},
      // The name runs to the next quote in the file.
      {"bitmap name without its closing quote", replaced("skin.png\"", "skin.png"), true, {}},
      {"bitmap name with no quote after it", noBitmap + "*BITMAP skin.png\r\n", false, {"Damaged mesh file"}},
  };
  for (const Case &c : cases) {
    AseFile file(c.text);
    MessageLog log;
    TestMesh mesh;
    EXPECT_EQ(mesh.loadASE(file.path.c_str(), 1.0f, false), c.loads) << c.what;
    EXPECT_EQ(log.captions(), c.captions) << c.what << ": " << log.joined();
    if (!c.loads) {
      EXPECT_EQ(mesh.getVertexCount(), 0u) << c.what;
      EXPECT_EQ(mesh.getFaceCount(), 0u) << c.what;
      EXPECT_EQ(mesh.loadedCount, 0) << c.what;
    }
  }
}

// Eight texture faces for six faces give a message, but the mesh loads. Indices are checked just
// for the texture faces in use: {9, 9, 9} is harmless as the eighth entry, while index 5 in the
// sixth entry fails the load in KeywordsAndEntries.
TEST(AseLoader, MoreTextureFacesThanFaces) {
  AseShape shape = meshtest::pyramid();
  shape.tfaces.push_back({4, 4, 4});
  shape.tfaces.push_back({9, 9, 9});  // past the texture vertices, but never used
  AseFile file(meshtest::makeAse(shape));
  MessageLog log;
  TestMesh mesh;
  ASSERT_TRUE(mesh.loadASE(file.path.c_str(), 1.0f, false));
  EXPECT_EQ(log.captions(), std::vector<std::string>{"Texture mapping count doesn't match polygon count"});
  EXPECT_EQ(mesh.getFaces()[5].corner[0].u, 0.0f);  // face 5: texture vertices 1, 3, 2
  EXPECT_EQ(mesh.getFaces()[5].corner[1].v, 0.75f);
}

// Too few texture faces pass without a message, unlike too many. Two entries serve faces 0 and 1.
TEST(AseLoader, FewerTextureFacesLeaveTheRestAtZero) {
  AseShape shape = meshtest::pyramid();
  shape.tfaces.resize(2);
  AseFile file(meshtest::makeAse(shape));
  MessageLog log;
  TestMesh mesh;
  ASSERT_TRUE(mesh.loadASE(file.path.c_str(), 1.0f, false));
  EXPECT_TRUE(log.all().empty()) << log.joined();
  EXPECT_EQ(mesh.getFaces()[1].corner[1].u, 1.0f);
  // v is 0 here and not 1, so the turning over is not applied to corners that had no texture face.
  for (const MeshFaceCorner &corner : mesh.getFaces()[2].corner) EXPECT_TRUE(corner.u == 0 && corner.v == 0);
}

TEST(AseLoader, MissingFile) {
  MessageLog log;
  TestMesh mesh;
  TempFolder folder;
  EXPECT_FALSE(mesh.loadASE((folder / "none.ase").c_str(), 1.0f, true));
  EXPECT_FALSE(mesh.loadASE(folder.path().c_str(), 1.0f, true));  // a folder opens, but cannot be read
  // Whole messages are compared because the text must carry the path as it was given. One log and
  // one mesh serve both loads, so the order counts too.
  EXPECT_EQ(log.all(),
            (std::vector<std::string>{"File not found|" + (folder / "none.ase"), "File not found|" + folder.path()}));
}

// The files the content generator writes: every count as announced, every
// index inside its array, normals of unit length, the texture loaded.
TEST(AseLoader, GeneratedSampleMeshes) {
  DXFixture device(64, 64);
  for (const char *name : {"harvester", "worm_segment", "rock"}) {
    std::string path = meshtest::sampleMesh(std::string(name) + ".ase");
    std::string text = testfiles::readFile(path);
    // Reads an announced count from the text without using the loader, so the two can be compared.
    // The added space keeps a longer keyword from matching, and stoul skips it. A keyword that is
    // missing gives 0.
    auto count = [&](const std::string &keyword) {
      size_t at = text.find(keyword + " ");
      return at == std::string::npos ? 0u : static_cast<uint32_t>(std::stoul(text.substr(at + keyword.size())));
    };
    MessageLog log;
    TestMesh mesh;
    ASSERT_TRUE(mesh.loadASE(path.c_str(), 1.0f, true)) << name << ": " << log.joined();
    EXPECT_TRUE(log.all().empty()) << name << ": " << log.joined();
    EXPECT_EQ(mesh.getVertexCount(), count("*MESH_NUMVERTEX")) << name;
    EXPECT_EQ(mesh.getFaceCount(), count("*MESH_NUMFACES")) << name;
    EXPECT_EQ(mesh.getFaceCount(), count("*MESH_NUMTVFACES")) << name;
    // The name keeps the full path from the file, even though the picture was loaded from beside
    // the mesh.
    EXPECT_EQ(mesh.getTextureName(), "C:\\3dsmax\\maps\\" + std::string(name) + ".png");
    ASSERT_NE(mesh.getTexture(), nullptr);
    EXPECT_EQ(mesh.getTexture()->getWidth(), 256.0f) << name;
    // Starting from 0 is sound because a centred box contains the origin. A mesh lying wholly on
    // one side would keep a 0 at one end and fail the symmetry check below.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < mesh.getVertexCount(); ++i) {
      const MeshVertex &v = mesh.getVertices()[i];
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
      // The tolerance is wide because vertex normals are means that are not normalised again, as
      // with the pyramid's apex at 0.775. Face normals are held to 1e-5 below.
      EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0, 0.3) << name << " vertex " << i;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lo[k], -hi[k], 1e-3) << name;  // centred
    for (uint32_t i = 0; i < mesh.getFaceCount(); ++i) {
      const MeshFace &f = mesh.getFaces()[i];
      EXPECT_NEAR(std::sqrt(f.nx * f.nx + f.ny * f.ny + f.nz * f.nz), 1.0, 1e-5) << name << " face " << i;
      for (const MeshFaceCorner &corner : f.corner) {
        // u may run up to 2, past one width of the picture, while v has to stay within 0 and 1.
        EXPECT_TRUE(corner.u >= 0 && corner.u <= 2 && corner.v >= 0 && corner.v <= 1) << name << " face " << i;
      }
    }
  }
}

// A file laid out as the Q3Map2 map compiler writes ASE models
// (data/make_q3map2_ase.py): tabs after the keywords and between the
// numbers, tab indents, CR LF line ends, the normals block last.
TEST(AseLoader, FilesWrittenTheQ3Map2Way) {
  MessageLog log;
  TestMesh mesh;
  std::string path = std::string(KENGINE_TEST_DATA) + "/q3map2_box.ase";
  ASSERT_TRUE(mesh.loadASE(path.c_str(), 1.0f, false)) << log.joined();
  EXPECT_TRUE(log.all().empty()) << log.joined();
  ASSERT_EQ(mesh.getVertexCount(), 8u);
  ASSERT_EQ(mesh.getFaceCount(), 12u);
  // Corners (+-32, +-16, 0 or 64), centred: z becomes +-32.
  const MeshVertex *v = mesh.getVertices();
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(std::fabs(v[i].x), 32.0f) << i;
    EXPECT_EQ(std::fabs(v[i].y), 16.0f) << i;
    EXPECT_EQ(v[i].z, i < 4 ? -32.0f : 32.0f) << i;
  }
  EXPECT_EQ(v[3].x, 32.0f);
  EXPECT_EQ(v[3].y, 16.0f);
  const MeshFace *f = mesh.getFaces();
  EXPECT_EQ(f[7].a, 7);
  EXPECT_EQ(f[7].b, 5);
  EXPECT_EQ(f[7].c, 1);
  EXPECT_EQ(f[0].nz, -1.0f);  // the bottom faces down
  // Face 1 uses texture vertices 3, 1, 0: (1, 1), (1, 0), (0, 0), v turned over.
  EXPECT_EQ(f[1].corner[0].u, 1.0f);
  EXPECT_EQ(f[1].corner[0].v, 0.0f);
  EXPECT_EQ(f[1].corner[1].u, 1.0f);
  EXPECT_EQ(f[1].corner[1].v, 1.0f);
  EXPECT_EQ(f[1].corner[2].u, 0.0f);
  EXPECT_STREQ(mesh.getTextureName(), "..\\textures\\base_wall\\concrete.tga");
}
