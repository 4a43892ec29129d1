// What both meshes share: construction defaults, the shade-mode dispatch of
// draw, stored settings, and who owns and deletes the texture picture.
#include "KMesh3D.h"

#include "mesh/MeshTestSupport.h"
#include "support/DXFixture.h"

using meshtest::MessageLog;
using meshtest::TestMesh;
using meshtest::TrackedPicture;
using testfiles::TempFolder;

TEST(KMesh3D, ConstructionDefaults) {
  TestMesh mesh;
  EXPECT_EQ(mesh.getTexture(), nullptr);
  EXPECT_FALSE(mesh.isTextureOwned());
  EXPECT_STREQ(mesh.getTextureName(), "");
  EXPECT_FALSE(mesh.isBlendingEnabled());
  EXPECT_EQ(mesh.getOpacity(), 1.0f);
  EXPECT_EQ(mesh.getScaleX(), 1.0f);
  EXPECT_EQ(mesh.getScaleY(), 1.0f);
  EXPECT_EQ(mesh.getScaleZ(), 1.0f);
  EXPECT_EQ(mesh.getShadeMode(), 0);
  EXPECT_EQ(mesh.getVertexCount(), 0u);
  EXPECT_EQ(mesh.getFaceCount(), 0u);
  EXPECT_EQ(mesh.getVertices(), nullptr);
  EXPECT_EQ(mesh.getFaces(), nullptr);
  EXPECT_EQ(mesh.getBlendDestination(), 6u);  // setBlendMode(true) ran
}

TEST(KMesh3D, DrawFollowsTheShadeMode) {
  struct Case {
    int mode;
    std::vector<std::string> calls;
  } cases[] = {{0, {"flat"}}, {1, {"smooth"}}, {2, {}}, {-1, {}}};
  for (const Case &c : cases) {
    TestMesh mesh;
    mesh.setShadeMode(c.mode);
    mesh.draw(1, 2, 3, 0, 0, 0);
    EXPECT_EQ(mesh.calls, c.calls) << c.mode;
  }
}

TEST(KMesh3D, StoresScaleAndBlending) {
  TestMesh mesh;
  mesh.setScale(2, 3, 4);
  mesh.setBlending(true, 0.25f);
  EXPECT_EQ(mesh.getScaleX(), 2.0f);
  EXPECT_EQ(mesh.getScaleY(), 3.0f);
  EXPECT_EQ(mesh.getScaleZ(), 4.0f);
  EXPECT_TRUE(mesh.isBlendingEnabled());
  EXPECT_EQ(mesh.getOpacity(), 0.25f);
  mesh.setBlendMode(false);
  EXPECT_EQ(mesh.getBlendDestination(), 7u);
}

// The mesh deletes the texture it made, never the caller's.
TEST(KMesh3D, TextureOwnership) {
  DXFixture device(64, 64);
  MessageLog log;
  TestMesh mesh;
  bool ownDeleted = false;
  mesh.textureDeleted = &ownDeleted;
  ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("rock.ase").c_str(), 1.0f, true)) << log.joined();
  ASSERT_NE(mesh.getTexture(), nullptr);
  EXPECT_TRUE(mesh.isTextureOwned());

  // Handing the mesh its own texture changes nothing.
  mesh.setTexture(mesh.getTexture());
  EXPECT_FALSE(ownDeleted);
  EXPECT_TRUE(mesh.isTextureOwned());

  bool callersDeleted = false;
  TrackedPicture *callers = new TrackedPicture(&callersDeleted);
  mesh.setTexture(callers);
  EXPECT_TRUE(ownDeleted);
  EXPECT_FALSE(mesh.isTextureOwned());
  EXPECT_EQ(mesh.getTexture(), callers);

  mesh.freeMesh();
  EXPECT_FALSE(callersDeleted);
  EXPECT_EQ(mesh.getTexture(), callers);  // stays attached, the caller's
  EXPECT_EQ(mesh.getFaceCount(), 0u);

  // Loads that fail, or that make no texture, leave the caller's picture alone.
  TempFolder folder;
  ASSERT_TRUE(testfiles::writeFile(folder / "bad.ase", "*MESH_NUMVERTEX 0"));
  EXPECT_FALSE(mesh.loadASE((folder / "bad.ase").c_str(), 1.0f, true));
  EXPECT_FALSE(mesh.loadBinary((folder / "bad.ase").c_str(), true));
  EXPECT_TRUE(mesh.loadTextMesh(meshtest::sampleMesh("rock.txt").c_str(), 1.0f, true));
  EXPECT_EQ(mesh.getTexture(), callers);
  EXPECT_FALSE(mesh.isTextureOwned());
  { TestMesh other; }
  EXPECT_FALSE(callersDeleted);

  // A load that makes its own texture takes the caller's picture off, without deleting it.
  ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("rock.ase").c_str(), 1.0f, true));
  EXPECT_NE(mesh.getTexture(), callers);
  EXPECT_TRUE(mesh.isTextureOwned());
  EXPECT_FALSE(callersDeleted);
  delete callers;
}

TEST(KMesh3D, DestructorDeletesTheOwnedTexture) {
  DXFixture device(64, 64);
  bool deleted = false;
  {
    TestMesh mesh;
    mesh.textureDeleted = &deleted;
    ASSERT_TRUE(mesh.loadASE(meshtest::sampleMesh("worm_segment.ase").c_str(), 1.0f, true));
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
}
