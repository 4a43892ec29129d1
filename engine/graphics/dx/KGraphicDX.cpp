#include "KGraphicDX.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "graphics/PictureDecoder.h"
#include "graphics/PictureHelpers.h"
#include "graphics/dx/DXPictureShared.h"
#include "graphics/imagekit/ImageKit.h"
#include "platform/softdevice/Device.h"
#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

using namespace kengine::softdevice;

int KGraphicDX::screenWidth = 0;
int KGraphicDX::screenHeight = 0;
Surface *KGraphicDX::Shared::currentTexture = nullptr;
DirectDraw *KGraphicDX::Shared::directDraw = nullptr;
Device *KGraphicDX::Shared::device = nullptr;
Surface *KGraphicDX::Shared::backBuffer = nullptr;
std::vector<KGraphicDX *> &KGraphicDX::Shared::registry() {
  static std::vector<KGraphicDX *> *pictures = new std::vector<KGraphicDX *>();
  return *pictures;
}

namespace {

const uint32_t kBlendFactors[4][2] = {
    {BLEND_SRCALPHA, BLEND_DESTALPHA},
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
    {BLEND_ONE, BLEND_INVSRCALPHA},
    {BLEND_ZERO, BLEND_INVSRCALPHA},
};

// Degrees to radians as the pictures convert them.
inline float radians(float degrees) { return degrees * 6.2831855f * 0.0027777778f; }

using kengine::graphics::truncInt;
using kengine::graphics::truncShort;

// A colour component times 255, truncated; components outside 0..1 count as
// 0 or 1, as OpenGL clamps them (an opacity of 1.2 must not wrap to 20 %).
inline uint32_t channel(float v) {
  if (v < 0.0f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint32_t>(truncInt(v * 255.0f));
}
inline uint32_t argb(float a, float r, float g, float b) {
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

inline LVertex vertex(float x, float y, uint32_t color, float u, float v) {
  return LVertex{x, y, 0.0f, 0u, color, 0u, u, v};
}

// m followed by a translation by (x, y, 0): the product without the zeros.
Matrix translated(const Matrix &m, float x, float y) {
  Matrix r = m;
  for (int i = 0; i < 4; ++i) {
    r.m[i][0] += m.m[i][3] * x;
    r.m[i][1] += m.m[i][3] * y;
  }
  return r;
}

// The side of a picture's texture surface, from `minimum` up; 0 beyond the
// largest surface the device makes.
int sideFor(int width, int height, int minimum) {
  return kengine::graphics::textureSide(width, height, minimum, MAX_SURFACE_SIDE);
}

}  // namespace

KGraphicDX::KGraphicDX() : m_texture(new Texture) { Shared::registry().push_back(this); }

KGraphicDX::~KGraphicDX() {
  std::vector<KGraphicDX *> &pictures = Shared::registry();
  pictures.erase(std::remove(pictures.begin(), pictures.end(), this), pictures.end());
  releaseImage();
}

void KGraphicDX::Shared::setDirectXDevice(DirectDraw *newDirectDraw, Device *newDevice, Surface *newBackBuffer,
                                          int width, int height) {
  directDraw = newDirectDraw;
  device = newDevice;
  backBuffer = newBackBuffer;
  screenWidth = width;
  screenHeight = height;
  Shared::currentTexture = nullptr;
  if (!device) return;
  device->setRenderState(RS_LIGHTING, 0);
  device->setRenderState(RS_ZENABLE, 0);
  device->setRenderState(RS_CULLMODE, CULL_NONE);
  device->setRenderState(RS_COLORVERTEX, 1);
  device->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  device->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  device->setTextureStageState(0, TSS_ADDRESS, ADDRESS_CLAMP);
  device->setTextureStageState(0, TSS_ADDRESSU, ADDRESS_CLAMP);
  device->setTextureStageState(0, TSS_ADDRESSV, ADDRESS_CLAMP);
  device->setTextureStageState(0, TSS_MAGFILTER, FILTER_POINT);
  device->setTextureStageState(0, TSS_MINFILTER, FILTER_POINT);
  device->setRenderState(RS_TEXTUREPERSPECTIVE, 0);
  device->setRenderState(RS_ALPHATESTENABLE, 0);
  device->setRenderState(RS_DITHERENABLE, 0);
  device->setRenderState(RS_CLIPPING, 1);
  device->setRenderState(RS_ANTIALIAS, 0);
  device->setRenderState(RS_EDGEANTIALIAS, 0);
}

void KGraphicDX::Shared::releaseAllSurfaces() {
  for (KGraphicDX *p : Shared::registry()) {
    if (!p->m_texture->surface) continue;
    p->releaseImage();
  }
  Shared::currentTexture = nullptr;
}

void KGraphicDX::Shared::restoreAllSurfaces() {
  // A reload may not add or remove pictures, but walk a copy all the same.
  std::vector<KGraphicDX *> pictures = Shared::registry();
  for (KGraphicDX *p : pictures) p->restoreSurface();
}

void KGraphicDX::restoreSurface() {
  releaseImage();
  if (originMarker == 1) {
    originMarker = 2;
    return;
  }
  if (originMarker == 2) return;
  if (originMarker == 0 && !m_fileName.empty()) {
    // The same load again: from the kept bytes, with the mask, or the file.
    std::string name = m_fileName;
    const Texture &t = *m_texture;
    if (t.fromMemory) {
      loadImageFromMemory(name.c_str(), t.bytes.data(), static_cast<int>(t.bytes.size()), m_loadTrueColor,
                          m_loadHasAlpha);
    } else if (t.masked) {
      std::string mask = t.maskFileName;
      loadImageWithMask(name.c_str(), mask.c_str(), t.maskTrueColor);
    } else {
      loadImage(name.c_str(), m_loadTrueColor, m_loadHasAlpha);
    }
    Shared::currentTexture = nullptr;
  }
}

void KGraphicDX::releaseImage() {
  if (!m_texture->surface) return;
  m_texture->surface->detachAll();
  // The device must not keep a texture that no longer exists.
  if (Shared::device && Shared::device->getTexture(0) == m_texture->surface) Shared::device->setTexture(0, nullptr);
  if (Shared::currentTexture == m_texture->surface) Shared::currentTexture = nullptr;
  delete m_texture->surface;
  m_texture->surface = nullptr;
}

bool KGraphicDX::loadImage(const char *fileName, bool trueColor, bool hasAlpha) {
  return load(fileName, nullptr, nullptr, 0, trueColor, hasAlpha, false);
}

bool KGraphicDX::loadImageFromMemory(const char *fileName, const unsigned char *data, int size, bool trueColor,
                                     bool hasAlpha) {
  return load(fileName, nullptr, data, size, trueColor, hasAlpha, true);
}

bool KGraphicDX::loadImageWithMask(const char *fileName, const char *maskFileName, bool trueColor) {
  return load(fileName, maskFileName ? maskFileName : "", nullptr, 0, trueColor, true, false);
}

bool KGraphicDX::load(const char *fileName, const char *maskFileName, const unsigned char *data, int size,
                      bool trueColor, bool hasAlpha, bool fromMemory) {
  releaseImage();
  if (!maskFileName) {
    m_loadTrueColor = trueColor;
    m_loadHasAlpha = hasAlpha;
  }
  if (!Shared::directDraw || !Shared::device || !fileName) {
    m_fileName.clear();
    return false;
  }
  m_fileName = fileName;
  // A picture from memory keeps a copy of its bytes to be made again after a
  // device change. `data` may be the copy kept by the last load: it is read
  // before the copy is replaced.
  std::vector<unsigned char> kept;
  std::unique_ptr<kengine::imagekit::Image> image, mask;
  try {
    if (fromMemory && data && size > 0) kept.assign(data, data + size);
  } catch (const std::bad_alloc &) {
    m_fileName.clear();
    return false;
  }
  if (fromMemory)
    image = size > 0 ? kengine::picturedecoder::decodeImageMemory(fileName, data, static_cast<size_t>(size)) : nullptr;
  else
    image = kengine::picturedecoder::decodeImageFile(fileName);
  bool maskUsable = true;
  if (maskFileName) mask = kengine::picturedecoder::decodeMaskFile(maskFileName, &maskUsable);
  if (!image || !maskUsable) {
    m_fileName.clear();
    return false;
  }
  Texture &t = *m_texture;
  t.fromMemory = fromMemory;
  t.bytes.swap(kept);
  t.masked = maskFileName != nullptr;
  t.maskFileName = maskFileName ? maskFileName : "";
  t.maskTrueColor = trueColor;
  int w = image->getWidth(), h = image->getHeight();
  int side = sideFor(w, h, 1);
  bool image32 = image->getBitsPerPixel() == 32 || image->hasAlpha();
  PixelFormat format = FORMAT_A8R8G8B8;
  if (!trueColor) {
    bool alpha = fromMemory ? (hasAlpha && image32) : (hasAlpha || image32);
    format = alpha ? FORMAT_A4R4G4B4 : FORMAT_X1R5G5B5;
  }
  // Beyond the largest texture, or no memory for it: the load fails.
  if (side == 0 || !createTextureSurface(side, side, format)) return false;
  uint8_t *bits = nullptr;
  int pitch = 0;
  if (m_texture->surface->lock(&bits, &pitch) != RESULT_OK) {
    releaseImage();
    return false;
  }
  m_width = static_cast<float>(w);
  m_height = static_cast<float>(h);
  m_texWidth = m_texHeight = static_cast<float>(side);
  kengine::graphics::TexelRules rules;
  rules.key = {m_keyOn, m_keyR, m_keyG, m_keyB};
  rules.mask = mask.get();
  rules.pictureAlpha = image32;
  kengine::graphics::forEachTexel(*image, rules, [bits, pitch, format](int x, int y, kengine::imagekit::Pixel p) {
    uint8_t *row = bits + static_cast<size_t>(y) * pitch;
    uint32_t value =
        static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.g) << 8 | p.b;
    if (format == FORMAT_A8R8G8B8)
      reinterpret_cast<uint32_t *>(row)[x] = value;
    else
      reinterpret_cast<uint16_t *>(row)[x] = static_cast<uint16_t>(Surface::pack(format, value));
  });
  m_texture->surface->unlock();
  // A 16-bit texture is widened for the device here; no memory for that
  // fails the load rather than the draws.
  if (Shared::device->preload(m_texture->surface) == RESULT_OUT_OF_MEMORY) {
    releaseImage();
    return false;
  }
  return true;
}

bool KGraphicDX::createTextureSurface(int width, int height, int pixelFormat) {
  SurfaceDesc desc;
  desc.width = width;
  desc.height = height;
  desc.caps = CAPS_TEXTURE;
  desc.caps2 = CAPS2_TEXTUREMANAGE;
  desc.hasFormat = true;
  desc.format = static_cast<PixelFormat>(pixelFormat);
  return Shared::directDraw->createSurface(desc, &m_texture->surface) == RESULT_OK;
}

bool KGraphicDX::createFromPixels(uint32_t *pixels, int width, int height, bool) {
  if (!pixels || width < 1 || height < 1) return false;
  if (!Shared::directDraw) return false;
  // A picture rebuilt in place gives up its previous surface.
  releaseImage();
  int side = sideFor(width, height, 4);
  if (side == 0 || !createTextureSurface(side, side, FORMAT_A8R8G8B8)) return false;
  uint8_t *bits = nullptr;
  int pitch = 0;
  if (m_texture->surface->lock(&bits, &pitch) != RESULT_OK) {
    releaseImage();
    return false;
  }
  for (int y = 0; y < height; ++y) {
    uint32_t *row = reinterpret_cast<uint32_t *>(bits + static_cast<size_t>(y) * pitch);
    const uint8_t *src = reinterpret_cast<const uint8_t *>(pixels + static_cast<size_t>(y) * width);
    for (int x = 0; x < width; ++x) {
      const uint8_t *p = src + x * 4;  // red, green, blue, alpha in memory
      row[x] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
  }
  m_texture->surface->unlock();
  m_texWidth = m_texHeight = static_cast<float>(side);
  m_width = static_cast<float>(width);
  m_height = static_cast<float>(height);
  return true;
}

void KGraphicDX::updateFromPixels() {}

void KGraphicDX::setSmoothFiltering(bool smooth) { m_smooth = smooth; }

void KGraphicDX::setTextureWrap(bool repeat) { m_wrap = repeat; }

void KGraphicDX::bindForMesh() {
  Shared::currentTexture = m_texture->surface;
  if (Shared::device) Shared::device->setTexture(0, m_texture->surface);
}

bool KGraphicDX::bind() {
  if (Shared::currentTexture == m_texture->surface) return true;
  if (Shared::device->setTexture(0, m_texture->surface) != RESULT_OK) return false;
  Shared::currentTexture = m_texture->surface;
  return true;
}

void KGraphicDX::applyAddressAndFilter() {
  uint32_t address = m_wrap ? ADDRESS_WRAP : ADDRESS_CLAMP;
  Shared::device->setTextureStageState(0, TSS_ADDRESS, address);
  Shared::device->setTextureStageState(0, TSS_ADDRESSU, address);
  Shared::device->setTextureStageState(0, TSS_ADDRESSV, address);
  uint32_t filter = m_smooth ? FILTER_LINEAR : FILTER_POINT;
  Shared::device->setTextureStageState(0, TSS_MAGFILTER, filter);
  Shared::device->setTextureStageState(0, TSS_MINFILTER, filter);
}

void KGraphicDX::applyTextureStates() {
  applyAddressAndFilter();
  Shared::device->setRenderState(RS_SRCBLEND, kBlendFactors[m_blendMode][0]);
  Shared::device->setRenderState(RS_DESTBLEND, kBlendFactors[m_blendMode][1]);
}

uint32_t KGraphicDX::diffuse() const {
  if (m_colorOn) return argb(m_alphaMultiplier * m_colorA, m_colorR, m_colorG, m_colorB);
  return argb(m_alphaMultiplier, 1.0f, 1.0f, 1.0f);
}

// The blit core: the source rectangle's top-left lands half a pixel in from
// (dx, dy), which with the window's view puts texel centres on pixel centres.
void KGraphicDX::drawQuad(int sx1, int sy1, int sx2, int sy2, float dx, float dy, bool flipX, bool flipY) {
  if (m_texture->surface && m_texture->surface->isLost()) restoreSurface();
  if (!m_texture->surface || !Shared::device) return;
  applyTextureStates();
  if (!bind()) return;
  Matrix world;
  Shared::device->getTransform(TRANSFORM_WORLD, &world);
  Shared::device->setTransform(TRANSFORM_WORLD, translated(world, dx + 0.5f, -dy + 0.5f));
  uint32_t color = diffuse();
  float w = static_cast<float>(sx2) - static_cast<float>(sx1), h = static_cast<float>(sy1) - static_cast<float>(sy2);
  float u1 = sx1 / m_texWidth, v1 = sy1 / m_texHeight, u2 = sx2 / m_texWidth, v2 = sy2 / m_texHeight;
  if (flipX) std::swap(u1, u2);
  if (flipY) std::swap(v1, v2);
  if (Shared::directDraw->isDisplayAvailable()) {
    LVertex v[4] = {vertex(0, 0, color, u1, v1), vertex(w, 0, color, u2, v1), vertex(0, h, color, u1, v2),
                    vertex(w, h, color, u2, v2)};
    Shared::device->drawPrimitive(PRIM_TRIANGLESTRIP, FVF_LVERTEX, v, 4, DRAW_WAIT);
  }
  Shared::device->setTransform(TRANSFORM_WORLD, world);
}

// The float drawer of stretchRegionAlpha: as the blit core, but its offset
// is (x1 + 0.5, -(y1 + 0.5)), which puts it one pixel below the blits.
void KGraphicDX::drawQuadF(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2) {
  if (m_texture->surface && m_texture->surface->isLost()) restoreSurface();
  if (!m_texture->surface || !Shared::device) return;
  applyTextureStates();
  if (!bind()) return;
  Matrix world;
  Shared::device->getTransform(TRANSFORM_WORLD, &world);
  Shared::device->setTransform(TRANSFORM_WORLD, translated(world, x1 + 0.5f, -(y1 + 0.5f)));
  uint32_t color = diffuse();
  float w = x2 - x1, h = y1 - y2;
  float u1 = sx1 / m_texWidth, v1 = sy1 / m_texHeight, u2 = sx2 / m_texWidth, v2 = sy2 / m_texHeight;
  if (Shared::directDraw->isDisplayAvailable()) {
    LVertex v[4] = {vertex(0, 0, color, u1, v1), vertex(w, 0, color, u2, v1), vertex(0, h, color, u1, v2),
                    vertex(w, h, color, u2, v2)};
    Shared::device->drawPrimitive(PRIM_TRIANGLESTRIP, FVF_LVERTEX, v, 4, DRAW_WAIT);
  }
}

void KGraphicDX::blitRegion(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY) {
  blitRegionF(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY);
}

void KGraphicDX::blitRegionF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY) {
  if (!m_texture->surface || !Shared::device) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 0);
  drawQuad(truncInt(sx1), truncInt(sy1), truncInt(sx2), truncInt(sy2), dx, dy, flipX, flipY);
}

void KGraphicDX::blitRegionAlpha(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX,
                                 bool flipY) {
  blitRegionAlphaF(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY);
}

void KGraphicDX::blitRegionAlphaF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX,
                                  bool flipY) {
  if (!m_texture->surface || !Shared::device) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 1);
  drawQuad(truncInt(sx1), truncInt(sy1), truncInt(sx2), truncInt(sy2), dx, dy, flipX, flipY);
}

void KGraphicDX::opaqueRotoZoom(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                                bool flipX, bool flipY, bool integer) {
  if (!m_texture->surface || !Shared::device || zoom == 0.0f) return;
  float hw = (sx2 - sx1) * 0.5f, hh = (sy2 - sy1) * 0.5f;
  Matrix world;
  Shared::device->getTransform(TRANSFORM_WORLD, &world);
  Matrix m = Matrix::translation(-hw, hh, 0.0f) * Matrix::rotationZ(radians(angle)) *
             Matrix::scaling(zoom, zoom, 0.0f) * world;
  Shared::device->setTransform(TRANSFORM_WORLD, m);
  m_alphaMultiplier = 1.0f;
  float x = dx + zoom * hw, y = dy + zoom * hh;
  if (integer)
    blitRegion(sx1, sy1, sx2, sy2, truncShort(x), truncShort(y), flipX, flipY);
  else
    blitRegionF(sx1, sy1, sx2, sy2, x, y, flipX, flipY);
  Shared::device->setTransform(TRANSFORM_WORLD, world);
}

void KGraphicDX::blitRegionRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                    float zoom, bool flipX, bool flipY) {
  opaqueRotoZoom(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, flipX, flipY, true);
}

void KGraphicDX::blitRegionRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                     float zoom, bool flipX, bool flipY) {
  opaqueRotoZoom(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, flipX, flipY, false);
}

void KGraphicDX::alphaRotoZoom(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                               float alpha, bool flipX, bool flipY, float pivotX, float pivotY, bool integer) {
  if (!(alpha > 0.0f) || !m_texture->surface || !Shared::device || zoom == 0.0f) return;
  float t = (sx2 - sx1) * 0.5f + pivotX, u = (sy2 - sy1) * 0.5f + pivotY;
  if (integer) {
    t = static_cast<float>(truncInt(t));
    u = static_cast<float>(truncInt(u));
  }
  Matrix world;
  Shared::device->getTransform(TRANSFORM_WORLD, &world);
  float a = radians(angle), c = std::cos(a), s = std::sin(a);
  Matrix m = Matrix::identity();
  m.m[0][0] = zoom * c;
  m.m[0][1] = zoom * s;
  m.m[1][0] = -zoom * s;
  m.m[1][1] = zoom * c;
  m.m[2][2] = 0.0f;
  m.m[3][0] = -zoom * (t * c + u * s);
  m.m[3][1] = zoom * (u * c - t * s);
  Shared::device->setTransform(TRANSFORM_WORLD, m);
  m_alphaMultiplier = alpha;
  if (integer)
    blitRegionAlpha(sx1, sy1, sx2, sy2, truncShort(dx + t), truncShort(dy + u), flipX, flipY);
  else
    blitRegionAlphaF(sx1, sy1, sx2, sy2, dx + t, dy + u, flipX, flipY);
  m_alphaMultiplier = 1.0f;
  Shared::device->setTransform(TRANSFORM_WORLD, world);
}

void KGraphicDX::blitRegionAlphaRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                         float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY) {
  alphaRotoZoom(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, alpha, flipX, flipY, pivotX, pivotY, true);
}

void KGraphicDX::blitRegionAlphaRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                          float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY) {
  alphaRotoZoom(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, alpha, flipX, flipY, pivotX, pivotY, false);
}

void KGraphicDX::stretchRegionAlpha(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                    float dy2, float alpha, float angle, bool flipX, bool flipY, float pivotX,
                                    float pivotY) {
  if (!m_texture->surface || !Shared::device) return;
  float cx = (dx2 - dx1) * 0.5f + pivotX, cy = (dy2 - dy1) * 0.5f + pivotY;
  Matrix world;
  Shared::device->getTransform(TRANSFORM_WORLD, &world);
  Shared::device->setTransform(TRANSFORM_WORLD,
                               Matrix::translation(-cx, cy, 0.0f) * Matrix::rotationZ(radians(angle)) * world);
  m_alphaMultiplier = alpha;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 1);
  if (flipX) std::swap(sx1, sx2);
  if (flipY) std::swap(sy1, sy2);
  drawQuadF(sx1, sy1, sx2, sy2, dx1 + cx, dy1 + cy, dx2 + cx, dy2 + cy);
  m_alphaMultiplier = 1.0f;
  Shared::device->setTransform(TRANSFORM_WORLD, world);
}

void KGraphicDX::blitFourCorners(float u1, float v1, float u2, float v2, float u3, float v3, float u4, float v4,
                                 float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  if (m_texture->surface && m_texture->surface->isLost()) restoreSurface();
  if (!m_texture->surface || !Shared::device) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 1);
  applyTextureStates();
  if (!bind()) return;
  uint32_t color = diffuse();
  float tw = m_texWidth, th = m_texHeight;
  LVertex q[4] = {vertex(x1, -y1, color, u1 / tw, v1 / th), vertex(x2, -y2, color, u2 / tw, v2 / th),
                  vertex(x3, -y3, color, u3 / tw, v3 / th), vertex(x4, -y4, color, u4 / tw, v4 / th)};
  LVertex list[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
  if (Shared::directDraw->isDisplayAvailable())
    Shared::device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, list, 6, DRAW_WAIT);
}

void KGraphicDX::blitTextureRotated(short x, short y, short width, short height, float texExtent, float angle) {
  if (m_texture->surface && m_texture->surface->isLost()) restoreSurface();
  if (!m_texture->surface || !Shared::device) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 0);
  applyAddressAndFilter();
  Matrix world;
  Shared::device->getTransform(TRANSFORM_WORLD, &world);
  int hw = width / 2, hh = height / 2;
  if (!bind()) return;
  Matrix m = Matrix::translation(static_cast<float>(-hw), static_cast<float>(hh), 0.0f) *
             Matrix::rotationZ(radians(angle)) *
             Matrix::translation(static_cast<float>(x + hw), static_cast<float>(-y - hh), 0.0f) * world;
  Shared::device->setTransform(TRANSFORM_WORLD, m);
  uint32_t color = argb(m_alphaMultiplier, 1.0f, 1.0f, 1.0f);
  float w = width, h = height;
  LVertex v[4] = {vertex(0, 0, color, 0, 0), vertex(w, 0, color, texExtent, 0), vertex(0, -h, color, 0, texExtent),
                  vertex(w, -h, color, texExtent, texExtent)};
  if (Shared::directDraw->isDisplayAvailable())
    Shared::device->drawPrimitive(PRIM_TRIANGLESTRIP, FVF_LVERTEX, v, 4, DRAW_WAIT);
  Shared::device->setTransform(TRANSFORM_WORLD, world);
}

void KGraphicDX::untextured(uint32_t type, const void *vertices, int count, uint32_t) {
  Shared::device->setTexture(0, nullptr);
  if (Shared::directDraw->isDisplayAvailable())
    Shared::device->drawPrimitive(type, FVF_LVERTEX, vertices, count, DRAW_WAIT);
  Shared::currentTexture = nullptr;
}

void KGraphicDX::fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  if (!Shared::device || !Shared::directDraw || !Shared::directDraw->isDisplayAvailable()) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 1);
  Shared::device->setRenderState(RS_SRCBLEND, kBlendFactors[m_blendMode][0]);
  Shared::device->setRenderState(RS_DESTBLEND, kBlendFactors[m_blendMode][1]);
  uint32_t color = argb(a, r, g, b);
  LVertex v[6] = {vertex(x1, -y1, color, 0, 0), vertex(x2, -y1, color, 0, 0), vertex(x2, -y2, color, 0, 0),
                  vertex(x2, -y2, color, 0, 0), vertex(x1, -y2, color, 0, 0), vertex(x1, -y1, color, 0, 0)};
  untextured(PRIM_TRIANGLELIST, v, 6, color);
}

void KGraphicDX::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  if (!Shared::device || !Shared::directDraw) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 1);
  uint32_t color = argb(a, r, g, b);
  LVertex v[2] = {vertex(x1, -y1, color, 0, 0), vertex(x2, -y2, color, 0, 0)};
  untextured(PRIM_LINELIST, v, 2, color);
}

void KGraphicDX::drawPixel(float x, float y, float r, float g, float b, float a) {
  if (!Shared::device || !Shared::directDraw) return;
  Shared::device->setRenderState(RS_ALPHABLENDENABLE, 1);
  uint32_t color = argb(a, r, g, b);
  LVertex v = vertex(x, -y, color, 0, 0);
  untextured(PRIM_POINTLIST, &v, 1, color);
}

bool KGraphicDX::captureBackBuffer(KGrabFilter filter) {
  releaseImage();
  if (!Shared::device || !Shared::directDraw || !Shared::backBuffer) return false;
  Shared::device->endScene();
  if (!createTextureSurface(screenWidth, screenHeight, FORMAT_A8R8G8B8)) {
    Shared::device->beginScene();
    return false;
  }
  m_texWidth = m_width = static_cast<float>(screenWidth);
  m_texHeight = m_height = static_cast<float>(screenHeight);
  uint8_t *dst = nullptr, *src = nullptr;
  int dstPitch = 0, srcPitch = 0;
  bool locked = m_texture->surface->lock(&dst, &dstPitch) == RESULT_OK;
  bool srcLocked = locked && Shared::backBuffer->lock(&src, &srcPitch) == RESULT_OK;
  if (!srcLocked) {
    if (locked) m_texture->surface->unlock();
    releaseImage();
    Shared::device->beginScene();
    return false;
  }
  int w = std::min(screenWidth, Shared::backBuffer->getWidth()),
      h = std::min(screenHeight, Shared::backBuffer->getHeight());
  int bits = Shared::backBuffer->getBitsPerPixel();
  uint32_t am, rm, gm, bm;
  Shared::backBuffer->getMasks(&am, &rm, &gm, &bm);
  for (int y = 0; y < h; ++y) {
    uint8_t *out = dst + static_cast<size_t>(y) * dstPitch;
    const uint8_t *in = src + static_cast<size_t>(y) * srcPitch;
    for (int x = 0; x < w; ++x) {
      int32_t c1, c2, c3;  // blue, green, red (32 bits) or red, green, blue (16 bits)
      if (bits == 32) {
        c1 = in[x * 4];
        c2 = in[x * 4 + 1];
        c3 = in[x * 4 + 2];
        if (filter) filter(x, y, &c1, &c2, &c3);
        out[x * 4] = static_cast<uint8_t>(c1);
        out[x * 4 + 1] = static_cast<uint8_t>(c2);
        out[x * 4 + 2] = static_cast<uint8_t>(c3);
        out[x * 4 + 3] = 255;
      } else if (bits == 16) {
        uint32_t p = reinterpret_cast<const uint16_t *>(in)[x];
        bool is565 = gm == 0x07E0;
        c1 = static_cast<int32_t>(((p & rm) >> (is565 ? 11 : 10)) * 8);
        c2 = static_cast<int32_t>(((p >> 5) & (gm >> 5)) * (is565 ? 4 : 8));
        c3 = static_cast<int32_t>((p & bm) * 8);
        if (filter) filter(x, y, &c1, &c2, &c3);
        out[x * 4] = static_cast<uint8_t>(c3);
        out[x * 4 + 1] = static_cast<uint8_t>(c2);
        out[x * 4 + 2] = static_cast<uint8_t>(c1);
        out[x * 4 + 3] = 255;
      }
    }
  }
  Shared::backBuffer->unlock();
  m_texture->surface->unlock();
  Shared::device->beginScene();
  return true;
}

bool KGraphicDX::captureFrontBuffer() { return captureBackBuffer(nullptr); }
