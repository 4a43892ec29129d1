// The device's primitives: triangles (culled, flat-shaded, cut at the
// near and far planes; sprite quads to the rectangle fast path or drawn in
// pairs), lines and points, handed to the rasteriser or recorded.
#include <algorithm>
#include <cmath>

#include "platform/softdevice/Device.h"

namespace kengine::softdevice {

__attribute__((always_inline)) inline void Device::emitTriangle(const ScreenVertex &a, const ScreenVertex &b,
                                                                const ScreenVertex &c, const ScreenVertex &first) {
  uint32_t cull = m_rs[RS_CULLMODE];
  if (cull != CULL_NONE) {
    double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                  (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    // Positive area: clockwise as seen on the screen.
    if ((cull == CULL_CCW && area < 0) || (cull == CULL_CW && area > 0)) return;
  }
  if (m_flatShading && (a.color != first.color || b.color != first.color || c.color != first.color ||
                        a.specular != first.specular || b.specular != first.specular || c.specular != first.specular)) {
    ScreenVertex fa = a, fb = b, fc = c;
    fa.color = fb.color = fc.color = first.color;
    fa.specular = fb.specular = fc.specular = first.specular;
    if (m_recording)
      m_collected.insert(m_collected.end(), {fa, fb, fc});
    else
      m_raster.triangle(fa, fb, fc);
    return;
  }
  if (m_recording)
    m_collected.insert(m_collected.end(), {a, b, c});
  else
    m_raster.triangle(a, b, c);
}

inline void Device::drawTriangle(size_t i0, size_t i1, size_t i2, size_t first) {
  const ScreenVertex *v = m_screen.data();
  uint8_t any = m_outside[i0] | m_outside[i1] | m_outside[i2];
  if (!any) {
    emitTriangle(v[i0], v[i1], v[i2], v[first]);
    return;
  }
  // Wholly outside one plane: nothing to draw.
  if (m_outside[i0] & m_outside[i1] & m_outside[i2]) return;
  drawClipped(i0, i1, i2, first);
}

void Device::drawClipped(size_t i0, size_t i1, size_t i2, size_t first) {
  const ScreenVertex *v = m_screen.data();
  uint8_t any = m_outside[i0] | m_outside[i1] | m_outside[i2];
  ClipVertex bufA[8], bufB[8];
  ClipVertex *poly = bufA, *next = bufB;
  poly[0] = clipVertex(i0);
  poly[1] = clipVertex(i1);
  poly[2] = clipVertex(i2);
  int n = 3;
  // Cut at each plane a corner lies outside of (Sutherland-Hodgman). A
  // crossing point is always computed from the inside end, so triangles that
  // share an edge get the same point.
  for (int plane = 0; plane < 3; ++plane) {
    if (!(any & (1 << plane))) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex &a = poly[i], &b = poly[(i + 1) % n];
      double da = a.distance(plane), db = b.distance(plane);
      bool inA = da >= 0, inB = db >= 0;
      if (inA) next[m++] = a;
      if (inA && !inB)
        next[m++] = a.toward(b, da / (da - db));
      else if (!inA && inB)
        next[m++] = b.toward(a, db / (db - da));
    }
    std::swap(poly, next);
    n = m;
    if (n < 3) return;
  }
  ScreenVertex s[8];
  for (int i = 0; i < n; ++i) s[i] = screenVertex(poly[i]);
  for (int i = 1; i + 1 < n; ++i) emitTriangle(s[0], s[i], s[i + 1], v[first]);
}

void Device::drawLines(uint32_t type, int count) {
  const ScreenVertex *v = m_screen.data();
  int step = type == PRIM_LINELIST ? 2 : 1;
  // Recorded, the segments are collected as pairs of ends.
  m_collected.clear();
  auto line = [this](const ScreenVertex &a, const ScreenVertex &b) {
    if (m_recording)
      m_collected.insert(m_collected.end(), {a, b});
    else
      m_raster.line(a, b);
  };
  for (int i = 0; i + 1 < count; i += step) {
    size_t a = static_cast<size_t>(i), b = a + 1;
    uint8_t any = m_outside[a] | m_outside[b];
    if (!any) {
      line(v[a], v[b]);
      continue;
    }
    if (m_outside[a] & m_outside[b]) continue;
    // The part of the segment inside every plane: t from t0 to t1.
    ClipVertex ca = clipVertex(a), cb = clipVertex(b);
    double t0 = 0, t1 = 1;
    for (int plane = 0; plane < 3; ++plane) {
      double da = ca.distance(plane), db = cb.distance(plane);
      if (da < 0 && db < 0) t0 = 2;
      if (da < 0 && db >= 0) t0 = std::max(t0, da / (da - db));
      if (da >= 0 && db < 0) t1 = std::min(t1, da / (da - db));
    }
    if (!(t0 < t1)) continue;
    line(screenVertex(ca.toward(cb, t0)), screenVertex(ca.toward(cb, t1)));
  }
  if (m_recording && !m_collected.empty()) record(CMD_LINES, m_collected.data(), m_collected.size());
}

void Device::drawPoints(int count) {
  const ScreenVertex *v = m_screen.data();
  m_collected.clear();
  for (int i = 0; i < count; ++i) {
    if (m_outside[static_cast<size_t>(i)]) continue;
    if (m_recording)
      m_collected.push_back(v[i]);
    else
      m_raster.point(v[i]);
  }
  if (m_recording && !m_collected.empty()) record(CMD_POINTS, m_collected.data(), m_collected.size());
}

static bool sameVertex(const ScreenVertex &a, const ScreenVertex &b) {
  return a.x == b.x && a.y == b.y && a.color == b.color && a.u == b.u && a.v == b.v;
}

// One colour and specular at every vertex: flat shading changes nothing.
static bool sameColors(const ScreenVertex *v, int count) {
  for (int i = 1; i < count; ++i)
    if (v[i].color != v[0].color || v[i].specular != v[0].specular) return false;
  return true;
}

void Device::drawTriangles(uint32_t type, int count) {
  const ScreenVertex *v = m_screen.data();
  const RasterSetup &s = m_raster.setup;
  // The rectangle fast path knows no depth, specular or perspective, and
  // draws only what lies inside the clip planes.
  bool canFast = m_fastPath && m_rs[RS_CULLMODE] == CULL_NONE && !s.zbuffer && !s.specular && !m_raster.setupOnly;
  auto plain = [&](int n) {
    for (int i = 0; i < n; ++i)
      if (m_outside[static_cast<size_t>(i)] || (s.perspective && v[i].rhw != v[0].rhw)) return false;
    return true;
  };
  RectPlan plan;
  if (canFast && type == PRIM_TRIANGLESTRIP && count == 4 && plain(4) &&
      m_raster.planRectangle(v[1], v[2], v[0], v[3], &plan)) {
    drawRectangle(plan);
    return;
  }
  if (canFast && type == PRIM_TRIANGLELIST && count == 6 && sameVertex(v[3], v[2]) && sameVertex(v[5], v[0]) &&
      plain(6) && m_raster.planRectangle(v[0], v[2], v[1], v[4], &plan)) {
    drawRectangle(plan);
    return;
  }
  // A turned or zoomed blit: its two triangles row by row together, when
  // they read one colour over a point-sampled texture.
  if (canFast && (type == PRIM_TRIANGLESTRIP ? count == 4 : type == PRIM_TRIANGLELIST && count == 6) &&
      m_raster.pairsGather() && plain(count) && sameColors(v, count)) {
    ScreenVertex q[6] = {v[0], v[1], v[2], v[2], v[1], v[3]};
    const ScreenVertex *p = count == 4 ? q : v;
    if (m_recording)
      record(CMD_PAIR, p, 6);
    else
      m_raster.pair(p[0], p[1], p[2], p[3], p[4], p[5]);
    return;
  }
  size_t n = static_cast<size_t>(count);
  m_collected.clear();
  if (type == PRIM_TRIANGLELIST) {
    for (size_t i = 0; i + 2 < n; i += 3) drawTriangle(i, i + 1, i + 2, i);
  } else if (type == PRIM_TRIANGLESTRIP) {
    for (size_t i = 0; i + 2 < n; ++i) {
      if (i & 1)
        drawTriangle(i + 1, i, i + 2, i);
      else
        drawTriangle(i, i + 1, i + 2, i);
    }
  } else {
    for (size_t i = 1; i + 1 < n; ++i) drawTriangle(0, i, i + 1, i);
  }
  if (m_recording && !m_collected.empty()) record(CMD_TRIANGLES, m_collected.data(), m_collected.size());
}

void Device::drawRectangle(const RectPlan &plan) {
  if (m_recording)
    recordRectangle(plan);
  else
    m_raster.drawRectangle(plan);
}

}  // namespace kengine::softdevice
