// The device's vertex side: positions through world x view x projection
// into clip space and onto the screen, the fixed-function lighting of
// vertices with normals, and the vertices of primitives cut at the near and
// far planes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/softdevice/Device.h"

namespace kengine::softdevice {

namespace {

// Two doubles at once (SSE2 on x86-64): each lane is rounded exactly as the
// same operations on one double.
typedef double Pair __attribute__((vector_size(16)));

// Adding and taking away 1.5 x 2^52 leaves the nearest integer (ties to even).
const double kMagic = 6755399441055744.0;

// v rounded to the nearest 1/256 (ties to even); values this far out need no snap.
inline double snap(double v) {
  double t = v * 256.0;
  if (!(t > -4e15 && t < 4e15)) return v;
  return ((t + kMagic) - kMagic) / 256.0;
}

// snap of both lanes.
inline Pair snap(Pair v) {
  Pair t = v * 256.0;
  if (!(t[0] > -4e15 && t[0] < 4e15 && t[1] > -4e15 && t[1] < 4e15)) return Pair{snap(v[0]), snap(v[1])};
  return ((t + kMagic) - kMagic) / 256.0;
}

}  // namespace

void Device::beginTransform() {
  if (m_viewProjectionDirty) {
    m_viewProjection = m_view * m_projection;
    m_viewProjectionDirty = false;
  }
  Matrix wvp = *m_drawWorld * m_viewProjection;
  for (int i = 0; i < 4; ++i) {
    m_wvpXY[i] = Pair{wvp.m[i][0], wvp.m[i][1]};
    m_wvpZW[i] = Pair{wvp.m[i][2], wvp.m[i][3]};
  }
  m_viewOrigin = Pair{static_cast<double>(m_viewport.x), static_cast<double>(m_viewport.y)};
  m_halfSize = Pair{m_viewport.width * 0.5, m_viewport.height * 0.5};
  m_depthRange = static_cast<double>(m_viewport.maxZ) - m_viewport.minZ;
}

void Device::project(double cx, double cy, double cz, double cw, ScreenVertex &s) const {
  // Affine transforms (the pictures') leave w at 1: no division needed.
  double rw = cw == 1.0 ? 1.0 : 1.0 / cw;
  // Positions snap to 1/256 pixel, the fixed-point precision of hardware
  // rasterisers: a position that single-precision matrices put a hair off
  // a pixel centre counts as on it. x is x0 + (cx rw + 1) w / 2 and y is
  // y0 + (1 - cy rw) h / 2, the latter as (-cy rw + 1), the same value.
  Pair p = snap(m_viewOrigin + (Pair{cx, -cy} * rw + 1.0) * m_halfSize);
  s.x = static_cast<float>(p[0]);
  s.y = static_cast<float>(p[1]);
  s.z = static_cast<float>(m_viewport.minZ + cz * rw * m_depthRange);
  s.rhw = static_cast<float>(rw);
}

inline void Device::toClip(size_t i, double x, double y, double z) {
  // (cx, cy) and (cz, cw), each x m0 + y m1 + z m2 + m3 in that order.
  Pair xy = x * m_wvpXY[0] + y * m_wvpXY[1] + z * m_wvpXY[2] + m_wvpXY[3];
  Pair zw = x * m_wvpZW[0] + y * m_wvpZW[1] + z * m_wvpZW[2] + m_wvpZW[3];
  double cx = xy[0], cy = xy[1], cz = zw[0], cw = zw[1];
  m_clip[i] = ClipPosition{cx, cy, cz, cw};
  uint8_t out = (cz >= 0 ? 0 : OUT_NEAR) | (cz <= cw ? 0 : OUT_FAR) | (cw >= kMinW ? 0 : OUT_W);
  m_outside[i] = out;
  ScreenVertex &s = m_screen[i];
  if (out == 0) {
    project(cx, cy, cz, cw, s);
  } else {
    s.x = s.y = NAN;
    s.z = s.rhw = 0;
  }
}

void Device::transform(const LVertex *in, int count) {
  beginTransform();
  size_t n = static_cast<size_t>(count);
  m_screen.resize(n);
  m_clip.resize(n);
  m_outside.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const LVertex &v = in[i];
    toClip(i, v.x, v.y, v.z);
    ScreenVertex &s = m_screen[i];
    s.color = v.diffuse;
    s.specular = v.specular;
    s.u = v.tu;
    s.v = v.tv;
  }
}

namespace {

// Where each part of a vertex lies, in bytes from its start (-1: absent).
struct VertexLayout {
  int stride = 12, normal = -1, diffuse = -1, specular = -1, tex = -1;
};

bool layoutOf(uint32_t format, VertexLayout *layout) {
  const uint32_t known =
      FVF_POSITION_MASK | FVF_NORMAL | FVF_RESERVED1 | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEXCOUNT_MASK;
  if ((format & ~known) != 0 || (format & FVF_POSITION_MASK) != FVF_XYZ) return false;
  if ((format & FVF_NORMAL) && (format & FVF_RESERVED1)) return false;
  uint32_t texCount = (format & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return false;
  VertexLayout l;
  if (format & FVF_RESERVED1) l.stride += 4;
  if (format & FVF_NORMAL) {
    l.normal = l.stride;
    l.stride += 12;
  }
  if (format & FVF_DIFFUSE) {
    l.diffuse = l.stride;
    l.stride += 4;
  }
  if (format & FVF_SPECULAR) {
    l.specular = l.stride;
    l.stride += 4;
  }
  if (texCount > 0) l.tex = l.stride;
  l.stride += static_cast<int>(texCount) * 8;
  *layout = l;
  return true;
}

template <class T>
inline T readAt(const uint8_t *p, int offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

struct Rgb {
  float r, g, b;
};

inline Rgb rgbOf(uint32_t argb) {
  const float k = 1.0f / 255.0f;
  return Rgb{((argb >> 16) & 255) * k, ((argb >> 8) & 255) * k, (argb & 255) * k};
}

inline uint32_t byteOf(float v) {
  // Saturated to 0..1; NaN gives 0.
  return v > 0 ? (v < 1 ? static_cast<uint32_t>(v * 255.0f + 0.5f) : 255u) : 0u;
}

inline uint32_t packColor(float r, float g, float b, float a) {
  return byteOf(a) << 24 | byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
}

}  // namespace

size_t Device::vertexStride(uint32_t vertexFormat) {
  VertexLayout layout;
  return layoutOf(vertexFormat, &layout) ? static_cast<size_t>(layout.stride) : 0;
}

// What lighting needs for one draw: the enabled lights in camera space, the
// ambient state, the material and where each material colour comes from.
struct Device::Lighting {
  struct Source {
    uint32_t type;
    float px, py, pz;  // position (point, spot)
    float dx, dy, dz;  // unit direction the light shines along (directional, spot)
    Rgb diffuse, specular, ambient;
    double range2;
    float a0, a1, a2;
    float cosTheta, cosPhi, falloff;
  };
  Source lights[MAX_LIGHTS];
  int count = 0;
  float wv[4][4] = {};
  Rgb ambient{0, 0, 0};
  uint32_t diffuseSource = MCS_MATERIAL, specularSource = MCS_MATERIAL, ambientSource = MCS_MATERIAL,
           emissiveSource = MCS_MATERIAL;
  bool specular = false, localViewer = true, normalize = false, colorVertex = true;
  Material material;
  ColorValue fixed[4];  // diffuse, ambient, emissive, specular when no vertex gives them
};

void Device::transformAndLight(const uint8_t *in, uint32_t vertexFormat, int count) {
  VertexLayout layout;
  layoutOf(vertexFormat, &layout);
  beginTransform();
  size_t n = static_cast<size_t>(count);
  m_screen.resize(n);
  m_clip.resize(n);
  m_outside.resize(n);

  bool lit = m_rs[RS_LIGHTING] != 0 && layout.normal >= 0;
  Lighting L;
  if (lit) {
    Matrix wv = m_world * m_view;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) L.wv[i][j] = wv.m[i][j];
    const Matrix &v = m_view;
    for (int i = 0; i < MAX_LIGHTS; ++i) {
      if (!m_lightOn[i]) continue;
      const Light &src = m_lights[i];
      Lighting::Source &d = L.lights[L.count++];
      d.type = src.type;
      const Vector3 &p = src.position, &q = src.direction;
      d.px = p.x * v.m[0][0] + p.y * v.m[1][0] + p.z * v.m[2][0] + v.m[3][0];
      d.py = p.x * v.m[0][1] + p.y * v.m[1][1] + p.z * v.m[2][1] + v.m[3][1];
      d.pz = p.x * v.m[0][2] + p.y * v.m[1][2] + p.z * v.m[2][2] + v.m[3][2];
      float dx = q.x * v.m[0][0] + q.y * v.m[1][0] + q.z * v.m[2][0];
      float dy = q.x * v.m[0][1] + q.y * v.m[1][1] + q.z * v.m[2][1];
      float dz = q.x * v.m[0][2] + q.y * v.m[1][2] + q.z * v.m[2][2];
      float len = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (len > 0) {
        dx /= len;
        dy /= len;
        dz /= len;
      }
      d.dx = dx;
      d.dy = dy;
      d.dz = dz;
      d.diffuse = Rgb{src.diffuse.r, src.diffuse.g, src.diffuse.b};
      d.specular = Rgb{src.specular.r, src.specular.g, src.specular.b};
      d.ambient = Rgb{src.ambient.r, src.ambient.g, src.ambient.b};
      d.range2 = static_cast<double>(src.range) * src.range;
      d.a0 = src.attenuation0;
      d.a1 = src.attenuation1;
      d.a2 = src.attenuation2;
      d.cosTheta = std::cos(src.theta * 0.5f);
      d.cosPhi = std::cos(src.phi * 0.5f);
      d.falloff = src.falloff;
    }
    L.ambient = rgbOf(m_rs[RS_AMBIENT]);
    L.colorVertex = m_rs[RS_COLORVERTEX] != 0;
    L.diffuseSource = m_rs[RS_DIFFUSEMATERIALSOURCE];
    L.specularSource = m_rs[RS_SPECULARMATERIALSOURCE];
    L.ambientSource = m_rs[RS_AMBIENTMATERIALSOURCE];
    L.emissiveSource = m_rs[RS_EMISSIVEMATERIALSOURCE];
    L.specular = m_rs[RS_SPECULARENABLE] != 0;
    L.localViewer = m_rs[RS_LOCALVIEWER] != 0;
    L.normalize = m_rs[RS_NORMALIZENORMALS] != 0;
    L.material = m_material;
  }

  // Without colours in the vertices the material colours are the same for all.
  bool vertexColors = lit && L.colorVertex && (layout.diffuse >= 0 || layout.specular >= 0);
  if (lit) {
    L.fixed[0] = L.material.diffuse;
    L.fixed[1] = L.material.ambient;
    L.fixed[2] = L.material.emissive;
    L.fixed[3] = L.specular ? L.material.specular : ColorValue{0, 0, 0, 0};
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t *vtx = in + i * static_cast<size_t>(layout.stride);
    float x = readAt<float>(vtx, 0), y = readAt<float>(vtx, 4), z = readAt<float>(vtx, 8);
    toClip(i, x, y, z);
    ScreenVertex &s = m_screen[i];
    uint32_t vertexDiffuse = layout.diffuse >= 0 ? readAt<uint32_t>(vtx, layout.diffuse) : 0xFFFFFFFFu;
    uint32_t vertexSpecular = layout.specular >= 0 ? readAt<uint32_t>(vtx, layout.specular) : 0u;
    if (layout.tex >= 0) {
      s.u = readAt<float>(vtx, layout.tex);
      s.v = readAt<float>(vtx, layout.tex + 4);
    } else {
      s.u = s.v = 0;
    }
    if (!lit) {
      s.color = vertexDiffuse;
      s.specular = vertexSpecular;
      continue;
    }
    // Position and normal in camera space.
    const float(*m)[4] = L.wv;
    float px = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    float py = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    float pz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    float nx0 = readAt<float>(vtx, layout.normal), ny0 = readAt<float>(vtx, layout.normal + 4),
          nz0 = readAt<float>(vtx, layout.normal + 8);
    float nx = nx0 * m[0][0] + ny0 * m[1][0] + nz0 * m[2][0];
    float ny = nx0 * m[0][1] + ny0 * m[1][1] + nz0 * m[2][1];
    float nz = nx0 * m[0][2] + ny0 * m[1][2] + nz0 * m[2][2];
    if (L.normalize) {
      float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (len > 0) {
        nx /= len;
        ny /= len;
        nz /= len;
      }
    }
    // The material colours, from the material or from the vertex.
    ColorValue cd = L.fixed[0], ca = L.fixed[1], ce = L.fixed[2], cs = L.fixed[3];
    if (vertexColors) {
      auto source = [&](uint32_t which, const ColorValue &material) {
        bool fromDiffuse = which == MCS_COLOR1 && layout.diffuse >= 0;
        bool fromSpecular = which == MCS_COLOR2 && layout.specular >= 0;
        if (!fromDiffuse && !fromSpecular) return material;
        uint32_t c = fromDiffuse ? vertexDiffuse : vertexSpecular;
        return ColorValue{((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f,
                          (c >> 24) / 255.0f};
      };
      cd = source(L.diffuseSource, L.material.diffuse);
      ca = source(L.ambientSource, L.material.ambient);
      ce = source(L.emissiveSource, L.material.emissive);
      cs = L.specular ? source(L.specularSource, L.material.specular) : ColorValue{0, 0, 0, 0};
    }
    float ar = L.ambient.r, ag = L.ambient.g, ab = L.ambient.b;  // ambient light reaching the vertex
    float dr = 0, dg = 0, db = 0;                                // diffuse light
    float sr = 0, sg = 0, sb = 0;                                // specular light
    for (int k = 0; k < L.count; ++k) {
      const Lighting::Source &l = L.lights[k];
      float lx, ly, lz, atten = 1.0f;
      if (l.type == LIGHT_DIRECTIONAL) {
        lx = -l.dx;
        ly = -l.dy;
        lz = -l.dz;
      } else {
        lx = l.px - px;
        ly = l.py - py;
        lz = l.pz - pz;
        double d2 = static_cast<double>(lx) * lx + static_cast<double>(ly) * ly + static_cast<double>(lz) * lz;
        if (d2 > l.range2) continue;
        float d = static_cast<float>(std::sqrt(d2));
        if (d > 0) {
          float inv = 1.0f / d;
          lx *= inv;
          ly *= inv;
          lz *= inv;
        }
        if (l.a1 == 0 && l.a2 == 0) {
          atten = l.a0 == 1.0f ? 1.0f : 1.0f / l.a0;
        } else {
          atten = 1.0f / (l.a0 + l.a1 * d + l.a2 * d * d);
          if (!std::isfinite(atten)) atten = 0;
        }
        if (l.type == LIGHT_SPOT) {
          float rho = -(lx * l.dx + ly * l.dy + lz * l.dz);
          if (rho <= l.cosPhi) continue;
          if (rho < l.cosTheta) {
            float t = (rho - l.cosPhi) / (l.cosTheta - l.cosPhi);
            atten *= l.falloff == 1.0f ? t : std::pow(t, l.falloff);
          }
        }
      }
      ar += atten * l.ambient.r;
      ag += atten * l.ambient.g;
      ab += atten * l.ambient.b;
      float ndotl = nx * lx + ny * ly + nz * lz;
      if (ndotl <= 0) continue;
      float f = atten * ndotl;
      dr += f * l.diffuse.r;
      dg += f * l.diffuse.g;
      db += f * l.diffuse.b;
      if (L.specular) {
        // The half vector between the light and the viewer.
        float vx = 0, vy = 0, vz = -1;
        if (L.localViewer) {
          float len = std::sqrt(px * px + py * py + pz * pz);
          if (len > 0) {
            vx = -px / len;
            vy = -py / len;
            vz = -pz / len;
          }
        }
        float hx = lx + vx, hy = ly + vy, hz = lz + vz;
        float hlen = std::sqrt(hx * hx + hy * hy + hz * hz);
        float ndoth = hlen > 0 ? (nx * hx + ny * hy + nz * hz) / hlen : 0;
        if (ndoth > 0) {
          float p = atten * std::pow(ndoth, L.material.power);
          sr += p * l.specular.r;
          sg += p * l.specular.g;
          sb += p * l.specular.b;
        }
      }
    }
    s.color = packColor(ce.r + ar * ca.r + dr * cd.r, ce.g + ag * ca.g + dg * cd.g, ce.b + ab * ca.b + db * cd.b, cd.a);
    s.specular = L.specular ? packColor(sr * cs.r, sg * cs.g, sb * cs.b, 0) : 0u;
  }
}

Device::ClipVertex Device::ClipVertex::toward(const ClipVertex &o, double t) const {
  ClipVertex r;
  r.x = x + (o.x - x) * t;
  r.y = y + (o.y - y) * t;
  r.z = z + (o.z - z) * t;
  r.w = w + (o.w - w) * t;
  for (int k = 0; k < 4; ++k) r.c[k] = c[k] + (o.c[k] - c[k]) * t;
  for (int k = 0; k < 3; ++k) r.s[k] = s[k] + (o.s[k] - s[k]) * t;
  r.u = u + (o.u - u) * t;
  r.v = v + (o.v - v) * t;
  return r;
}

Device::ClipVertex Device::clipVertex(size_t i) const {
  const ClipPosition &p = m_clip[i];
  const ScreenVertex &sv = m_screen[i];
  ClipVertex c;
  c.x = p.x;
  c.y = p.y;
  c.z = p.z;
  c.w = p.w;
  for (int k = 0; k < 4; ++k) c.c[k] = (sv.color >> (k * 8)) & 255;
  for (int k = 0; k < 3; ++k) c.s[k] = (sv.specular >> (k * 8)) & 255;
  c.u = sv.u;
  c.v = sv.v;
  return c;
}

ScreenVertex Device::screenVertex(const ClipVertex &c) const {
  ScreenVertex s;
  project(c.x, c.y, c.z, c.w, s);
  s.color = 0;
  s.specular = 0;
  for (int k = 0; k < 4; ++k) s.color |= static_cast<uint32_t>(std::clamp(c.c[k] + 0.5, 0.0, 255.0)) << (k * 8);
  for (int k = 0; k < 3; ++k) s.specular |= static_cast<uint32_t>(std::clamp(c.s[k] + 0.5, 0.0, 255.0)) << (k * 8);
  s.u = static_cast<float>(c.u);
  s.v = static_cast<float>(c.v);
  return s;
}

}  // namespace kengine::softdevice
