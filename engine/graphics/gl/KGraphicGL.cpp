#include "KGraphicGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "KSysTools.h"
#include "graphics/PictureDecoder.h"
#include "graphics/PictureFrontEnd.h"
#include "graphics/PictureHelpers.h"
#include "graphics/imagekit/ImageKit.h"
#include "platform/Platform.h"

short KGraphicGL::screenWidth = 0;
short KGraphicGL::screenHeight = 0;
short KGraphicGL::screenBitsPerPixel = 0;
// The texture name bind believes is bound with texturing enabled, or -1 when that can't be relied
// on. It is a long so that -1 stays apart from every unsigned texture name. Code that binds a
// texture or disables GL_TEXTURE_2D by itself has to update it, or the next bind may skip work
// that is needed.
long KGraphicGL::boundTexture = -1;

namespace {

// The largest texture side allowed: the driver's limit, never beyond the kit's.
int maxTextureSide() {
  // Starts at 0 so that a query that writes nothing falls through to the kit's limit below.
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  if (side <= 0 || side > kengine::imagekit::MAX_SIDE) side = kengine::imagekit::MAX_SIDE;
  return side;
}

// At least 4 x 4; 0 beyond the texture limit.
int textureSideFor(int width, int height) { return kengine::graphics::textureSide(width, height, 4, maxTextureSide()); }

// Source and destination factor for each blend mode; the row is m_blendMode. Row 1 is ordinary
// alpha blending, and row 2 suits colours already multiplied by their alpha. Row 3 adds no source
// colour and only darkens: a source alpha of 0.25 leaves 0.75 of what is on the screen.
const GLenum kBlendFactors[4][2] = {
    {GL_SRC_ALPHA, GL_DST_ALPHA},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
};

}  // namespace

KGraphicGL::KGraphicGL() {
  // y runs up from the bottom of the screen, whose height is read at each draw.
  static const Conventions conventions{Conventions::OPENGL, &screenHeight};
  m_conventions = &conventions;
  if (screenWidth == 0)
    KSysTools::showMessageBox("Screen Dimensions not specified, you will not see anything",
                              "KGraphicGL::SetScreenSize Not Called!");
}

KGraphicGL::~KGraphicGL() { releaseImage(); }

// Besides storing the size this makes OpenGL calls, so the context must already be current. The
// height matters to every draw, since it turns the caller's top-down y into OpenGL's: with 480
// rows, y 100 becomes 380.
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
  static bool build(const char *fileName, KGraphicGL &picture, const kengine::imagekit::Image &image,
                    const kengine::imagekit::Image *mask, bool withMask, bool trueColor, bool hasAlpha,
                    bool keyAlwaysTransparent) {
    if (build(picture, image, mask, withMask, trueColor, hasAlpha, keyAlwaysTransparent)) return true;
    kengine::picturedecoder::logRefused(fileName, textureSideFor(image.getWidth(), image.getHeight()) == 0
                                                      ? "too large for a texture"
                                                      : "no memory for its texture");
    return false;
  }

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
    picture.setTextureSide(static_cast<float>(side));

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
      picture.m_width = picture.m_height = 0;
      picture.setTextureSide(0);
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

// Runs a load; one that runs out of memory at any step fails and leaves the
// picture empty.
template <class Load>
static bool guardedLoad(KGraphicGL &picture, const char *fileName, Load load) {
  try {
    if (load()) return true;
  } catch (const std::bad_alloc &) {
    kengine::picturedecoder::logRefused(fileName, "no memory");
  }
  picture.releaseImage();
  return false;
}

bool KGraphicGL::loadImage(const char *fileName, bool trueColor, bool hasAlpha) {
  releaseImage();
  return guardedLoad(*this, fileName, [&] {
    std::unique_ptr<kengine::imagekit::Image> image = kengine::picturedecoder::decodeImageFile(fileName);
    return image && Builder::build(fileName, *this, *image, nullptr, false, trueColor, hasAlpha, false);
  });
}

bool KGraphicGL::loadImageFromMemory(const char *fileName, const unsigned char *data, int size, bool trueColor,
                                     bool hasAlpha) {
  releaseImage();
  if (size < 0) return false;
  return guardedLoad(*this, fileName, [&] {
    std::unique_ptr<kengine::imagekit::Image> image =
        kengine::picturedecoder::decodeImageMemory(fileName, data, static_cast<size_t>(size));
    return image && Builder::build(fileName, *this, *image, nullptr, false, trueColor, hasAlpha, true);
  });
}

bool KGraphicGL::loadImageWithMask(const char *fileName, const char *maskFileName, bool trueColor) {
  releaseImage();
  return guardedLoad(*this, fileName, [&] {
    bool maskUsable = true;
    std::unique_ptr<kengine::imagekit::Image> mask = kengine::picturedecoder::decodeMaskFile(maskFileName, &maskUsable);
    if (!maskUsable) return false;
    std::unique_ptr<kengine::imagekit::Image> image = kengine::picturedecoder::decodeImageFile(fileName);
    return image && Builder::build(fileName, *this, *image, mask.get(), true, trueColor, true, true);
  });
}

// The pixels must hold m_textureSide squared RGBA texels. On success the new texture is left
// bound, so callers can set its filter and wrapping straight away. On false the former texture is
// still held and bound again, but the caller has to put m_textureSide back.
bool KGraphicGL::uploadTexture(const unsigned char *pixels, int internalFormat) {
  int side = static_cast<int>(m_textureSide);
  glLoadIdentity();
  // Errors left by earlier calls are not this upload's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
  }
  // The new texture gets its own name while the old one still exists, so that running out of
  // memory can be undone. The old one is deleted only after the upload, when it is no longer
  // bound, which leaves the new binding untouched.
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
  setTextureSide(static_cast<float>(side));
  for (int y = 0; y < height; y++)
    std::memcpy(buffer + static_cast<size_t>(y) * static_cast<size_t>(side) * 4,
                pixels + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
  if (!uploadTexture(buffer, trueColor ? GL_RGBA8 : GL_RGBA)) {
    // The picture stays what it was.
    setTextureSide(oldSide);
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
  // Both limits are needed: the kept size guards the read from the array, the side guards the
  // write into the texture.
  int w = std::min(m_keptWidth, side), h = std::min(m_keptHeight, side);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Tells OpenGL how long the array's rows really are when only part of each is taken: with a kept
  // width of 300 and a side of 256, 256 pixels are read and 44 skipped per row. It must go back to
  // 0 afterwards, because the other uploads pass tightly packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, m_keptWidth);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_keptArray);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void KGraphicGL::releaseImage() {
  std::free(m_stagingPixels);
  m_stagingPixels = nullptr;
  // Any texture is deleted, also the 4 x 4 one of an image of size 0.
  if (m_texture) {
    // Deleting the bound texture makes OpenGL fall back to texture 0, and the name may be given
    // out again. A stale value here would let bind skip a binding that no longer exists.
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
  // Enabling texturing only inside the test is enough because the untextured draws, which disable
  // it, also set boundTexture to -1 and so force this branch.
  if (boundTexture != static_cast<long>(m_texture)) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    boundTexture = static_cast<long>(m_texture);
  }
}

void KGraphicGL::setTextureSide(float side) {
  m_textureSide = side;
  m_texWidth = m_texHeight = side;
}

// Smoothing is asked for after loading: loads, createFromPixels and grabs all go back to nearest
// filtering. Without a texture only the flag is stored.
void KGraphicGL::setSmoothFiltering(bool smooth) {
  m_smooth = smooth;
  if (!m_texture) return;
  bind();
  GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Without a texture the choice is only remembered, and the next file or memory load applies it.
void KGraphicGL::setTextureWrap(bool repeat) {
  m_wrap = repeat;
  if (!m_texture) return;
  bind();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP);
}

void KGraphicGL::bindForMesh() {
  glEnable(GL_TEXTURE_2D);
  // Binding texture 0 keeps a mesh without a picture from being drawn with the texture of the last
  // one. The mark becomes -1 so that the next blit binds again.
  if (!m_texture) {
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture = -1;
    return;
  }
  bind();
  // Set on the texture object without touching m_wrap, so the repeat lasts beyond the mesh, until
  // the wrapping is next set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// ---------------------------------------------------------------------------
// Drawing: the quads and shapes the picture front end works out.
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
//
// A turned quad gets its colour inside glBegin/glEnd, as a vertex colour:
// Mesa's llvmpipe shades a turned quad faster that way than with the colour
// set before the primitive, which its shader reads as a constant (turned
// 32 x 32 sprites about a twentieth faster). Upright quads are the other way
// round (a tenth slower with a vertex colour), so they keep the colour set
// before. Either way it is the current colour afterwards.
// ---------------------------------------------------------------------------

namespace {

void setFactors(kengine::graphics::Factors factors, int blendMode) {
  if (factors == kengine::graphics::Factors::PICTURE)
    glBlendFunc(kBlendFactors[blendMode][0], kBlendFactors[blendMode][1]);
  else if (factors == kengine::graphics::Factors::ALPHA)
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void KGraphicGL::drawQuad(const Quad &quad) {
  if (!m_texture) return;
  bind();
  if (quad.blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  setFactors(quad.factors, m_blendMode);
  const kengine::graphics::Placement &at = quad.at;
  bool turned = at.kind == kengine::graphics::Placement::TURNED;
  float cosine = 1, sine = 0;
  if (turned) {
    // As Mesa's glRotatef builds its matrix: the angle in radians rounded
    // to float, then its sine and cosine in float.
    float radians = static_cast<float>(static_cast<double>(at.angle) * 3.14159265358979323846 / 180.0);
    cosine = std::cos(radians);
    sine = std::sin(radians);
  }
  const kengine::graphics::Rgba &c = quad.colour;
  if (quad.coloured && !turned) glColor4f(c.r, c.g, c.b, c.a);
  glBegin(GL_QUADS);
  if (quad.coloured && turned) glColor4f(c.r, c.g, c.b, c.a);
  for (const kengine::graphics::Corner &corner : quad.corner) {
    float x = corner.x, y = corner.y;
    if (turned) {
      float zx = (x + at.preX) * at.zoom, zy = (y + at.preY) * at.zoom;
      x = at.x + (cosine * zx - sine * zy);
      y = at.y + (sine * zx + cosine * zy);
    } else if (at.kind == kengine::graphics::Placement::MOVED) {
      x += at.x;
      y += at.y;
    }
    glTexCoord2f(corner.u, corner.v);
    glVertex2f(x, y);
  }
  glEnd();
  if (quad.whiteAfter) glColor4f(1, 1, 1, 1);
}

// Untextured shapes leave texturing and blending off and the colour white;
// the next textured draw finds boundTexture at -1 and so enables texturing
// again when it binds.
void KGraphicGL::drawShape(const Shape &shape) {
  boundTexture = -1;
  glDisable(GL_TEXTURE_2D);
  if (shape.blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  setFactors(shape.factors, m_blendMode);
  glColor4f(shape.colour.r, shape.colour.g, shape.colour.b, shape.colour.a);
  const GLenum modes[] = {GL_QUADS, GL_LINES, GL_POINTS};
  const int counts[] = {4, 2, 1};
  glBegin(modes[shape.kind]);
  for (int i = 0; i < counts[shape.kind]; ++i) glVertex2f(shape.x[i], shape.y[i]);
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
  setTextureSide(static_cast<float>(side));
  if (backBuffer) {
    glEnable(GL_BLEND);
    glBlendFunc(kBlendFactors[m_blendMode][0], kBlendFactors[m_blendMode][1]);
  }
  if (!uploadTexture(texels, backBuffer ? GL_RGBA8 : GL_RGB)) {
    setTextureSide(oldSide);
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
