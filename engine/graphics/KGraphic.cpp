/*
 * Turns the public drawing calls into requests for one shared front end and keeps the settings
 * that drawing reads. The setters only store values in the picture, so they must run before the
 * draws they are meant to affect. Each drawing call packs its arguments into a Request, or into
 * small arrays for quads and shapes, and passes them with the picture itself to a FrontEnd
 * function. No geometry is worked out here, so variants of one blit differ only in the flags and
 * extra values they pass.
 */
#include "KGraphic.h"

#include "graphics/PictureFrontEnd.h"

// Modes: 0 (SRC_ALPHA, DST_ALPHA), 1 (SRC_ALPHA, ONE_MINUS_SRC_ALPHA, the
// default), 2 (ONE, ONE_MINUS_SRC_ALPHA), 3 (ZERO, ONE_MINUS_SRC_ALPHA).
void KGraphic::setBlendMode(int mode) {
  if (mode >= 0 && mode <= 3) m_blendMode = mode;
}

// The three channels are stored even when enabled is false, so switching the key off also replaces
// the previous key colour.
void KGraphic::setColorKey(bool enabled, unsigned char r, unsigned char g, unsigned char b) {
  m_keyOn = enabled;
  m_keyR = r;
  m_keyG = g;
  m_keyB = b;
}

// Limits a tint channel to 0..1: 1.5 gives 1, -0.2 gives 0 and 0.4 stays 0.4.
static float clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }

void KGraphic::setColor(float r, float g, float b, float a) {
  // The test is exact and comes before clamping: (2, 1, 1, 1) ends up stored as white but still
  // leaves the tint on. Switching off returns early and keeps the old channel values, so m_colorOn
  // must be checked before they are used.
  if (r == 1.0f && g == 1.0f && b == 1.0f && a == 1.0f) {
    m_colorOn = false;
    return;
  }
  m_colorR = clamp01(r);
  m_colorG = clamp01(g);
  m_colorB = clamp01(b);
  m_colorA = clamp01(a);
  m_colorOn = true;
}

// ---------------------------------------------------------------------------
// Drawing: each call is handed on to the front end as one request.
// ---------------------------------------------------------------------------

void KGraphic::blitRegion(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY) {
  // Two flags tell the four plain blits apart: the Request's last argument is true for short
  // positions and false for float ones, while blit's own last argument is false for opaque and
  // true for blended.
  FrontEnd::blit(*this, Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, true), false);
}

void KGraphic::blitRegionF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX, bool flipY) {
  FrontEnd::blit(*this, Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, false), false);
}

void KGraphic::blitRegionAlpha(float sx1, float sy1, float sx2, float sy2, short dx, short dy, bool flipX, bool flipY) {
  FrontEnd::blit(*this, Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, true), true);
}

void KGraphic::blitRegionAlphaF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, bool flipX,
                                bool flipY) {
  FrontEnd::blit(*this, Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, false), true);
}

void KGraphic::blitRegionRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                  float zoom, bool flipX, bool flipY) {
  // Angle and zoom follow the position flag; opacity and pivot are left to the Request's defaults,
  // as this blit has no such parameters.
  FrontEnd::rotoZoom(*this, Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, true, angle, zoom));
}

void KGraphic::blitRegionRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                   float zoom, bool flipX, bool flipY) {
  FrontEnd::rotoZoom(*this, Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, false, angle, zoom));
}

void KGraphic::blitRegionAlphaRotoZoom(float sx1, float sy1, float sx2, float sy2, short dx, short dy, float angle,
                                       float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY) {
  FrontEnd::alphaRotoZoom(*this,
                          Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, true, angle, zoom, alpha, pivotX, pivotY));
}

void KGraphic::blitRegionAlphaRotoZoomF(float sx1, float sy1, float sx2, float sy2, float dx, float dy, float angle,
                                        float zoom, float alpha, bool flipX, bool flipY, float pivotX, float pivotY) {
  FrontEnd::alphaRotoZoom(*this,
                          Request(sx1, sy1, sx2, sy2, dx, dy, flipX, flipY, false, angle, zoom, alpha, pivotX, pivotY));
}

// The stretch's destination rectangle runs from (dx1, dy1) to (dx2, dy2).
void KGraphic::stretchRegionAlpha(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                  float dy2, float alpha, float angle, bool flipX, bool flipY, float pivotX,
                                  float pivotY) {
  // Zoom is fixed at 1 because the size comes from the destination's two corners. The constructor
  // takes only the first, so the second must be set before the request is handed on.
  Request r(sx1, sy1, sx2, sy2, dx1, dy1, flipX, flipY, false, angle, 1, alpha, pivotX, pivotY);
  r.dx2 = dx2;
  r.dy2 = dy2;
  FrontEnd::stretch(*this, r);
}

void KGraphic::blitFourCorners(float u1, float v1, float u2, float v2, float u3, float v3, float u4, float v4, float x1,
                               float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  // Corner i sits at indexes 2i and 2i + 1 in both arrays, which pairs each source point with its
  // frame point: u3, v3 and x3, y3 are both at 4 and 5.
  const float source[8] = {u1, v1, u2, v2, u3, v3, u4, v4}, screen[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  FrontEnd::fourCorners(*this, source, screen);
}

void KGraphic::blitTextureRotated(short x, short y, short width, short height, float texExtent, float angle) {
  FrontEnd::textureRotated(*this, x, y, width, height, texExtent, angle);
}

void KGraphic::fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  const float x[2] = {x1, x2}, y[2] = {y1, y2};
  // The colour goes on as given, without the clamping that setColor applies.
  FrontEnd::shape(*this, Shape::FILL, x, y, kengine::graphics::Rgba{r, g, b, a});
}

void KGraphic::drawLine(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  const float x[2] = {x1, x2}, y[2] = {y1, y2};
  FrontEnd::shape(*this, Shape::LINE, x, y, kengine::graphics::Rgba{r, g, b, a});
}

void KGraphic::drawPixel(float x, float y, float r, float g, float b, float a) {
  // A point fills both ends with the same position, since shape takes two x and two y values for
  // each kind.
  const float xs[2] = {x, x}, ys[2] = {y, y};
  FrontEnd::shape(*this, Shape::POINT, xs, ys, kengine::graphics::Rgba{r, g, b, a});
}
