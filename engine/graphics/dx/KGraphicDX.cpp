#include "KGraphicDX.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "graphics/PictureDecoder.h"
#include "graphics/PictureFrontEnd.h"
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
  // Built at the first call, so a picture constructed during static initialization already finds a
  // list to join.
  static std::vector<KGraphicDX *> *pictures = new std::vector<KGraphicDX *>();
  return *pictures;
}

namespace {

// Source and destination factor for each blend mode. Row 1 is ordinary alpha blending, row 2 adds
// the source at full strength, as suits colours already multiplied by alpha, and row 3 drops the
// source and just darkens what is there. m_blendMode indexes this table directly, so it must stay
// within 0 to 3.
const uint32_t kBlendFactors[4][2] = {
    {BLEND_SRCALPHA, BLEND_DESTALPHA},
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA},
    {BLEND_ONE, BLEND_INVSRCALPHA},
    {BLEND_ZERO, BLEND_INVSRCALPHA},
};

// Degrees to radians as the pictures convert them.
inline float radians(float degrees) { return degrees * 6.2831855f * 0.0027777778f; }

using kengine::graphics::truncInt;

// A colour component times 255, truncated; components outside 0..1 count as
// 0 or 1, as OpenGL clamps them (an opacity of 1.2 must not wrap to 20 %).
inline uint32_t channel(float v) {
  // NaN passes both tests and becomes 0 in truncInt. 0.5 gives 127.5, cut to 127.
  if (v < 0.0f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint32_t>(truncInt(v * 255.0f));
}
// Alpha goes in the top byte: a 1, r 1, g 0.5, b 0 gives 0xFFFF7F00.
inline uint32_t argb(float a, float r, float g, float b) {
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// y points up here, so callers negate screen rows, which count downwards.
inline LVertex vertex(float x, float y, uint32_t color, float u, float v) {
  return LVertex{x, y, 0.0f, 0u, color, 0u, u, v};
}

// The world transform that places a turned quad's frame, W being the one
// the window set.
Matrix placed(const Matrix &world, const kengine::graphics::Placement &at) {
  using kengine::graphics::Placement;
  // A turn by 0 and a zoom of 1 change nothing the device reads, so they
  // are left out.
  Matrix m = Matrix::translation(at.preX, at.preY, 0.0f);
  if (at.angle != 0.0f) m = m * Matrix::rotationZ(radians(at.angle));
  if (at.zoom != 1.0f) m = m * Matrix::scaling(at.zoom, at.zoom, 0.0f);
  switch (at.world) {
    case Placement::WORLD_BEFORE_MOVE:
      return (m * world).translated(at.x, at.y);
    case Placement::WORLD_AFTER_MOVE:
      return m.translated(at.x, at.y) * world;
    default:
      return m.translated(at.x, at.y);
  }
}

uint32_t argb(const kengine::graphics::Rgba &c) {
  // White, the colour of most blits, without the four conversions.
  if (c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f) return 0xFFFFFFFFu;
  return argb(c.a, c.r, c.g, c.b);
}

void setFactors(Device *device, kengine::graphics::Factors factors, int blendMode) {
  if (factors == kengine::graphics::Factors::UNCHANGED) return;
  bool picture = factors == kengine::graphics::Factors::PICTURE;
  device->setRenderState(RS_SRCBLEND, picture ? kBlendFactors[blendMode][0] : BLEND_SRCALPHA);
  device->setRenderState(RS_DESTBLEND, picture ? kBlendFactors[blendMode][1] : BLEND_INVSRCALPHA);
}

// The side of a picture's texture surface, from `minimum` up; 0 beyond the
// largest surface the device makes.
int sideFor(int width, int height, int minimum) {
  return kengine::graphics::textureSide(width, height, minimum, MAX_SURFACE_SIDE);
}

}  // namespace

KGraphicDX::KGraphicDX() : m_texture(new Texture) {
  // y runs up from the top of the screen (y' = -y), which the view places.
  static const Conventions conventions{Conventions::DEVICE, nullptr};
  m_conventions = &conventions;
  Shared::registry().push_back(this);
}

KGraphicDX::~KGraphicDX() {
  std::vector<KGraphicDX *> &pictures = Shared::registry();
  // Left in the list, the picture would be visited by the next releaseAllSurfaces after its memory
  // is gone.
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
  // The cached binding belongs to the previous device; if kept, it could make bind skip a
  // setTexture that the new device needs.
  Shared::currentTexture = nullptr;
  // A null device is accepted: the pointers are stored, no states are set, and the blits return
  // early for as long as it stays null.
  if (!device) return;
  // Pictures are flat and painted in call order, hence no lighting and no depth test. Culling is
  // off so that a quad whose corners run the other way round, such as one of negative width, still
  // shows.
  device->setRenderState(RS_LIGHTING, 0);
  device->setRenderState(RS_ZENABLE, 0);
  device->setRenderState(RS_CULLMODE, CULL_NONE);
  device->setRenderState(RS_COLORVERTEX, 1);
  // Final alpha is texture alpha times vertex alpha, which is how the opacity packed by diffuse
  // fades a picture: a texel alpha of 128 with an opacity of 0.5 (127) ends near 64.
  device->setTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  device->setTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  device->setTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  // Starting values: applyTextureStates and fillRect replace them according to the blend mode,
  // while drawLine and drawPixel use whichever factors are in force.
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

// File names, load flags and kept bytes survive this, and restoreAllSurfaces depends on them.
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
  // Marker 1 becomes 2 once the surface is gone, and a picture at 2 stays without one: neither is
  // loaded again. Marker 0 with a file name repeats its load.
  if (originMarker == 1) {
    originMarker = 2;
    return;
  }
  if (originMarker == 2) return;
  if (originMarker == 0 && !m_fileName.empty()) {
    // The same load again: from the kept bytes, with the mask, or the file.
    std::string name = m_fileName;
    // The name above and the mask name below are copies because load assigns or clears the members
    // while it still reads its arguments.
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
    // Makes the next bind call setTexture whatever the reload did, even if the new surface lies at
    // the old one's address.
    Shared::currentTexture = nullptr;
  }
}

// Frees the surface alone; sizes, file name and kept bytes stay for a later rebuild. A second call
// returns at once, since the pointer is set to null after the delete.
void KGraphicDX::releaseImage() {
  if (!m_texture->surface) return;
  m_texture->surface->detachAll();
  // The device must not keep a texture that no longer exists.
  if (Shared::device && Shared::device->getTexture(0) == m_texture->surface) Shared::device->setTexture(0, nullptr);
  // A stale entry would be dangerous: a new surface could get the same address, and bind would
  // take it for the one already set.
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
  // load recognises a masked load by a non-null mask name, so a null one is replaced to keep this
  // on the masked path.
  return load(fileName, maskFileName ? maskFileName : "", nullptr, 0, trueColor, true, false);
}

bool KGraphicDX::load(const char *fileName, const char *maskFileName, const unsigned char *data, int size,
                      bool trueColor, bool hasAlpha, bool fromMemory) {
  // One that runs out of memory at any step fails and leaves the picture empty.
  try {
    if (loadSteps(fileName, maskFileName, data, size, trueColor, hasAlpha, fromMemory)) return true;
  } catch (const std::bad_alloc &) {
    kengine::picturedecoder::logRefused(fileName, "no memory");
  }
  releaseImage();
  m_fileName.clear();
  return false;
}

bool KGraphicDX::loadSteps(const char *fileName, const char *maskFileName, const unsigned char *data, int size,
                           bool trueColor, bool hasAlpha, bool fromMemory) {
  releaseImage();
  if (!maskFileName) {
    m_loadTrueColor = trueColor;
    m_loadHasAlpha = hasAlpha;
  }
  if (!Shared::directDraw || !Shared::device || !fileName) {
    if (fileName) kengine::picturedecoder::logRefused(fileName, "no software device yet (open the window first)");
    m_fileName.clear();
    return false;
  }
  m_fileName = fileName;
  // A picture from memory keeps a copy of its bytes to be made again after a
  // device change. `data` may be the copy kept by the last load: it is read
  // before the copy is replaced.
  std::vector<unsigned char> kept;
  std::unique_ptr<kengine::imagekit::Image> image, mask;
  if (fromMemory && data && size > 0) kept.assign(data, data + size);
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
  if (side == 0 || !createTextureSurface(side, side, format)) {
    kengine::picturedecoder::logRefused(fileName, side == 0 ? "too large for a texture" : "no memory for its texture");
    return false;
  }
  uint8_t *bits = nullptr;
  int pitch = 0;
  if (m_texture->surface->lock(&bits, &pitch) != RESULT_OK) {
    kengine::picturedecoder::logRefused(fileName, "its texture cannot be written");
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
    kengine::picturedecoder::logRefused(fileName, "no memory for its texture");
    releaseImage();
    return false;
  }
  return true;
}

// The old surface must be released before this call, because createSurface writes over the only
// pointer to it.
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
  // Bad arguments, or no DirectDraw object, return before the release below, so the current
  // surface survives them.
  if (!pixels || width < 1 || height < 1) return false;
  if (!Shared::directDraw) return false;
  // A picture rebuilt in place gives up its previous surface.
  releaseImage();
  // The side starts at 4 here, so a 3 x 2 picture gets a 4 x 4 surface.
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
      // Reorders to alpha, red, green, blue from the top byte down: the bytes 10, 20, 30, 255
      // become 0xFF0A141E.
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

// Just noted here, like the wrap setting below; applyAddressAndFilter passes both to the device at
// the next textured draw.
void KGraphicDX::setSmoothFiltering(bool smooth) { m_smooth = smooth; }

void KGraphicDX::setTextureWrap(bool repeat) { m_wrap = repeat; }

// Sets the texture even if the cache already names it. A picture without a surface clears stage 0.
void KGraphicDX::bindForMesh() {
  Shared::currentTexture = m_texture->surface;
  if (Shared::device) Shared::device->setTexture(0, m_texture->surface);
}

// The caller must have checked the device. When setTexture fails the cache keeps its old value, so
// the next draw tries again.
bool KGraphicDX::bind() {
  if (Shared::currentTexture == m_texture->surface) return true;
  if (Shared::device->setTexture(0, m_texture->surface) != RESULT_OK) return false;
  Shared::currentTexture = m_texture->surface;
  return true;
}

// Set again at each draw because the stage is shared: a repeating or smoothed picture would
// otherwise pass its settings on to the next one.
void KGraphicDX::applyAddressAndFilter() {
  uint32_t address = m_wrap ? ADDRESS_WRAP : ADDRESS_CLAMP;
  Shared::device->setTextureStageState(0, TSS_ADDRESS, address);
  Shared::device->setTextureStageState(0, TSS_ADDRESSU, address);
  Shared::device->setTextureStageState(0, TSS_ADDRESSV, address);
  uint32_t filter = m_smooth ? FILTER_LINEAR : FILTER_POINT;
  Shared::device->setTextureStageState(0, TSS_MAGFILTER, filter);
  Shared::device->setTextureStageState(0, TSS_MINFILTER, filter);
}

// ---------------------------------------------------------------------------
// Drawing: the quads and shapes the picture front end works out.
//
// A quad's frame is placed by the device's world transform, not by moving
// its corners on the CPU: the quad is drawn from its corners in its frame
// with the world set, for the time of the draw, to the frame's placement
// composed with the world W the window holds, and W is restored afterwards.
// Moved quads are W followed by the move (which the device composes for the
// draw itself); turned ones the translation by their offset, the turn and
// the zoom, composed with W as the front end says.
// ---------------------------------------------------------------------------

void KGraphicDX::drawQuad(const Quad &quad) {
  Device *device = Shared::device;
  if (!m_texture->surface || !device) return;
  device->setRenderState(RS_ALPHABLENDENABLE, quad.blend ? 1 : 0);
  if (m_texture->surface->isLost()) restoreSurface();
  if (!m_texture->surface) return;
  applyAddressAndFilter();
  setFactors(device, quad.factors, m_blendMode);
  if (!bind()) return;
  uint32_t color = quad.coloured ? argb(quad.colour) : 0xFFFFFFFFu;
  const kengine::graphics::Corner *c = quad.corner;
  auto at = [&](int i) { return vertex(c[i].x, c[i].y, color, c[i].u, c[i].v); };
  // A rectangle as the strip top-left, top-right, bottom-left, bottom-right;
  // else the triangles 0 1 2 and 0 2 3.
  LVertex v[6];
  uint32_t type = quad.rectangle ? PRIM_TRIANGLESTRIP : PRIM_TRIANGLELIST;
  int count = quad.rectangle ? 4 : 6;
  if (quad.rectangle) {
    v[0] = at(0), v[1] = at(3), v[2] = at(1), v[3] = at(2);
  } else {
    v[0] = v[3] = at(0), v[1] = at(1), v[2] = v[4] = at(2), v[5] = at(3);
  }
  bool shown = Shared::directDraw && Shared::directDraw->isDisplayAvailable();
  if (quad.at.kind == kengine::graphics::Placement::MOVED) {
    // An upright blit: the device moves the frame for this draw only.
    if (shown) device->drawPrimitiveMoved(quad.at.x, quad.at.y, type, FVF_LVERTEX, v, count, DRAW_WAIT);
    return;
  }
  bool turned = quad.at.kind == kengine::graphics::Placement::TURNED;
  Matrix world;
  if (turned) {
    device->getTransform(TRANSFORM_WORLD, &world);
    device->setTransform(TRANSFORM_WORLD, placed(world, quad.at));
  }
  if (shown) device->drawPrimitive(type, FVF_LVERTEX, v, count, DRAW_WAIT);
  if (turned) device->setTransform(TRANSFORM_WORLD, world);
}

// Shapes draw with texture stage 0 emptied. A filled rectangle draws nothing
// at all while the display is unavailable; lines and points still set their
// states.
void KGraphicDX::drawShape(const Shape &shape) {
  Device *device = Shared::device;
  DirectDraw *directDraw = Shared::directDraw;
  if (!device || !directDraw) return;
  if (shape.kind == Shape::FILL && !directDraw->isDisplayAvailable()) return;
  device->setRenderState(RS_ALPHABLENDENABLE, shape.blend ? 1 : 0);
  setFactors(device, shape.factors, m_blendMode);
  uint32_t color = argb(shape.colour);
  LVertex v[6];
  for (int i = 0; i < 4; ++i) v[i] = vertex(shape.x[i], shape.y[i], color, 0, 0);
  device->setTexture(0, nullptr);
  if (directDraw->isDisplayAvailable()) {
    if (shape.kind == Shape::FILL) {
      LVertex list[6] = {v[0], v[1], v[2], v[2], v[3], v[0]};
      device->drawPrimitive(PRIM_TRIANGLELIST, FVF_LVERTEX, list, 6, DRAW_WAIT);
    } else if (shape.kind == Shape::LINE) {
      device->drawPrimitive(PRIM_LINELIST, FVF_LVERTEX, v, 2, DRAW_WAIT);
    } else {
      device->drawPrimitive(PRIM_POINTLIST, FVF_LVERTEX, v, 1, DRAW_WAIT);
    }
  }
  Shared::currentTexture = nullptr;
}

bool KGraphicDX::captureBackBuffer(KGrabFilter filter) {
  releaseImage();
  if (!Shared::device || !Shared::directDraw || !Shared::backBuffer) return false;
  // The copy takes place outside the scene. Each return from here on must call beginScene first,
  // so that the caller can go on drawing.
  Shared::device->endScene();
  if (!createTextureSurface(screenWidth, screenHeight, FORMAT_A8R8G8B8)) {
    Shared::device->beginScene();
    return false;
  }
  // This surface has the exact screen size rather than a power-of-two side, so picture and texture
  // sizes are equal.
  m_texWidth = m_width = static_cast<float>(screenWidth);
  m_texHeight = m_height = static_cast<float>(screenHeight);
  uint8_t *dst = nullptr, *src = nullptr;
  int dstPitch = 0, srcPitch = 0;
  bool locked = m_texture->surface->lock(&dst, &dstPitch) == RESULT_OK;
  // The back buffer is locked only if the texture was, so the failure branch has at most the
  // texture to unlock.
  bool srcLocked = locked && Shared::backBuffer->lock(&src, &srcPitch) == RESULT_OK;
  if (!srcLocked) {
    if (locked) m_texture->surface->unlock();
    releaseImage();
    Shared::device->beginScene();
    return false;
  }
  // The back buffer may differ in size from the stored screen size; the smaller of the two keeps
  // both reads and writes within their rows.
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
        // The filter may change the three values in place. They are then cut to their low 8 bits,
        // so it should stay within 0 to 255: 256 would come out as 0.
        if (filter) filter(x, y, &c1, &c2, &c3);
        out[x * 4] = static_cast<uint8_t>(c1);
        out[x * 4 + 1] = static_cast<uint8_t>(c2);
        out[x * 4 + 2] = static_cast<uint8_t>(c3);
        out[x * 4 + 3] = 255;
      } else if (bits == 16) {
        uint32_t p = reinterpret_cast<const uint16_t *>(in)[x];
        // A green mask of 0x07E0 has six bits and means 5-6-5; otherwise the pixel is read as
        // 5-5-5.
        bool is565 = gm == 0x07E0;
        // Scales by multiplying, so full intensity stays a little below 255: five bits give at
        // most 31 * 8 = 248, six bits 63 * 4 = 252.
        c1 = static_cast<int32_t>(((p & rm) >> (is565 ? 11 : 10)) * 8);
        c2 = static_cast<int32_t>(((p >> 5) & (gm >> 5)) * (is565 ? 4 : 8));
        c3 = static_cast<int32_t>((p & bm) * 8);
        if (filter) filter(x, y, &c1, &c2, &c3);
        // The texture stores blue first, while the 16-bit branch holds red in c1, hence the
        // reversed order.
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
