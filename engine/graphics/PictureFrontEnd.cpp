#include "graphics/PictureFrontEnd.h"

#include <cstring>
#include <utility>

#include "graphics/PictureHelpers.h"

using kengine::graphics::Factors;
using kengine::graphics::Placement;
using kengine::graphics::Rgba;
using kengine::graphics::truncInt;
using kengine::graphics::truncShort;

Rgba KGraphic::FrontEnd::blendColour(const KGraphic &picture, float alpha) {
  if (!picture.m_colorOn) return Rgba{1, 1, 1, alpha};
  return Rgba{picture.m_colorR, picture.m_colorG, picture.m_colorB, alpha * picture.m_colorA};
}

namespace {

// 1 / t when t is a power of two (then v * (1 / t) is v / t, rounded the
// same, whatever v), else 0.
float exactInverse(float t) {
  uint32_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  uint32_t exponent = bits >> 23;  // the sign bit with it: positive only
  if ((bits & 0x7FFFFFu) != 0 || exponent < 1 || exponent > 253) return 0.0f;
  uint32_t inverse = (254u - exponent) << 23;
  float r;
  std::memcpy(&r, &inverse, sizeof r);
  return r;
}

// v / t, by a product when t is a power of two: a division waits for its
// result several times longer, and a blit has four of them.
inline float over(float v, float t, float inverseT) { return inverseT != 0.0f ? v * inverseT : v / t; }

}  // namespace

void KGraphic::FrontEnd::mapRectangle(const KGraphic &picture, Quad &quad, float x1, float y1, float x2, float y2,
                                      float sx1, float sy1, float sx2, float sy2, bool flipX, bool flipY) {
  float tw = picture.m_texWidth, th = picture.m_texHeight;
  float iw = exactInverse(tw), ih = exactInverse(th);
  float u1 = over(sx1, tw, iw), v1 = over(sy1, th, ih);
  float u2 = over(sx2, tw, iw), v2 = over(sy2, th, ih);
  if (flipX) std::swap(u1, u2);
  if (flipY) std::swap(v1, v2);
  quad.corner[0] = {x1, y1, u1, v1};
  quad.corner[1] = {x1, y2, u1, v2};
  quad.corner[2] = {x2, y2, u2, v2};
  quad.corner[3] = {x2, y1, u2, v1};
  quad.rectangle = true;
}

void KGraphic::FrontEnd::blitFrame(const KGraphic &picture, const Request &r, Quad &quad) {
  float sx1 = r.sx1, sy1 = r.sy1, sx2 = r.sx2, sy2 = r.sy2;
  if (onDevice(picture)) {
    sx1 = static_cast<float>(truncInt(sx1));
    sy1 = static_cast<float>(truncInt(sy1));
    sx2 = static_cast<float>(truncInt(sx2));
    sy2 = static_cast<float>(truncInt(sy2));
  }
  float w = sx2 - sx1, h = sy2 - sy1;
  if (r.integer && !onDevice(picture)) {
    w = truncShort(w);
    h = truncShort(h);
  }
  mapRectangle(picture, quad, 0, 0, w, -h, sx1, sy1, sx2, sy2, r.flipX, r.flipY);
}

void KGraphic::FrontEnd::placeUpright(const KGraphic &picture, const Request &r, Quad &quad) {
  quad.at.kind = Placement::MOVED;
  if (onDevice(picture)) {
    quad.at.x = r.dx + 0.5f;
    quad.at.y = -r.dy + 0.5f;
  } else if (r.integer) {
    quad.at.x = r.dx;
    quad.at.y = screenHeightMinus(picture, r.dy);
  } else {
    quad.at.x = r.dx;
    quad.at.y = screenHeight(picture) - r.dy;
  }
}

void KGraphic::FrontEnd::blit(KGraphic &picture, const Request &r, bool blended) {
  Quad quad;
  blitFrame(picture, r, quad);
  placeUpright(picture, r, quad);
  // The device's opaque blits are its blended ones with blending off.
  bool asBlended = blended || onDevice(picture);
  quad.coloured = asBlended;
  quad.colour = blendColour(picture, 1.0f);
  quad.blend = blended;
  quad.factors = asBlended ? Factors::PICTURE : Factors::UNCHANGED;
  picture.drawQuad(quad);
}

void KGraphic::FrontEnd::placeTurned(const KGraphic &picture, const Request &r, float cx, float cy, float deviceX,
                                     float deviceY, Placement::World world, Quad &quad) {
  quad.at.kind = Placement::TURNED;
  quad.at.angle = r.angle;
  quad.at.zoom = r.zoom;
  if (onDevice(picture)) {
    if (r.integer) {
      deviceX = truncShort(deviceX);
      deviceY = truncShort(deviceY);
    }
    quad.at.world = world;
    quad.at.preX = -cx;
    quad.at.preY = cy;
    quad.at.x = deviceX + 0.5f;
    quad.at.y = -deviceY + 0.5f;
    return;
  }
  float y0 = r.integer ? screenHeightMinus(picture, r.dy) : screenHeight(picture) - r.dy;
  quad.at.preX = r.integer ? truncShort(-cx) : -cx;
  quad.at.preY = r.integer ? truncShort(cy) : cy;
  quad.at.x = r.dx + cx;
  quad.at.y = y0 - cy;
}

// Opaque, turned and zoomed about the centre of the destination rectangle;
// on the device the zoomed picture keeps its top-left corner at (dx, dy), so
// the centre it turns about moves with the zoom.
void KGraphic::FrontEnd::rotoZoom(KGraphic &picture, const Request &r) {
  if (r.zoom == 0.0f) return;
  float hw = (r.sx2 - r.sx1) * 0.5f, hh = (r.sy2 - r.sy1) * 0.5f;
  Quad quad;
  blitFrame(picture, r, quad);
  placeTurned(picture, r, hw, hh, r.dx + r.zoom * hw, r.dy + r.zoom * hh, Placement::WORLD_BEFORE_MOVE, quad);
  // The device's opaque blits are its blended ones with blending off.
  if (onDevice(picture)) {
    quad.coloured = true;
    quad.colour = blendColour(picture, 1.0f);
    quad.factors = Factors::PICTURE;
  }
  picture.drawQuad(quad);
}

// Blended, at opacity alpha, turned and zoomed about the centre of the
// destination rectangle moved by the pivot.
void KGraphic::FrontEnd::alphaRotoZoom(KGraphic &picture, const Request &r) {
  if (r.zoom == 0.0f || !(r.alpha > 0.0f)) return;
  float t = (r.sx2 - r.sx1) * 0.5f + r.pivotX, u = (r.sy2 - r.sy1) * 0.5f + r.pivotY;
  Quad quad;
  blitFrame(picture, r, quad);
  quad.coloured = true;
  quad.colour = blendColour(picture, r.alpha);
  quad.whiteAfter = true;
  quad.blend = true;
  quad.factors = Factors::PICTURE;
  if (onDevice(picture) && r.integer) {
    t = static_cast<float>(truncInt(t));
    u = static_cast<float>(truncInt(u));
  }
  if (!onDevice(picture) && r.angle == 0.0f && r.zoom == 1.0f)
    placeUpright(picture, r, quad);  // neither turned nor zoomed on OpenGL: the pivot plays no part
  else
    placeTurned(picture, r, t, u, r.dx + t, r.dy + u, Placement::WORLD_IGNORED, quad);
  picture.drawQuad(quad);
}

// The source rectangle stretched onto the destination rectangle, blended,
// turned about its centre moved by the pivot.
void KGraphic::FrontEnd::stretch(KGraphic &picture, const Request &r) {
  Quad quad;
  quad.coloured = true;
  quad.colour = blendColour(picture, r.alpha);
  quad.whiteAfter = true;
  quad.blend = true;
  quad.factors = Factors::PICTURE;
  float hw = (r.dx2 - r.dx) * 0.5f + r.pivotX, hh = (r.dy2 - r.dy) * 0.5f + r.pivotY;
  if (onDevice(picture)) {
    // Placed half a pixel in and half a pixel down: one pixel below the blits.
    float x1 = r.dx + hw, y1 = r.dy + hh, x2 = r.dx2 + hw, y2 = r.dy2 + hh;
    mapRectangle(picture, quad, 0, 0, x2 - x1, y1 - y2, r.sx1, r.sy1, r.sx2, r.sy2, r.flipX, r.flipY);
    quad.at =
        Placement{Placement::TURNED, Placement::WORLD_BEFORE_MOVE, -hw, hh, r.angle, 1.0f, x1 + 0.5f, -(y1 + 0.5f)};
    picture.drawQuad(quad);
    return;
  }
  // OpenGL: whole-pixel corners; an unmodulated opacity below 0 counts as 1.
  if (!picture.m_colorOn && r.alpha < 0.0f) quad.colour.a = 1.0f;
  float dw = r.dx2 - r.dx;
  float yA = screenHeight(picture) - r.dy, yB = screenHeight(picture) - r.dy2;
  auto whole = [](float v) { return static_cast<float>(truncInt(v)); };
  if (r.angle != 0.0f) {
    mapRectangle(picture, quad, whole(-hw), whole(hh), whole(dw - hw), whole((yB - yA) + hh), r.sx1, r.sy1, r.sx2,
                 r.sy2, r.flipX, r.flipY);
    quad.at = Placement{Placement::TURNED, Placement::WORLD_BEFORE_MOVE, 0, 0, r.angle, 1.0f, r.dx + hw, yA - hh};
  } else {
    mapRectangle(picture, quad, whole(r.dx), whole(yA), whole(r.dx2), whole(yB), r.sx1, r.sy1, r.sx2, r.sy2, r.flipX,
                 r.flipY);
  }
  picture.drawQuad(quad);
}

void KGraphic::FrontEnd::fourCorners(KGraphic &picture, const float source[8], const float screen[8]) {
  Quad quad;
  quad.rectangle = false;
  quad.coloured = true;
  quad.colour = blendColour(picture, 1.0f);
  quad.blend = true;
  quad.factors = Factors::PICTURE;
  bool device = onDevice(picture);
  for (int i = 0; i < 4; ++i) {
    float x = screen[2 * i], y = screen[2 * i + 1];
    kengine::graphics::Corner &c = quad.corner[i];
    c.u = source[2 * i] / picture.m_texWidth;
    c.v = source[2 * i + 1] / picture.m_texHeight;
    // OpenGL: whole-pixel corners.
    c.x = device ? x : static_cast<float>(truncInt(x));
    c.y = device ? -y : static_cast<float>(truncInt(screenHeight(picture) - y));
  }
  picture.drawQuad(quad);
}

// The texture square from 0 to texExtent in the box at (x, y), turned about
// the box's centre, opaque: upright on the device; turned by half a turn on
// OpenGL, in a box of even size.
void KGraphic::FrontEnd::textureRotated(KGraphic &picture, short x, short y, short width, short height, float texExtent,
                                        float angle) {
  int hw = width / 2, hh = height / 2;
  Quad quad;
  quad.at.kind = Placement::TURNED;
  quad.at.angle = angle;
  quad.at.x = static_cast<float>(x + hw);
  if (onDevice(picture)) {
    quad.corner[0] = {0, 0, 0, 0};
    quad.corner[1] = {0, -static_cast<float>(height), 0, texExtent};
    quad.corner[2] = {static_cast<float>(width), -static_cast<float>(height), texExtent, texExtent};
    quad.corner[3] = {static_cast<float>(width), 0, texExtent, 0};
    quad.at.world = Placement::WORLD_AFTER_MOVE;
    quad.at.preX = static_cast<float>(-hw);
    quad.at.preY = static_cast<float>(hh);
    quad.at.y = static_cast<float>(-y - hh);
    quad.coloured = true;  // white, whatever the modulation
  } else {
    float l = static_cast<float>(-hw), t = static_cast<float>(hh), r = static_cast<float>(hw),
          b = static_cast<float>(-hh);
    quad.corner[0] = {l, t, texExtent, texExtent};
    quad.corner[1] = {l, b, texExtent, 0};
    quad.corner[2] = {r, b, 0, 0};
    quad.corner[3] = {r, t, 0, texExtent};
    quad.at.y = static_cast<float>(*picture.m_conventions->screenHeight - y - hh);
  }
  picture.drawQuad(quad);
}

// Untextured: on OpenGL with fixed factors (filled rectangles blend only
// when not opaque) and whole-pixel rectangle corners; on the device with the
// picture's factors for rectangles and the device's own for lines and points.
void KGraphic::FrontEnd::shape(KGraphic &picture, Shape::Kind kind, const float x[2], const float y[2],
                               const Rgba &colour) {
  Shape s;
  s.kind = kind;
  s.colour = colour;
  bool device = onDevice(picture);
  float y1 = device ? -y[0] : screenHeight(picture) - y[0], y2 = device ? -y[1] : screenHeight(picture) - y[1];
  if (kind == Shape::FILL) {
    float x1 = x[0], x2 = x[1];
    if (!device) {
      x1 = static_cast<float>(truncInt(x1));
      x2 = static_cast<float>(truncInt(x2));
      y1 = static_cast<float>(truncInt(y1));
      y2 = static_cast<float>(truncInt(y2));
    }
    const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) s.x[i] = xs[i], s.y[i] = ys[i];
    s.blend = device || colour.a != 1.0f;
    s.factors = device ? Factors::PICTURE : (s.blend ? Factors::ALPHA : Factors::UNCHANGED);
  } else {
    s.x[0] = x[0], s.y[0] = y1;
    s.x[1] = x[1], s.y[1] = y2;
    s.blend = true;
    s.factors = device ? Factors::UNCHANGED : Factors::ALPHA;
  }
  picture.drawShape(s);
}
