#include "KGraphicGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "KSysTools.h"
#include "graphics/PictureDecoder.h"
#include "graphics/PictureHelpers.h"
#include "graphics/imagekit/ImageKit.h"
#include "platform/Platform.h"

short KGraphicGL::screenWidth = 0;
short KGraphicGL::screenHeight = 0;
short KGraphicGL::screenBitsPerPixel = 0;
long KGraphicGL::boundTexture = -1;

namespace {

using kengine::graphics::truncInt;
using kengine::graphics::truncShort;

// The largest texture side allowed: the driver's limit, never beyond the kit's.
int maxTextureSide() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  if (side <= 0 || side > kengine::imagekit::MAX_SIDE) side = kengine::imagekit::MAX_SIDE;
  return side;
}

// At least 4 x 4; 0 beyond the texture limit.
int textureSideFor(int width, int height) { return kengine::graphics::textureSide(width, height, 4, maxTextureSide()); }

const GLenum kBlendFactors[4][2] = {
    {GL_SRC_ALPHA, GL_DST_ALPHA},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
};

}  // namespace

KGraphicGL::KGraphicGL() {
  if (screenWidth == 0)
    KSysTools::showMessageBox("Screen Dimensions not specified, you will not see anything",
                              "KGraphicGL::SetScreenSize Not Called!");
}

KGraphicGL::~KGraphicGL() { releaseImage(); }

void KGraphicGL::SetScreenSize(short width, short height, short bitsPerPixel) {
  screenWidth = width;
  screenHeight = height;
  screenBitsPerPixel = bitsPerPixel;
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

// Mask is used when withMask is set.
struct KGraphicGL::Builder {
  static bool build(KGraphicGL &picture, const kengine::imagekit::Image &image, const kengine::imagekit::Image *mask,
                    bool withMask, bool trueColor, bool hasAlpha, bool keyAlwaysTransparent) {
    // A size beyond the kit's or the driver's texture limit fails the load.
    if (image.isOversized()) return false;
    int w = image.getWidth(), h = image.getHeight();
    int side = textureSideFor(w, h);
    if (side == 0) return false;
    int depth = image.hasAlpha() ? 32 : image.getBitsPerPixel();

    glLoadIdentity();
    glFlush();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
    picture.m_stagingPixels = static_cast<unsigned char *>(std::calloc(bytes, 1));
    if (!picture.m_stagingPixels) return false;
    picture.m_width = static_cast<float>(w);
    picture.m_height = static_cast<float>(h);
    picture.m_textureSide = static_cast<float>(side);

    kengine::graphics::TexelRules rules;
    rules.key = {picture.m_keyOn, picture.m_keyR, picture.m_keyG, picture.m_keyB};
    if (withMask) {
      rules.mask = mask;
      rules.pictureAlpha = image.hasAlpha();
    } else {
      // Without alpha in the texture a keyed pixel stays opaque, unless the
      // load always makes the key transparent.
      rules.pictureAlpha = depth == 32;
      rules.keyedAlpha = (keyAlwaysTransparent || hasAlpha) ? 0 : 255;
    }
    unsigned char *staging = picture.m_stagingPixels;
    kengine::graphics::forEachTexel(image, rules, [staging, side](int x, int y, kengine::imagekit::Pixel p) {
      unsigned char *t = staging + (static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(side)) * 4;
      t[0] = p.r, t[1] = p.g, t[2] = p.b, t[3] = p.a;
    });

    GLint format;
    if (withMask)
      format = trueColor ? GL_RGBA8 : GL_RGBA;
    else if (hasAlpha)
      format = trueColor ? GL_RGBA8 : GL_RGBA;
    else
      format = trueColor ? GL_RGB8 : GL_RGB;
    if (!picture.uploadTexture(picture.m_stagingPixels, format)) {
      std::free(picture.m_stagingPixels);
      picture.m_stagingPixels = nullptr;
      picture.m_width = picture.m_height = picture.m_textureSide = 0;
      return false;
    }
    picture.setSmoothFiltering(false);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, picture.m_wrap ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, picture.m_wrap ? GL_REPEAT : GL_CLAMP);
    std::free(picture.m_stagingPixels);
    picture.m_stagingPixels = nullptr;
    return true;
  }
};

bool KGraphicGL::loadImage(const char *fileName, bool trueColor, bool hasAlpha) {
  releaseImage();
  std::unique_ptr<kengine::imagekit::Image> image = kengine::picturedecoder::decodeImageFile(fileName);
  if (!image) return false;
  return Builder::build(*this, *image, nullptr, false, trueColor, hasAlpha, false);
}

bool KGraphicGL::loadImageFromMemory(const char *fileName, const unsigned char *data, int size, bool trueColor,
                                     bool hasAlpha) {
  releaseImage();
  if (size < 0) return false;
  std::unique_ptr<kengine::imagekit::Image> image =
      kengine::picturedecoder::decodeImageMemory(fileName, data, static_cast<size_t>(size));
  if (!image) return false;
  return Builder::build(*this, *image, nullptr, false, trueColor, hasAlpha, true);
}

bool KGraphicGL::loadImageWithMask(const char *fileName, const char *maskFileName, bool trueColor) {
  releaseImage();
  bool maskUsable = true;
  std::unique_ptr<kengine::imagekit::Image> mask = kengine::picturedecoder::decodeMaskFile(maskFileName, &maskUsable);
  std::unique_ptr<kengine::imagekit::Image> image = kengine::picturedecoder::decodeImageFile(fileName);
  if (!image || !maskUsable) return false;
  return Builder::build(*this, *image, mask.get(), true, trueColor, true, true);
}

bool KGraphicGL::uploadTexture(const unsigned char *pixels, int internalFormat) {
  int side = static_cast<int>(m_textureSide);
  glLoadIdentity();
  // Errors left by earlier calls are not this upload's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  boundTexture = static_cast<long>(name);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  if (glGetError() == GL_OUT_OF_MEMORY) {
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    boundTexture = static_cast<long>(m_texture);
    return false;
  }
  // A texture this picture held before is replaced, not leaked.
  if (m_texture) glDeleteTextures(1, &m_texture);
  m_texture = name;
  return true;
}

bool KGraphicGL::createFromPixels(uint32_t *pixels, int width, int height, bool trueColor) {
  if (!pixels || width < 1 || height < 1) return false;
  int side = textureSideFor(width, height);
  if (side == 0) return false;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (m_keyOn) {
    // The key is applied to the caller's array itself, so that
    // updateFromPixels uploads it keyed.
    uint32_t key =
        static_cast<uint32_t>(m_keyR) | (static_cast<uint32_t>(m_keyG) << 8) | (static_cast<uint32_t>(m_keyB) << 16);
    for (size_t i = 0; i < count; i++)
      if ((pixels[i] & 0xFFFFFFu) == key) pixels[i] = 0;
  }
  size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) * 4;
  unsigned char *buffer = static_cast<unsigned char *>(std::calloc(bytes, 1));
  if (!buffer) return false;
  glLoadIdentity();
  glFlush();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  float oldSide = m_textureSide;
  m_textureSide = static_cast<float>(side);
  for (int y = 0; y < height; y++)
    std::memcpy(buffer + static_cast<size_t>(y) * static_cast<size_t>(side) * 4,
                pixels + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
  if (!uploadTexture(buffer, trueColor ? GL_RGBA8 : GL_RGBA)) {
    // The picture stays what it was.
    m_textureSide = oldSide;
    std::free(buffer);
    return false;
  }
  m_keptArray = pixels;
  m_keptWidth = width;
  m_keptHeight = height;
  m_width = static_cast<float>(width);
  m_height = static_cast<float>(height);
  setSmoothFiltering(false);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  std::free(buffer);
  std::free(m_stagingPixels);
  m_stagingPixels = nullptr;
  return true;
}

void KGraphicGL::updateFromPixels() {
  if (!m_keptArray || !m_texture) return;
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  bind();
  // The array keeps its own size: a later load may have changed the picture's,
  // and nothing beyond the array or the texture is read or written.
  int side = static_cast<int>(m_textureSide);
  int w = std::min(m_keptWidth, side), h = std::min(m_keptHeight, side);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, m_keptWidth);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_keptArray);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void KGraphicGL::releaseImage() {
  std::free(m_stagingPixels);
  m_stagingPixels = nullptr;
  // Any texture is deleted, also the 4 x 4 one of an image of size 0.
  if (m_texture) {
    if (boundTexture == static_cast<long>(m_texture)) boundTexture = -1;
    glDeleteTextures(1, &m_texture);
    m_texture = 0;
  }
  m_width = 0;
  m_height = 0;
}

// ---------------------------------------------------------------------------
// Texture parameters
// ---------------------------------------------------------------------------

void KGraphicGL::bind() {
  if (boundTexture != static_cast<long>(m_texture)) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    boundTexture = static_cast<long>(m_texture);
  }
}

void KGraphicGL::setBlendFactors() { glBlendFunc(kBlendFactors[m_blendMode][0], kBlendFactors[m_blendMode][1]); }

void KGraphicGL::setSmoothFiltering(bool smooth) {
  m_smooth = smooth;
  if (!m_texture) return;
  bind();
  GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void KGraphicGL::setTextureWrap(bool repeat) {
  m_wrap = repeat;
  if (!m_texture) return;
  bind();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP);
}

void KGraphicGL::bindForMesh() {
  glEnable(GL_TEXTURE_2D);
  if (!m_texture) {
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture = -1;
    return;
  }
  bind();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// ---------------------------------------------------------------------------
// Quads
//
// A blit changes no matrix: turned and zoomed quads have their corners
// turned here, as glTranslate, glRotate and glScale about the quad's centre
// would, and the current modelview matrix (a program's own camera) applies
// to them as to any quad. A blit also sets only states that differ from the
// last blit's as far as OpenGL is concerned (the texture binding is skipped
// when it is the same; enabling, blend factors and the current colour set to
// what they are flush nothing). So consecutive blits with one texture and
// one state reach the driver as a run of quads in one vertex buffer and one
// draw: Mesa's immediate mode appends them and draws them together at the
// first state change, read-back, buffer swap or other draw. Pixels and the
// state left behind (the current colour above all) are those of one draw
// per blit.
// ---------------------------------------------------------------------------

struct KGraphicGL::Turn {
  float x, y;  // the point turned about, where the local origin goes
  float cosine, sine, zoom;
  Turn(float atX, float atY, float angle, float scale) : x(atX), y(atY), zoom(scale) {
    // As Mesa's glRotatef builds its matrix: the angle in radians rounded
    // to float, then its sine and cosine in float.
    float radians = static_cast<float>(static_cast<double>(angle) * 3.14159265358979323846 / 180.0);
    cosine = std::cos(radians);
    sine = std::sin(radians);
  }
};

void KGraphicGL::regionTexCoords(float sx1, float sy1, float sx2, float sy2, bool flipX, bool flipY,
                                 float uv[4]) const {
  float side = m_textureSide;
  uv[0] = sx1 / side;
  uv[1] = sy1 / side;
  uv[2] = sx2 / side;
  uv[3] = sy2 / side;
  if (flipX) std::swap(uv[0], uv[2]);
  if (flipY) std::swap(uv[1], uv[3]);
}

void KGraphicGL::emitQuad(float sx1, float sy1, float sx2, float sy2, short x, short y, bool flipX, bool flipY,
                          const Turn *turn, const float *rgba) {
  int w = truncShort(sx2 - sx1), h = truncShort(sy2 - sy1);
  float uv[4];
  regionTexCoords(sx1, sy1, sx2, sy2, flipX, flipY, uv);
  emitRect(uv, x, y, static_cast<float>(x + w), static_cast<float>(y - h), turn, rgba);
}

void KGraphicGL::emitQuadF(float sx1, float sy1, float sx2, float sy2, float x, float y, bool flipX, bool flipY,
                           const Turn *turn, const float *rgba) {
  float w = sx2 - sx1, h = sy2 - sy1;
  float uv[4];
  regionTexCoords(sx1, sy1, sx2, sy2, flipX, flipY, uv);
  emitRect(uv, x, y, x + w, y - h, turn, rgba);
}

void KGraphicGL::emitTwoCorners(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                bool flipX, bool flipY, const Turn *turn, const float *rgba) {
  float uv[4];
  regionTexCoords(sx1, sy1, sx2, sy2, flipX, flipY, uv);
  emitRect(uv, static_cast<float>(truncInt(x1)), static_cast<float>(truncInt(y1)), static_cast<float>(truncInt(x2)),
           static_cast<float>(truncInt(y2)), turn, rgba);
}

void KGraphicGL::emitRect(const float uv[4], float x1, float y1, float x2, float y2, const Turn *turn,
                          const float *rgba) {
  const float corners[4][4] = {
      {uv[0], uv[1], x1, y1}, {uv[0], uv[3], x1, y2}, {uv[2], uv[3], x2, y2}, {uv[2], uv[1], x2, y1}};
  if (rgba && !turn) glColor4fv(rgba);
  glBegin(GL_QUADS);
  if (rgba && turn) glColor4fv(rgba);
  for (const float *c : corners) {
    float x = c[2], y = c[3];
    if (turn) {
      float zx = x * turn->zoom, zy = y * turn->zoom;
      x = turn->x + (turn->cosine * zx - turn->sine * zy);
      y = turn->y + (turn->sine * zx + turn->cosine * zy);
    }
    glTexCoord2f(c[0], c[1]);
    glVertex2f(x, y);
  }
  glEnd();
}

// ---------------------------------------------------------------------------
// Blits
//
// A turned blended quad gets its colour inside glBegin/glEnd, as a vertex
// colour: Mesa's llvmpipe shades a turned quad faster that way than with
// the colour set before the primitive, which its shader reads as a constant
// (turned 32 x 32 sprites about a twentieth faster). Upright quads are the
// other way round (a tenth slower with a vertex colour), so they keep the
// colour set before. Either way it is the current colour afterwards.
// ---------------------------------------------------------------------------

void KGraphicGL::blendColour(float alpha, float rgba[4]) const {
  if (m_colorOn) {
    rgba[0] = m_colorR;
    rgba[1] = m_colorG;
    rgba[2] = m_colorB;
    rgba[3] = alpha * m_colorA;
  } else {
    rgba[0] = rgba[1] = rgba[2] = 1.0f;
    rgba[3] = alpha;
  }
}

void KGraphicGL::blitRegion(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY) {
  if (!m_texture) return;
  bind();
  glDisable(GL_BLEND);
  emitQuad(sx1, sy1, sx2, sy2, dx, static_cast<short>(screenHeight - dy), flipX, flipY);
}

void KGraphicGL::blitRegionF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY) {
  if (!m_texture) return;
  bind();
  glDisable(GL_BLEND);
  emitQuadF(sx1, sy1, sx2, sy2, dx, static_cast<float>(screenHeight) - dy, flipX, flipY);
}

void KGraphicGL::blitRegionAlpha(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX,
                                 bool flipY) {
  if (!m_texture) return;
  bind();
  glEnable(GL_BLEND);
  setBlendFactors();
  float rgba[4];
  blendColour(1.0f, rgba);
  emitQuad(sx1, sy1, sx2, sy2, dx, static_cast<short>(screenHeight - dy), flipX, flipY, nullptr, rgba);
}

void KGraphicGL::blitRegionAlphaF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX,
                                  bool flipY) {
  if (!m_texture) return;
  bind();
  glEnable(GL_BLEND);
  setBlendFactors();
  float rgba[4];
  blendColour(1.0f, rgba);
  emitQuadF(sx1, sy1, sx2, sy2, dx, static_cast<float>(screenHeight) - dy, flipX, flipY, nullptr, rgba);
}

void KGraphicGL::rotoZoomOpaque(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                                bool flipX, bool flipY, bool integer) {
  if (zoom == 0.0f || !m_texture) return;
  float hw = (sx2 - sx1) * 0.5f, hh = (sy2 - sy1) * 0.5f;
  float y0 = integer ? static_cast<float>(static_cast<short>(screenHeight - static_cast<short>(dy)))
                     : static_cast<float>(screenHeight) - dy;
  Turn turn(dx + hw, y0 - hh, angle, zoom);
  bind();
  glDisable(GL_BLEND);
  if (integer)
    emitQuad(sx1, sy1, sx2, sy2, truncShort(-hw), truncShort(hh), flipX, flipY, &turn);
  else
    emitQuadF(sx1, sy1, sx2, sy2, -hw, hh, flipX, flipY, &turn);
}

void KGraphicGL::blitRegionRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                    float zoom, bool flipX, bool flipY) {
  rotoZoomOpaque(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, flipX, flipY, true);
}

void KGraphicGL::blitRegionRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                     float zoom, bool flipX, bool flipY) {
  rotoZoomOpaque(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, flipX, flipY, false);
}

void KGraphicGL::rotoZoomAlpha(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle, float zoom,
                               float alpha, bool flipX, bool flipY, float pivotX, float pivotY, bool integer) {
  if (zoom == 0.0f || !(alpha > 0.0f) || !m_texture) return;
  float hw = (sx2 - sx1) * 0.5f + pivotX, hh = (sy2 - sy1) * 0.5f + pivotY;
  float y0 = integer ? static_cast<float>(static_cast<short>(screenHeight - static_cast<short>(dy)))
                     : static_cast<float>(screenHeight) - dy;
  float rgba[4];
  blendColour(alpha, rgba);
  bind();
  glEnable(GL_BLEND);
  setBlendFactors();
  if (angle == 0.0f && zoom == 1.0f) {  // neither turned nor zoomed: no turn to work out
    if (integer)
      emitQuad(sx1, sy1, sx2, sy2, static_cast<short>(dx), static_cast<short>(y0), flipX, flipY, nullptr, rgba);
    else
      emitQuadF(sx1, sy1, sx2, sy2, dx, y0, flipX, flipY, nullptr, rgba);
  } else {
    Turn turn(dx + hw, y0 - hh, angle, zoom);
    if (integer)
      emitQuad(sx1, sy1, sx2, sy2, truncShort(-hw), truncShort(hh), flipX, flipY, &turn, rgba);
    else
      emitQuadF(sx1, sy1, sx2, sy2, -hw, hh, flipX, flipY, &turn, rgba);
  }
  glColor4f(1, 1, 1, 1);
}

void KGraphicGL::blitRegionAlphaRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                         float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY) {
  rotoZoomAlpha(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, alpha, flipX, flipY, pivotX, pivotY, true);
}

void KGraphicGL::blitRegionAlphaRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                          float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY) {
  rotoZoomAlpha(sx1, sy1, sx2, sy2, dx, dy, angle, zoom, alpha, flipX, flipY, pivotX, pivotY, false);
}

void KGraphicGL::stretchRegionAlpha(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                    float dy2, float alpha, float angle, bool flipX, bool flipY, float pivotX,
                                    float pivotY) {
  if (!m_texture) return;
  bind();
  glEnable(GL_BLEND);
  setBlendFactors();
  float dw = dx2 - dx1;
  float hw = dw * 0.5f + pivotX, hh = (dy2 - dy1) * 0.5f + pivotY;
  float yA = static_cast<float>(screenHeight) - dy1, yB = static_cast<float>(screenHeight) - dy2;
  float rgba[4];
  blendColour(alpha, rgba);
  if (!m_colorOn && alpha < 0.0f) rgba[3] = 1.0f;
  if (angle != 0.0f) {
    Turn turn(dx1 + hw, yA - hh, angle, 1.0f);
    emitTwoCorners(sx1, sy1, sx2, sy2, -hw, hh, dw - hw, (yB - yA) + hh, flipX, flipY, &turn, rgba);
  } else {
    emitTwoCorners(sx1, sy1, sx2, sy2, dx1, yA, dx2, yB, flipX, flipY, nullptr, rgba);
  }
  glColor4f(1, 1, 1, 1);
}

void KGraphicGL::blitFourCorners(float u1, float v1, float u2, float v2, float u3, float v3, float u4, float v4,
                                 float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  if (!m_texture) return;
  bind();
  glEnable(GL_BLEND);
  setBlendFactors();
  float rgba[4];
  blendColour(1.0f, rgba);
  glColor4fv(rgba);
  float side = m_textureSide, h = static_cast<float>(screenHeight);
  glBegin(GL_QUADS);
  glTexCoord2f(u1 / side, v1 / side);
  glVertex3i(truncInt(x1), truncInt(h - y1), 0);
  glTexCoord2f(u2 / side, v2 / side);
  glVertex3i(truncInt(x2), truncInt(h - y2), 0);
  glTexCoord2f(u3 / side, v3 / side);
  glVertex3i(truncInt(x3), truncInt(h - y3), 0);
  glTexCoord2f(u4 / side, v4 / side);
  glVertex3i(truncInt(x4), truncInt(h - y4), 0);
  glEnd();
}

void KGraphicGL::blitTextureRotated(short x, short y, short width, short height, float texExtent, float angle) {
  if (!m_texture) return;
  int hw = width / 2, hh = height / 2;
  glDisable(GL_BLEND);
  int y0 = screenHeight - y;
  bind();
  Turn turn(static_cast<float>(x + hw), static_cast<float>(y0 - hh), angle, 1.0f);
  const float uv[4] = {texExtent, texExtent, 0, 0};
  emitRect(uv, static_cast<float>(-hw), static_cast<float>(hh), static_cast<float>(hw), static_cast<float>(-hh), &turn);
}

// ---------------------------------------------------------------------------
// Untextured primitives: fixed factors, not the picture's blend mode.
// ---------------------------------------------------------------------------

void KGraphicGL::fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  float yA = static_cast<float>(screenHeight) - y1, yB = static_cast<float>(screenHeight) - y2;
  boundTexture = -1;
  glDisable(GL_TEXTURE_2D);
  if (a != 1.0f) {
    glEnable(GL_BLEND);
    glColor4f(r, g, b, a);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
    glColor3f(r, g, b);
  }
  glBegin(GL_QUADS);
  glVertex3i(truncInt(x1), truncInt(yA), 0);
  glVertex3i(truncInt(x2), truncInt(yA), 0);
  glVertex3i(truncInt(x2), truncInt(yB), 0);
  glVertex3i(truncInt(x1), truncInt(yB), 0);
  glEnd();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
}

void KGraphicGL::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  boundTexture = -1;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, a);
  glBegin(GL_LINES);
  glVertex2f(x1, static_cast<float>(screenHeight) - y1);
  glVertex2f(x2, static_cast<float>(screenHeight) - y2);
  glEnd();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
}

void KGraphicGL::drawPixel(float x, float y, float r, float g, float b, float a) {
  boundTexture = -1;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glColor4f(r, g, b, a);
  glBegin(GL_POINTS);
  glVertex2f(x, static_cast<float>(screenHeight) - y);
  glEnd();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
}

// ---------------------------------------------------------------------------
// Screen grabs
// ---------------------------------------------------------------------------

bool KGraphicGL::captureBackBuffer(KGrabFilter filter) { return grab(true, filter); }

bool KGraphicGL::captureFrontBuffer() { return grab(false, nullptr); }

bool KGraphicGL::grab(bool backBuffer, KGrabFilter filter) {
  int sw = screenWidth, sh = screenHeight;
  if (sw < 1 || sh < 1) return false;
  int side = textureSideFor(sw, sh);
  if (side == 0) return false;
  unsigned char *read =
      static_cast<unsigned char *>(std::malloc(static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4));
  if (!read) return false;
  // Texels outside the screen area stay 0.
  unsigned char *texels =
      static_cast<unsigned char *>(std::calloc(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 1));
  if (!texels) {
    std::free(read);
    return false;
  }
  kengine::platform::setGLReadBuffer(!backBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, read);

  for (int i = 0; i < sh; i++) {  // i = 0 is the bottom row of the screen
    const unsigned char *src = read + static_cast<size_t>(i) * static_cast<size_t>(sw) * 4;
    unsigned char *dst = texels + static_cast<size_t>(sh - 1 - i) * static_cast<size_t>(side) * 4;
    for (int x = 0; x < sw; x++, src += 4, dst += 4) {
      int32_t r = src[0], g = src[1], b = src[2];
      if (filter) filter(x, i, &r, &g, &b);
      dst[0] = static_cast<unsigned char>(r & 0xFF);
      dst[1] = static_cast<unsigned char>(g & 0xFF);
      dst[2] = static_cast<unsigned char>(b & 0xFF);
      if (backBuffer) dst[3] = 255;
    }
  }
  if (backBuffer && m_keyOn) {
    for (int y = 0; y < sh; y++) {
      unsigned char *t = texels + static_cast<size_t>(y) * static_cast<size_t>(side) * 4;
      for (int x = 0; x < sw; x++, t += 4) {
        if (t[0] == m_keyR && t[1] == m_keyG && t[2] == m_keyB)
          std::memset(t, 0, 4);
        else
          t[3] = 255;
      }
    }
  }

  glEnable(GL_TEXTURE_2D);
  glLoadIdentity();
  float oldSide = m_textureSide;
  m_textureSide = static_cast<float>(side);
  if (backBuffer) {
    glEnable(GL_BLEND);
    setBlendFactors();
  }
  if (!uploadTexture(texels, backBuffer ? GL_RGBA8 : GL_RGB)) {
    m_textureSide = oldSide;
    std::free(texels);
    return false;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  m_smooth = false;
  m_width = static_cast<float>(sw);
  m_height = static_cast<float>(sh);
  std::free(read);
  std::free(texels);
  return true;
}
