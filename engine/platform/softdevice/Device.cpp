#include "platform/softdevice/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

Matrix Matrix::identity() {
  Matrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix Matrix::translation(float x, float y, float z) {
  Matrix r = identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix Matrix::scaling(float x, float y, float z) {
  Matrix r = identity();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

Matrix Matrix::rotationZ(float radians) {
  Matrix r = identity();
  float c = std::cos(radians), s = std::sin(radians);
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

Matrix Matrix::operator*(const Matrix &o) const {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
  return r;
}

Device::Device(DirectDraw *directDraw, Surface *renderTarget) : m_directDraw(directDraw), m_target(renderTarget) {
  std::fill(std::begin(m_rs), std::end(m_rs), 0u);
  m_rs[RS_TEXTUREPERSPECTIVE] = 1;
  m_rs[RS_ZENABLE] = renderTarget && renderTarget->getAttachedZBuffer() ? 1 : 0;
  m_rs[RS_FILLMODE] = 3;
  m_rs[RS_SHADEMODE] = 2;
  m_rs[RS_ZWRITEENABLE] = 1;
  m_rs[RS_SRCBLEND] = BLEND_ONE;
  m_rs[RS_DESTBLEND] = BLEND_ZERO;
  m_rs[RS_CULLMODE] = CULL_CCW;
  m_rs[RS_ZFUNC] = CMP_LESSEQUAL;
  m_rs[RS_ALPHAFUNC] = CMP_ALWAYS;
  m_rs[RS_CLIPPING] = 1;
  m_rs[RS_LIGHTING] = 1;
  m_rs[RS_COLORVERTEX] = 1;
  for (auto &stage : m_tss) {
    std::fill(std::begin(stage), std::end(stage), 0u);
    stage[TSS_COLOROP] = TOP_DISABLE;
    stage[TSS_COLORARG1] = TA_TEXTURE;
    stage[TSS_COLORARG2] = TA_CURRENT;
    stage[TSS_ALPHAOP] = TOP_DISABLE;
    stage[TSS_ALPHAARG1] = TA_TEXTURE;
    stage[TSS_ALPHAARG2] = TA_CURRENT;
    stage[TSS_ADDRESS] = stage[TSS_ADDRESSU] = stage[TSS_ADDRESSV] = ADDRESS_WRAP;
    stage[TSS_MAGFILTER] = FILTER_POINT;
    stage[TSS_MINFILTER] = FILTER_POINT;
    stage[TSS_MIPFILTER] = FILTER_NONE;
  }
  m_tss[0][TSS_COLOROP] = TOP_MODULATE;
  m_tss[0][TSS_ALPHAOP] = TOP_SELECTARG1;
  m_world = m_view = m_projection = Matrix::identity();
  if (renderTarget) {
    m_viewport.width = renderTarget->getWidth();
    m_viewport.height = renderTarget->getHeight();
  }
}

Device::~Device() = default;

Result Device::setRenderState(uint32_t state, uint32_t value) {
  if (state >= RS_COUNT) return RESULT_INVALID;
  m_rs[state] = value;
  return RESULT_OK;
}

uint32_t Device::getRenderState(uint32_t state) const { return state < RS_COUNT ? m_rs[state] : 0; }

Result Device::setTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= 8 || state >= TSS_COUNT) return RESULT_INVALID;
  m_tss[stage][state] = value;
  if (state == TSS_ADDRESS) m_tss[stage][TSS_ADDRESSU] = m_tss[stage][TSS_ADDRESSV] = value;
  return RESULT_OK;
}

uint32_t Device::getTextureStageState(uint32_t stage, uint32_t state) const {
  return stage < 8 && state < TSS_COUNT ? m_tss[stage][state] : 0;
}

Result Device::setTransform(uint32_t type, const Matrix &matrix) {
  switch (type) {
    case TRANSFORM_WORLD:
      m_world = matrix;
      return RESULT_OK;
    case TRANSFORM_VIEW:
      m_view = matrix;
      m_viewProjectionDirty = true;
      return RESULT_OK;
    case TRANSFORM_PROJECTION:
      m_projection = matrix;
      m_viewProjectionDirty = true;
      return RESULT_OK;
    default:
      return RESULT_INVALID;
  }
}

Result Device::getTransform(uint32_t type, Matrix *matrix) const {
  if (!matrix) return RESULT_INVALID;
  switch (type) {
    case TRANSFORM_WORLD:
      *matrix = m_world;
      return RESULT_OK;
    case TRANSFORM_VIEW:
      *matrix = m_view;
      return RESULT_OK;
    case TRANSFORM_PROJECTION:
      *matrix = m_projection;
      return RESULT_OK;
    default:
      return RESULT_INVALID;
  }
}

Result Device::setViewport(const Viewport &viewport) {
  if (!m_target || viewport.x < 0 || viewport.y < 0 || viewport.width <= 0 || viewport.height <= 0 ||
      viewport.x + viewport.width > m_target->getWidth() || viewport.y + viewport.height > m_target->getHeight())
    return RESULT_INVALID;
  m_viewport = viewport;
  return RESULT_OK;
}

Result Device::setRenderTarget(Surface *target) {
  if (!target || !(target->getCaps() & CAPS_3DDEVICE)) return RESULT_INVALID;
  m_target = target;
  if (m_viewport.x + m_viewport.width > target->getWidth() || m_viewport.y + m_viewport.height > target->getHeight())
    m_viewport = Viewport{0, 0, target->getWidth(), target->getHeight(), 0, 1};
  return RESULT_OK;
}

Result Device::beginScene() {
  if (m_inScene) return RESULT_IN_SCENE;
  m_inScene = true;
  return RESULT_OK;
}

Result Device::endScene() {
  if (!m_inScene) return RESULT_NOT_IN_SCENE;
  m_inScene = false;
  return RESULT_OK;
}

Result Device::clear(int rectCount, const Rect *rects, uint32_t flags, uint32_t color, float z, uint32_t) {
  if (!m_target) return RESULT_INVALID;
  if (m_target->isLost()) return RESULT_SURFACE_LOST;
  Rect whole{m_viewport.x, m_viewport.y, m_viewport.x + m_viewport.width, m_viewport.y + m_viewport.height};
  Surface *zbuffer = m_target->getAttachedZBuffer();
  int count = rects && rectCount > 0 ? rectCount : 1;
  for (int i = 0; i < count; ++i) {
    Rect r = rects && rectCount > 0 ? rects[i] : whole;
    r.left = std::max(r.left, whole.left);
    r.top = std::max(r.top, whole.top);
    r.right = std::min(r.right, whole.right);
    r.bottom = std::min(r.bottom, whole.bottom);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if (flags & CLEAR_TARGET) m_target->colorFill(&r, Surface::pack(m_target->getFormat(), color));
    if ((flags & CLEAR_ZBUFFER) && zbuffer) {
      float zc = std::isfinite(z) ? std::clamp(z, 0.0f, 1.0f) : 1.0f;
      zbuffer->colorFill(&r, static_cast<uint32_t>(zc * 65535.0f + 0.5f));
    }
  }
  return RESULT_OK;
}

Result Device::setTexture(uint32_t stage, Surface *texture) {
  if (stage >= 8) return RESULT_INVALID;
  if (texture && !(texture->getCaps() & CAPS_TEXTURE)) return RESULT_INVALID;
  if (stage == 0) m_texture = texture;
  return RESULT_OK;
}

Result Device::preload(Surface *texture) {
  if (!texture || !(texture->getCaps() & CAPS_TEXTURE)) return RESULT_INVALID;
  if (texture->isLost()) return RESULT_SURFACE_LOST;
  texture->texels();
  return RESULT_OK;
}

static Combine combineOf(uint32_t op, uint32_t arg1, uint32_t arg2) {
  auto argOf = [](uint32_t arg) { return (arg & 0xF) == TA_TEXTURE ? COMBINE_TEXTURE : COMBINE_DIFFUSE; };
  switch (op) {
    case TOP_DISABLE:
      return COMBINE_DIFFUSE;
    case TOP_SELECTARG1:
      return argOf(arg1);
    case TOP_SELECTARG2:
      return argOf(arg2);
    default:
      if (argOf(arg1) == argOf(arg2)) return argOf(arg1);
      return COMBINE_MODULATE;
  }
}

bool Device::prepare() {
  RasterSetup &s = m_raster.setup;
  s.target = m_target;
  s.clipLeft = std::max(m_viewport.x, 0);
  s.clipTop = std::max(m_viewport.y, 0);
  s.clipRight = std::min(m_viewport.x + m_viewport.width, m_target->getWidth());
  s.clipBottom = std::min(m_viewport.y + m_viewport.height, m_target->getHeight());
  const uint32_t *st = m_tss[0];
  s.colorOp = combineOf(st[TSS_COLOROP], st[TSS_COLORARG1], st[TSS_COLORARG2]);
  s.alphaOp = combineOf(st[TSS_ALPHAOP], st[TSS_ALPHAARG1], st[TSS_ALPHAARG2]);
  s.texels = nullptr;
  if (m_texture && st[TSS_COLOROP] != TOP_DISABLE) {
    if (m_texture->isLost()) return false;
    if (m_texture->getWidth() > 0 && m_texture->getHeight() > 0) {
      s.texels = m_texture->texels();
      s.texWidth = m_texture->getWidth();
      s.texHeight = m_texture->getHeight();
      s.texPitch = m_texture->texelPitch();
    }
  }
  s.magFilter = st[TSS_MAGFILTER] == FILTER_LINEAR ? FILTER_LINEAR : FILTER_POINT;
  s.minFilter = st[TSS_MINFILTER] == FILTER_LINEAR ? FILTER_LINEAR : FILTER_POINT;
  s.addressU = st[TSS_ADDRESSU];
  s.addressV = st[TSS_ADDRESSV];
  s.blend = m_rs[RS_ALPHABLENDENABLE] != 0;
  s.srcBlend = m_rs[RS_SRCBLEND];
  s.dstBlend = m_rs[RS_DESTBLEND];
  return true;
}

// v rounded to the nearest 1/256 (ties to even). Adding and taking away
// 1.5 x 2^52 leaves the nearest integer; values this far out need no snap.
static inline double snap(double v) {
  double t = v * 256.0;
  if (!(t > -4e15 && t < 4e15)) return v;
  const double magic = 6755399441055744.0;
  return ((t + magic) - magic) / 256.0;
}

void Device::transform(const LVertex *in, int count) {
  if (m_viewProjectionDirty) {
    m_viewProjection = m_view * m_projection;
    m_viewProjectionDirty = false;
  }
  Matrix wvp = m_world * m_viewProjection;
  double m[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = wvp.m[i][j];
  double halfW = m_viewport.width * 0.5, halfH = m_viewport.height * 0.5;
  double dz = static_cast<double>(m_viewport.maxZ) - m_viewport.minZ;
  m_screen.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const LVertex &v = in[i];
    double x = v.x, y = v.y, z = v.z;
    double cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    double cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    double cz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    double cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    ScreenVertex &s = m_screen[static_cast<size_t>(i)];
    if (!(cw > 0)) {
      // Behind the eye: such vertices are not drawn (no near-plane clipping).
      s.x = s.y = NAN;
    } else {
      double rw = 1.0 / cw;
      // Positions snap to 1/256 pixel, the fixed-point precision of hardware
      // rasterisers: a position that single-precision matrices put a hair off
      // a pixel centre counts as on it.
      s.x = static_cast<float>(snap(m_viewport.x + (cx * rw + 1.0) * halfW));
      s.y = static_cast<float>(snap(m_viewport.y + (1.0 - cy * rw) * halfH));
      s.z = static_cast<float>(m_viewport.minZ + cz * rw * dz);
      s.rhw = static_cast<float>(rw);
    }
    s.color = v.diffuse;
    s.specular = v.specular;
    s.u = v.tu;
    s.v = v.tv;
  }
}

static bool sameVertex(const ScreenVertex &a, const ScreenVertex &b) {
  return a.x == b.x && a.y == b.y && a.color == b.color && a.u == b.u && a.v == b.v;
}

void Device::drawTriangles(uint32_t type, int count) {
  const ScreenVertex *v = m_screen.data();
  uint32_t cull = m_rs[RS_CULLMODE];
  bool canFast = m_fastPath && cull == CULL_NONE;
  if (canFast && type == PRIM_TRIANGLESTRIP && count == 4 && m_raster.rectangle(v[1], v[2], v[0], v[3])) return;
  if (canFast && type == PRIM_TRIANGLELIST && count == 6 && sameVertex(v[3], v[2]) && sameVertex(v[5], v[0]) &&
      m_raster.rectangle(v[0], v[2], v[1], v[4]))
    return;
  auto emit = [&](const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c) {
    if (cull != CULL_NONE) {
      double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                    (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
      // Positive area: clockwise as seen on the screen.
      if ((cull == CULL_CCW && area < 0) || (cull == CULL_CW && area > 0)) return;
    }
    m_raster.triangle(a, b, c);
  };
  if (type == PRIM_TRIANGLELIST) {
    for (int i = 0; i + 2 < count; i += 3) emit(v[i], v[i + 1], v[i + 2]);
  } else if (type == PRIM_TRIANGLESTRIP) {
    for (int i = 0; i + 2 < count; ++i) {
      if (i & 1)
        emit(v[i + 1], v[i], v[i + 2]);
      else
        emit(v[i], v[i + 1], v[i + 2]);
    }
  } else {
    for (int i = 1; i + 1 < count; ++i) emit(v[0], v[i], v[i + 1]);
  }
}

Result Device::drawPrimitive(uint32_t type, uint32_t vertexFormat, const void *vertices, int count, uint32_t) {
  if (type < PRIM_POINTLIST || type > PRIM_TRIANGLEFAN || count < 0 || (count > 0 && !vertices)) return RESULT_INVALID;
  if (vertexFormat != FVF_LVERTEX) return RESULT_INVALID;
  if (!m_target) return RESULT_INVALID;
  if (!m_inScene) return RESULT_NOT_IN_SCENE;
  if (m_target->isLost()) return RESULT_SURFACE_LOST;
  if (count == 0) return RESULT_OK;
  if (!prepare()) return RESULT_SURFACE_LOST;
  transform(static_cast<const LVertex *>(vertices), count);
  const ScreenVertex *v = m_screen.data();
  switch (type) {
    case PRIM_POINTLIST:
      for (int i = 0; i < count; ++i) m_raster.point(v[i]);
      break;
    case PRIM_LINELIST:
      for (int i = 0; i + 1 < count; i += 2) m_raster.line(v[i], v[i + 1]);
      break;
    case PRIM_LINESTRIP:
      for (int i = 0; i + 1 < count; ++i) m_raster.line(v[i], v[i + 1]);
      break;
    default:
      drawTriangles(type, count);
  }
  return RESULT_OK;
}

}  // namespace kengine::softdevice
