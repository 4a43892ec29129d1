/*
 * Keeps the states a draw depends on and turns each draw call into a raster setup and transformed
 * vertices, which are either recorded for the band pool or drawn at once. The setters check and
 * store; the raster setup changes when drawPrimitive() calls prepare(), which copies the states
 * then in force into m_raster.setup. drawPrepared() then transforms the vertices and passes them
 * on as points, lines or triangles, while clear() sends fills down the same two ways. Reading a
 * counter, changing the thread count or the target, ending the scene and destroying the device all
 * call flushPending() first, so recorded work is finished against the target and pool it was
 * recorded for.
 */
#include "platform/softdevice/Device.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/softdevice/DirectDraw.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

// Every state not named here starts at 0, so blending and specular start off. Without a target the
// viewport keeps its default, and draws and clears are refused until setRenderTarget() gives one.
Device::Device(DirectDraw * /*directDraw*/, Surface *renderTarget) : m_target(renderTarget) {
  std::fill(std::begin(m_rs), std::end(m_rs), 0u);
  m_rs[RS_TEXTUREPERSPECTIVE] = 1;
  // Decided once, from the z-buffer attached now: one attached later, or a new target, does not
  // switch the depth test on by itself.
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
  m_rs[RS_LOCALVIEWER] = 1;
  m_rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
  m_rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
  m_rs[RS_AMBIENTMATERIALSOURCE] = MCS_MATERIAL;
  m_rs[RS_EMISSIVEMATERIALSOURCE] = MCS_MATERIAL;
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
  // Only stage 0 starts enabled. With the arguments set above, combineOf() makes this texture
  // times diffuse for colour and the texture's alone for alpha.
  m_tss[0][TSS_COLOROP] = TOP_MODULATE;
  m_tss[0][TSS_ALPHAOP] = TOP_SELECTARG1;
  m_world = m_view = m_projection = Matrix::identity();
  if (renderTarget) {
    m_viewport.width = renderTarget->getWidth();
    m_viewport.height = renderTarget->getHeight();
  }
}

// The flush must come while the pool, the batch and the target are still there to draw with.
Device::~Device() { flushPending(); }

void Device::setThreadsEnabled(bool enabled) { setThreadCount(enabled ? threadCount() : 1); }

// Flushes before anything changes, because the recorded draws belong to the present pool. The
// count is clamped, so 0 gives 1 and 20 gives 8.
void Device::setThreadCount(int count) {
  flushPending();
  m_threadCount = std::clamp(count, 1, kMaxThreads);
  // A pool of another size goes, with the batch it lent (one thread
  // records nothing and leaves the pool as it is).
  if (m_pool && m_threadCount >= 2 && m_pool->threads() != m_threadCount) {
    // m_batch points at a batch the pool owns, so it would dangle once the pool is destroyed. The
    // pool is compared by the threads it really started: if 8 were asked for and 5 started, asking
    // for 8 again drops it too.
    m_batch = nullptr;
    m_pool.reset();
  }
}

// The override counts only if strtol consumes all of it: "4" gives 4, "0" gives 1 and "99" gives
// 8, but "4x" stops at the x and falls back to the processors. A processor count of 0 becomes 1.
int Device::threadCountFor(const char *override, int processors) {
  if (override && *override) {
    char *end = nullptr;
    long n = std::strtol(override, &end, 10);
    if (end && *end == 0) return static_cast<int>(std::clamp<long>(n, 1, kMaxThreads));
  }
  return std::clamp(processors, 1, kMaxThreads);
}

// Worked out on the first call and kept for the life of the process, so a later change of the
// environment variable or the affinity mask has no effect.
int Device::threadCount() {
  static const int count = [] {
    // The standard lets this return 0 when the number is unknown. It stands only if the affinity
    // call below fails.
    int processors = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    return threadCountFor(std::getenv("KENGINE_DRAW_THREADS"), processors);
  }();
  return count;
}

uint64_t Device::fastRectCount() {
  flushPending();
  return m_raster.fastRects;
}

// Triangles drawn at once are counted in m_raster and recorded ones in the pool's rasterisers,
// hence the sum. The flush has to come first, since the pool's counters may be read only when its
// threads have finished.
uint64_t Device::triangleCount() {
  flushPending();
  return m_raster.triangles + (m_pool ? m_pool->triangles() : 0);
}

uint64_t Device::pairCount() {
  flushPending();
  return m_raster.pairs + (m_pool ? m_pool->pairs() : 0);
}

Result Device::setTransform(uint32_t type, const Matrix &matrix) {
  switch (type) {
    case TRANSFORM_WORLD:
      // No dirty flag here: the cached product holds view and projection alone, so a new world
      // matrix leaves it valid.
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

// Accepts only a viewport of some size lying wholly inside the target; a refused one leaves the
// old in place.
Result Device::setViewport(const Viewport &viewport) {
  if (!m_target || viewport.x < 0 || viewport.y < 0 || viewport.width <= 0 || viewport.height <= 0 ||
      viewport.x + viewport.width > m_target->getWidth() || viewport.y + viewport.height > m_target->getHeight())
    return RESULT_INVALID;
  m_viewport = viewport;
  return RESULT_OK;
}

static bool finiteColor(const ColorValue &c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

static bool finiteVector(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every check comes before the store, so a refused light leaves the earlier one at this index
// untouched. Setting a light does not switch it on.
Result Device::setLight(uint32_t index, const Light &light) {
  if (index >= MAX_LIGHTS) return RESULT_INVALID;
  if (light.type != LIGHT_POINT && light.type != LIGHT_SPOT && light.type != LIGHT_DIRECTIONAL) return RESULT_INVALID;
  if (!finiteColor(light.diffuse) || !finiteColor(light.specular) || !finiteColor(light.ambient) ||
      !finiteVector(light.position) || !finiteVector(light.direction))
    return RESULT_INVALID;
  if (light.type != LIGHT_POINT && light.direction.x == 0 && light.direction.y == 0 && light.direction.z == 0)
    return RESULT_INVALID;
  if (light.type != LIGHT_DIRECTIONAL) {
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(light.range >= 0 && light.range <= LIGHT_RANGE_MAX)) return RESULT_INVALID;
    // The attenuation must stay positive at every distance.
    if (!(light.attenuation0 >= 0 && light.attenuation1 >= 0 && light.attenuation2 >= 0) ||
        !std::isfinite(light.attenuation0) || !std::isfinite(light.attenuation1) ||
        !std::isfinite(light.attenuation2) || light.attenuation0 + light.attenuation1 + light.attenuation2 <= 0)
      return RESULT_INVALID;
  }
  // The cone angles must satisfy 0 <= theta <= phi <= pi. The negation again turns NaN away.
  if (light.type == LIGHT_SPOT &&
      !(light.theta >= 0 && light.theta <= light.phi && light.phi <= 3.14159266f && std::isfinite(light.falloff)))
    return RESULT_INVALID;
  m_lights[index] = light;
  m_lightSet[index] = true;
  return RESULT_OK;
}

Result Device::getLight(uint32_t index, Light *light) const {
  if (index >= MAX_LIGHTS || !light || !m_lightSet[index]) return RESULT_INVALID;
  *light = m_lights[index];
  return RESULT_OK;
}

Result Device::lightEnable(uint32_t index, bool enable) {
  if (index >= MAX_LIGHTS) return RESULT_INVALID;
  // This runs when disabling too: after lightEnable(3, false) on a light never set, getLight(3)
  // succeeds and returns the default light.
  if (!m_lightSet[index]) {
    m_lights[index] = Light();
    m_lightSet[index] = true;
  }
  m_lightOn[index] = enable;
  return RESULT_OK;
}

bool Device::isLightEnabled(uint32_t index) const { return index < MAX_LIGHTS && m_lightOn[index]; }

Result Device::setMaterial(const Material &material) {
  if (!finiteColor(material.diffuse) || !finiteColor(material.ambient) || !finiteColor(material.specular) ||
      !finiteColor(material.emissive) || !std::isfinite(material.power))
    return RESULT_INVALID;
  m_material = material;
  return RESULT_OK;
}

// A viewport that still fits is kept with its depth range; otherwise it is reset to the whole new
// target. Going from 640x480 to 320x240 with a full viewport gives 0, 0, 320, 240 and depth 0 to
// 1.
Result Device::setRenderTarget(Surface *target) {
  if (!target || !(target->getCaps() & CAPS_3DDEVICE)) return RESULT_INVALID;
  // The bands of a flush split the rows of one target.
  if (target != m_target) flushPending();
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
  flushPending();
  m_inScene = false;
  return RESULT_OK;
}

// Rectangles are cut to the viewport, and a null list or a count of 0 or less clears the viewport
// itself. The stencil argument is ignored.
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
    // Nothing is left after the cut. In a viewport 640 wide, a rectangle from 600 to 700 becomes
    // 600 to 640, while one from 700 to 800 ends with left 700 and right 640 and is skipped.
    if (r.left >= r.right || r.top >= r.bottom) continue;
    // Recorded with the draws when they are, as fills the bands share.
    bool record = m_threadCount >= 2;
    // A fill that cannot be recorded (no memory) is made at once, after the
    // draws recorded before it: the same pixels.
    auto fill = [this](Surface *surface, const Rect &area, uint32_t raw, bool recorded) {
      if (recorded) {
        try {
          recordFill(surface, area, raw);
          return;
        } catch (const std::bad_alloc &) {
          flushPending();
        }
      }
      surface->colorFill(&area, raw);
    };
    if (flags & CLEAR_TARGET) fill(m_target, r, Surface::pack(m_target->getFormat(), color), record);
    if ((flags & CLEAR_ZBUFFER) && zbuffer) {
      // Depth is stored in 16 bits, rounded to nearest: 0.5 gives 32767.5 + 0.5 = 32768, and 1
      // gives 65535. The clamp keeps the cast in range, and NaN or infinity counts as the far end,
      // 1.
      float zc = std::isfinite(z) ? std::clamp(z, 0.0f, 1.0f) : 1.0f;
      fill(zbuffer, r, static_cast<uint32_t>(zc * 65535.0f + 0.5f), record && !zbuffer->isLost());
    }
  }
  return RESULT_OK;
}

Result Device::setTexture(uint32_t stage, Surface *texture) {
  if (stage >= 8) return RESULT_INVALID;
  if (texture && !(texture->getCaps() & CAPS_TEXTURE)) return RESULT_INVALID;
  // Other stages are checked and accepted, but their texture is not kept. Null unbinds stage 0.
  if (stage == 0) m_texture = texture;
  return RESULT_OK;
}

// Asks for the same texels() that prepare() needs, so that running out of memory shows here and
// not at the first draw.
Result Device::preload(Surface *texture) {
  if (!texture || !(texture->getCaps() & CAPS_TEXTURE)) return RESULT_INVALID;
  if (texture->isLost()) return RESULT_SURFACE_LOST;
  return texture->texels() ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

// Reduces a stage's operation to texture, diffuse or their product. An argument whose low four
// bits are not TA_TEXTURE counts as diffuse, and an operation not listed is treated as a modulate;
// two equal arguments give that argument alone.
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

// Must run for every draw, since the setters touch only the state arrays. It relies on the caller
// having checked m_target, and returns false when the bound texture cannot be used, in which case
// the draw must not go on.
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
  // Null texels stand for an untextured draw: no texture bound, stage 0's colour operation
  // disabled, or a texture of no size.
  s.texels = nullptr;
  if (m_texture && st[TSS_COLOROP] != TOP_DISABLE) {
    if (m_texture->isLost()) return false;
    if (m_texture->getWidth() > 0 && m_texture->getHeight() > 0) {
      s.texels = m_texture->texels();
      // No memory for a 16-bit texture's widened texels: nothing is drawn.
      if (!s.texels) return false;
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
  // The depth test needs an attached z-buffer; without one there is none.
  Surface *zbuffer = m_rs[RS_ZENABLE] != ZB_FALSE ? m_target->getAttachedZBuffer() : nullptr;
  // An unusable z-buffer does not stop the draw; it goes on without a depth test.
  if (zbuffer && (zbuffer->getFormat() != FORMAT_D16 || zbuffer->isLost())) zbuffer = nullptr;
  s.zbuffer = zbuffer;
  if (zbuffer) {
    // The z-buffer may be smaller than the target, and pixels beyond it have no depth to test. A
    // 640x480 target with a 320x240 z-buffer is drawn only in its top left 320x240.
    s.clipRight = std::min(s.clipRight, zbuffer->getWidth());
    s.clipBottom = std::min(s.clipBottom, zbuffer->getHeight());
  }
  s.zFunc = m_rs[RS_ZFUNC];
  s.zWrite = m_rs[RS_ZWRITEENABLE] != 0;
  s.perspective = m_rs[RS_TEXTUREPERSPECTIVE] != 0;
  s.specular = m_rs[RS_SPECULARENABLE] != 0;
  m_flatShading = m_rs[RS_SHADEMODE] == SHADE_FLAT;
  m_raster.setupOnly = m_lastStage == STAGE_SETUP;
  // Comes last, once every field of the setup is written.
  m_raster.configure();
  return true;
}

Result Device::drawPrimitive(uint32_t type, uint32_t vertexFormat, const void *vertices, int count, uint32_t) {
  if (type < PRIM_POINTLIST || type > PRIM_TRIANGLEFAN || count < 0 || (count > 0 && !vertices)) return RESULT_INVALID;
  if (vertexFormat != FVF_LVERTEX && vertexStride(vertexFormat) == 0) return RESULT_INVALID;
  if (!m_target) return RESULT_INVALID;
  if (!m_inScene) return RESULT_NOT_IN_SCENE;
  if (m_target->isLost()) return RESULT_SURFACE_LOST;
  // An empty draw succeeds, but only after the arguments, the scene and the target have passed
  // their checks.
  if (count == 0) return RESULT_OK;
  if (!prepare()) return RESULT_SURFACE_LOST;
  // Memory for the vertices or for recording the draw may run out: the part
  // recorded so far is drawn with the rest, and the draw says so.
  try {
    return drawPrepared(type, vertexFormat, vertices, count);
  } catch (const std::bad_alloc &) {
    return RESULT_OUT_OF_MEMORY;
  }
}

Result Device::drawPrimitiveMoved(float x, float y, uint32_t type, uint32_t vertexFormat, const void *vertices,
                                  int count, uint32_t flags) {
  Matrix moved = m_world.translated(x, y);
  // The pointer refers to a local, so it must be set back before returning. drawPrimitive() turns
  // a bad_alloc from drawPrepared() into a result, so that failure reaches the reset as well.
  m_drawWorld = &moved;
  Result result = drawPrimitive(type, vertexFormat, vertices, count, flags);
  m_drawWorld = &m_world;
  return result;
}

Result Device::drawPrepared(uint32_t type, uint32_t vertexFormat, const void *vertices, int count) {
  // Draws not recorded are drawn at once, after those recorded before them.
  m_recording = recording();
  if (!m_recording) {
    flushPending();
    // Drawn at once into a back buffer that stands for the primary: its content first.
    m_target->takeCopy();
  }
  // Long triangle lists that are recorded go a piece at a time: the
  // threads draw the triangles of one piece while the caller transforms
  // and lights the next.
  const int piece = 3 * 512;
  // Only lists can be cut like this: neighbouring triangles of a strip or fan share vertices,
  // which a cut would separate.
  bool inPieces = m_recording && type == PRIM_TRIANGLELIST && count > piece;
  size_t stride = vertexFormat == FVF_LVERTEX ? sizeof(LVertex) : vertexStride(vertexFormat);
  // A draw not in pieces steps by count, so the body runs once with all the vertices.
  for (int first = 0; first < count; first += inPieces ? piece : count) {
    int n = inPieces ? std::min(piece, count - first) : count;
    const uint8_t *in = static_cast<const uint8_t *>(vertices) + static_cast<size_t>(first) * stride;
    if (vertexFormat == FVF_LVERTEX)
      transform(reinterpret_cast<const LVertex *>(in), n);
    else
      transformAndLight(in, vertexFormat, n);
    // Skips both the drawing and the handover, leaving only the vertex work to be timed.
    if (m_lastStage == STAGE_VERTICES) continue;
    switch (type) {
      case PRIM_POINTLIST:
        drawPoints(n);
        break;
      case PRIM_LINELIST:
      case PRIM_LINESTRIP:
        drawLines(type, n);
        break;
      default:
        drawTriangles(type, n);
    }
    if (inPieces) handOver();
  }
  return RESULT_OK;
}

}  // namespace kengine::softdevice
