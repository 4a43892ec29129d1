/*
 * Draws meshes on the software device from triangle lists built once per load. The device, screen
 * size, mode and perspective are static in Shared and so common to all meshes: begin3D sets the
 * mode, a default perspective, the light and the render states, and the draws that follow rely on
 * them until end3D. Each draw sends its own transforms, blending, material and texture before its
 * primitive call, so different meshes can follow one another. Without a device, begin3D still
 * records mode and perspective, while draws do nothing.
 */
#include "KMesh3DDX.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "KGraphicDX.h"
#include "graphics/dx/DXPictureShared.h"
#include "mesh/dx/DXMeshShared.h"
#include "platform/softdevice/Device.h"

using namespace kengine::softdevice;

kengine::softdevice::Device *KMesh3DDX::Shared::device = nullptr;
float KMesh3DDX::Shared::screenWidth = 640.0f;
float KMesh3DDX::Shared::screenHeight = 480.0f;
bool KMesh3DDX::Shared::orthoMode = false;
KMatrix KMesh3DDX::Shared::perspective = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// drawList hands the list's memory straight to the device. Only the size is checked here; the
// order of the fields must be kept equal by hand.
static_assert(sizeof(KMeshDrawVertex) == sizeof(Vertex), "drawing vertices are the device's FVF_VERTEX");

// The size is stored even when the device is null.
void KMesh3DDX::Shared::setMeshDevice(int width, int height, Device *newDevice) {
  device = newDevice;
  screenWidth = static_cast<float>(width);
  screenHeight = static_cast<float>(height);
}

namespace {

Matrix toDevice(const KMatrix &m) {
  Matrix r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

// The identity with its third row negated: z mirrored.
KMatrix mirrorZ() {
  KMatrix m;
  matrixIdentity(&m);
  m.m[2][2] = -1.0f;
  return m;
}

// The device covers a pixel when its corner point lies inside a triangle,
// OpenGL when its centre does: a projection followed by this shift of half a
// pixel up and left shows a mesh on the pixels OpenGL gives it.
KMatrix pixelCentres(const KMatrix &projection) {
  KMatrix shift, out;
  matrixIdentity(&shift);
  // The visible range is 2 units wide, so half a pixel is 1 / width: 0.0015625 at 640. In the
  // fourth row the shift is scaled by w, and the later division by w leaves it the same at every
  // depth.
  shift.m[3][0] = -1.0f / KMesh3DDX::Shared::screenWidth;
  shift.m[3][1] = 1.0f / KMesh3DDX::Shared::screenHeight;
  return *matrixMultiply(&out, &projection, &shift);
}

KMatrix orthoProjection() {
  KMatrix m;
  matrixOrtho(&m, KMesh3DDX::Shared::screenWidth, KMesh3DDX::Shared::screenHeight, -500.0f, 500.0f);
  return pixelCentres(m);
}

Material meshMaterial(float alpha) {
  Material m;
  m.diffuse = {1, 1, 1, alpha};
  m.ambient = {0.5f, 0.5f, 0.5f, 0.5f};
  m.specular = {1, 1, 1, 1};
  m.emissive = {0, 0, 0, 0};
  m.power = 50;
  return m;
}

}  // namespace

// Inside a constructor this runs this class's setBlendMode, even for a derived object, so both
// blend factors are set before any draw.
KMesh3DDX::KMesh3DDX() {
  setBlendMode(true);
  matrixIdentity(&m_projection);
}

KMesh3DDX::~KMesh3DDX() { KMesh3DDX::freeMesh(); }

KGraphic *KMesh3DDX::newTexturePicture() { return new (std::nothrow) KGraphicDX(); }

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void KMesh3DDX::freeMesh() {
  std::vector<KMeshDrawVertex>().swap(m_flatList);
  std::vector<KMeshDrawVertex>().swap(m_smoothList);
  KMesh3D::freeMesh();
}

// Rebuilds both lists from m_faces and m_vertices. The vertex lookups are unchecked, so each face
// must name existing vertices.
void KMesh3DDX::meshLoaded() {
  m_flatList.clear();
  m_smoothList.clear();
  m_flatList.reserve(m_faces.size() * 3);
  m_smoothList.reserve(m_faces.size() * 3);
  // Corners a, c, b: the device's clockwise front faces.
  static const int order[3] = {0, 2, 1};
  for (const MeshFace &f : m_faces) {
    const int32_t index[3] = {f.a, f.b, f.c};
    // k selects the vertex and its texture corner together, which keeps them paired: a face 4, 7,
    // 9 gives vertices 4, 9, 7 with corners 0, 2, 1.
    for (int k : order) {
      const MeshVertex &v = m_vertices[static_cast<size_t>(index[k])];
      const MeshFaceCorner &c = f.corner[k];
      m_flatList.push_back({v.x, v.y, v.z, f.nx, f.ny, f.nz, c.u, c.v});
      m_smoothList.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, c.u, c.v});
    }
  }
}

void KMesh3DDX::setBlendMode(bool alphaBlend) {
  m_blendSource = BLEND_SRCALPHA;
  // False selects another destination factor; it does not turn blending off, which m_blendEnabled
  // decides in drawList.
  m_blendDestination = alphaBlend ? BLEND_INVSRCALPHA : BLEND_DESTALPHA;
}

void KMesh3DDX::setPerspective(double fovY, double aspect, double zNear, double zFar) {
  // The factor turns degrees into half the angle in radians: 45 gives about 0.3927, with tangent
  // 0.4142, so a zNear of 0.1 makes ymax 0.0414.
  double ymax = zNear * std::tan(fovY * 0.0087266465028127);
  double xmax = ymax * aspect;
  matrixPerspectiveOffCenter(&m_projection, static_cast<float>(xmax), static_cast<float>(ymax),
                             static_cast<float>(zNear), static_cast<float>(zFar));
  // Draws read the shared copy, so the last call on any mesh counts for all of them.
  Shared::perspective = m_projection;
}

void KMesh3DDX::begin3D(bool clearDepth, bool ortho) {
  float w = Shared::screenWidth, h = Shared::screenHeight;
  // Replaces an earlier perspective; a caller wanting another one must call setPerspective after
  // begin3D.
  setPerspective(45, w / h, 0.1f, 500);
  Shared::orthoMode = ortho;
  Device *d = Shared::device;
  if (!d) return;
  d->setRenderState(RS_ZENABLE, ZB_TRUE);
  d->setRenderState(RS_CULLMODE, CULL_NONE);
  d->setRenderState(RS_COLORVERTEX, 1);
  // Textures and colours follow the surfaces seen at an angle.
  d->setRenderState(RS_TEXTUREPERSPECTIVE, 1);
  d->setViewport(Viewport{0, 0, static_cast<int>(w), static_cast<int>(h), 0.0f, 1.0f});
  KMatrix mirror = mirrorZ();
  d->setTransform(TRANSFORM_VIEW, toDevice(mirror));
  d->setTransform(TRANSFORM_PROJECTION, toDevice(ortho ? orthoProjection() : pixelCentres(Shared::perspective)));
  if (clearDepth) {
    Rect r{0, 0, static_cast<int>(w), static_cast<int>(h)};
    d->clear(1, &r, CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  }
  Light light;
  light.type = LIGHT_POINT;
  light.diffuse = {1, 1, 1, 1};
  light.specular = {1, 1, 1, 1};
  light.ambient = {0, 0, 0, 1};
  light.position = {0, 0, 1100};
  light.direction = {0, 0, 1};
  light.range = LIGHT_RANGE_MAX;
  light.falloff = 1;
  light.attenuation0 = 1;
  d->lightEnable(0, true);
  d->setLight(0, light);
  // The drawing vertices carry no colour, so every colour comes from the material, which is also
  // how drawList passes the opacity.
  d->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
  d->setRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
  d->setRenderState(RS_AMBIENTMATERIALSOURCE, MCS_MATERIAL);
  d->setRenderState(RS_EMISSIVEMATERIALSOURCE, MCS_MATERIAL);
  d->setMaterial(meshMaterial(1.0f));
  d->setRenderState(RS_LIGHTING, 1);
  d->setRenderState(RS_AMBIENT, 0x00FFFFFFu);
}

// Resets the device but not Shared. A draw made after it still sets its transforms, yet runs
// without lighting and depth test.
void KMesh3DDX::end3D() {
  Device *d = Shared::device;
  if (!d) return;
  Matrix id = Matrix::identity();
  d->setTransform(TRANSFORM_WORLD, id);
  d->setTransform(TRANSFORM_VIEW, id);
  d->setTransform(TRANSFORM_PROJECTION, id);
  d->setRenderState(RS_LIGHTING, 0);
  d->setRenderState(RS_ZENABLE, ZB_FALSE);
  d->setRenderState(RS_CULLMODE, CULL_NONE);
  d->setRenderState(RS_COLORVERTEX, 1);
  // Back to what the pictures draw with.
  d->setRenderState(RS_TEXTUREPERSPECTIVE, 0);
  d->setRenderState(RS_SHADEMODE, SHADE_GOURAUD);
  d->lightEnable(0, false);
}

void KMesh3DDX::drawFlat(float x, float y, float z, float rx, float ry, float rz) {
  drawList(m_flatList, true, x, y, z, rx, ry, rz);
}

void KMesh3DDX::drawSmooth(float x, float y, float z, float rx, float ry, float rz) {
  drawList(m_smoothList, false, x, y, z, rx, ry, rz);
}

void KMesh3DDX::drawList(const std::vector<KMeshDrawVertex> &list, bool flat, float x, float y, float z, float rx,
                         float ry, float rz) {
  Device *d = Shared::device;
  if (!d || list.empty()) return;
  float w = Shared::screenWidth, h = Shared::screenHeight;
  // Rebuilt for each draw, so a setPerspective call since begin3D takes effect.
  KMatrix projection = Shared::orthoMode ? orthoProjection() : pixelCentres(Shared::perspective);
  d->setTransform(TRANSFORM_PROJECTION, toDevice(projection));
  d->setTransform(TRANSFORM_VIEW, toDevice(mirrorZ()));
  // World: rotated about z, then y, then x, scaled, then moved to the
  // position; the view mirrors z into the device's left-handed space.
  KMatrix world, step;
  // Moves the origin from the top-left corner to the centre and turns y upwards: at 640 x 480 the
  // point 0, 0 becomes -320, 240.
  if (Shared::orthoMode)
    matrixTranslation(&world, x - w * 0.5f, h * 0.5f - y, z);
  else
    matrixTranslation(&world, x, y, z);
  // Each step is multiplied in on the left and so acts before those already in world; that is why
  // the code runs from the translation back to the z rotation. world is both operand and result,
  // which matrixMultiply has to allow.
  if (m_scaleX != 1.0f || m_scaleY != 1.0f || m_scaleZ != 1.0f)
    matrixMultiply(&world, matrixScaling(&step, m_scaleX, m_scaleY, m_scaleZ), &world);
  if (rx != 0) matrixMultiply(&world, matrixRotationX(&step, rx), &world);
  if (ry != 0) matrixMultiply(&world, matrixRotationY(&step, ry), &world);
  if (rz != 0) matrixMultiply(&world, matrixRotationZ(&step, rz), &world);
  d->setTransform(TRANSFORM_WORLD, toDevice(world));

  d->setRenderState(RS_ALPHABLENDENABLE, m_blendEnabled ? 1 : 0);
  d->setRenderState(RS_SRCBLEND, m_blendSource);
  d->setRenderState(RS_DESTBLEND, m_blendDestination);
  // The opacity multiplies the mesh's alpha while blending is on.
  float alpha = m_blendEnabled ? std::clamp(m_opacity, 0.0f, 1.0f) : 1.0f;
  // Only a NaN differs from itself; clamp lets it through, and here it becomes 0.
  if (!(alpha == alpha)) alpha = 0.0f;
  d->setMaterial(meshMaterial(alpha));
  if (m_texture) {
    m_texture->bindForMesh();
    // Texture coordinates repeat, as on OpenGL.
    d->setTextureStageState(0, TSS_ADDRESS, ADDRESS_WRAP);
  } else {
    d->setTexture(0, nullptr);
    // The shared record of the current texture has to agree with the device, which now has none.
    KGraphicDX::Shared::currentTexture = nullptr;
  }
  d->setRenderState(RS_SHADEMODE, flat ? SHADE_FLAT : SHADE_GOURAUD);
  // One call per list, in pieces only for lists beyond the call's count.
  const size_t chunk = (INT_MAX / 3) * 3;
  // chunk is 2147483646, the largest multiple of 3 in an int: no triangle is split between calls
  // and the cast of n cannot overflow.
  for (size_t first = 0; first < list.size(); first += chunk) {
    size_t n = std::min(chunk, list.size() - first);
    d->drawPrimitive(PRIM_TRIANGLELIST, FVF_VERTEX, list.data() + first, static_cast<int>(n), 0);
  }
}
