// Device: the software device's stand-in for a Direct3D 7 device (the RGB
// software device). It keeps render and texture-stage states, the world,
// view and projection transforms, a viewport, lights and a material, scene
// begin and end, the stage-0 texture, and draws point, line and triangle
// lists, strips and fans into its render target with Direct3D's
// rasterisation rules (see Rasterizer.h).
//
// The vertex pipeline: positions go through world x view x projection into
// clip space. Lit vertices (FVF_LVERTEX) carry their colours; vertices with
// a normal are lit by the device when lighting is on, in camera space
// (position and normal through world x view), with the fixed-function model:
//   diffuse  = emissive + ambient state x Ca
//              + sum over lights of atten x spot x (La x Ca + Ld x Cd x max(N.L, 0))
//   specular = sum of atten x spot x Ls x Cs x max(N.H, 0)^power (only with SPECULARENABLE)
//   alpha    = the alpha of Cd
// Primitives are clipped against the near (z = 0) and far (z = w) planes in
// clip space, so a triangle through the camera is cut, not dropped; x and y
// are left to the rasteriser's clip rectangle. Then the viewport maps them
// to the screen, culling and flat shading (the colours of each triangle's
// first vertex) apply, and the rasteriser draws them, with the depth test
// when depth is enabled and a z-buffer is attached to the target.
//
// Where there are two threads or more (threadCount()), draws are recorded
// instead of drawn: the raster setup they use (kept once while it does not
// change) and their screen vertices; so are clears of the target and of
// its z-buffer. Full batches of them go to the band pool (BandPool.h),
// whose threads draw them in bands of rows while the caller records more;
// a flush draws the rest and waits. The pixels are those drawn at once by
// one thread. The target, its z-buffer and the textures of the recorded
// draws are pinned to the device: whatever touches their pixels (lock,
// fill, read, flip, blit, present, loss, destruction) flushes first, as do
// endScene, a change of target and the device's end.
//
// The device's parts: Device.cpp (states, clears, the draw entry),
// DeviceVertices.cpp (transform, lighting, clipping), DevicePrimitives.cpp
// (triangles, lines and points to the rasteriser), DeviceRecording.cpp
// (recorded draws and flushes), BandPool.cpp (the threads).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/softdevice/BandPool.h"
#include "platform/softdevice/FrameMemo.h"
#include "platform/softdevice/Rasterizer.h"
#include "platform/softdevice/RecordedDraws.h"
#include "platform/softdevice/SoftTypes.h"

namespace kengine::softdevice {

class DirectDraw;
class Surface;

class Device {
 public:
  static const int MAX_LIGHTS = 8;

  // Made by a DirectDraw object, as Direct3D's devices are; it needs
  // nothing of it afterwards.
  Device(DirectDraw *directDraw, Surface *renderTarget);
  ~Device();
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  // Inline: a picture's blit sets a handful of states each time.
  Result setRenderState(uint32_t state, uint32_t value) {
    if (state >= RS_COUNT) return RESULT_INVALID;
    m_rs[state] = value;
    return RESULT_OK;
  }
  uint32_t getRenderState(uint32_t state) const { return state < RS_COUNT ? m_rs[state] : 0; }
  Result setTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= 8 || state >= TSS_COUNT) return RESULT_INVALID;
    m_tss[stage][state] = value;
    if (state == TSS_ADDRESS) m_tss[stage][TSS_ADDRESSU] = m_tss[stage][TSS_ADDRESSV] = value;
    return RESULT_OK;
  }
  uint32_t getTextureStageState(uint32_t stage, uint32_t state) const {
    return stage < 8 && state < TSS_COUNT ? m_tss[stage][state] : 0;
  }

  Result setTransform(uint32_t type, const Matrix &matrix);
  Result getTransform(uint32_t type, Matrix *matrix) const;
  Result setViewport(const Viewport &viewport);
  Viewport getViewport() const { return m_viewport; }

  // Lights 0 to MAX_LIGHTS - 1. Enabling a light that was never set gives
  // it the default light: white, directional, shining along +z.
  Result setLight(uint32_t index, const Light &light);
  Result getLight(uint32_t index, Light *light) const;
  Result lightEnable(uint32_t index, bool enable);
  bool isLightEnabled(uint32_t index) const;
  Result setMaterial(const Material &material);
  Material getMaterial() const { return m_material; }

  Result setRenderTarget(Surface *target);
  Surface *getRenderTarget() const { return m_target; }
  Result beginScene();
  Result endScene();
  bool isInScene() const { return m_inScene; }

  // Clears rectangles (the viewport for none) of the target to an ARGB
  // colour and/or the attached z-buffer to z. Allowed outside a scene.
  Result clear(int rectCount, const Rect *rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);

  Result setTexture(uint32_t stage, Surface *texture);
  Surface *getTexture(uint32_t stage) const { return stage == 0 ? m_texture : nullptr; }
  Result preload(Surface *texture);

  // Vertex formats: FVF_XYZ with any of FVF_NORMAL or FVF_RESERVED1,
  // FVF_DIFFUSE, FVF_SPECULAR and up to eight texture pairs.
  Result drawPrimitive(uint32_t type, uint32_t vertexFormat, const void *vertices, int count, uint32_t flags);
  // drawPrimitive with the world transform followed, for this draw only, by
  // a move of (x, y): the world W.translated(x, y), which a picture's upright
  // blit draws with. The world transform stays as it was set.
  Result drawPrimitiveMoved(float x, float y, uint32_t type, uint32_t vertexFormat, const void *vertices, int count,
                            uint32_t flags);
  // drawPrimitive past its checks; throws std::bad_alloc when memory runs out.
  Result drawPrepared(uint32_t type, uint32_t vertexFormat, const void *vertices, int count);

  // Counters for tests and benchmarks (recorded draws drawn first):
  // rectangles drawn by the fast path, triangles set up by the general
  // rasteriser (in each band where they reach some pixels), and the pairs
  // drawn together (turned or zoomed blits, row by row, also counted in
  // each band).
  uint64_t fastRectCount();
  uint64_t triangleCount();
  uint64_t pairCount();
  // Cycles of recorded draws not drawn because they would have drawn the
  // pixels the target held already (FrameMemo.h).
  uint64_t undrawnCycleCount() const { return m_undrawnCycles; }
  // Draws recorded and waiting for a flush.
  size_t recordedCount();
  // The first rows of the bands the pool last drew in, and the end (tests).
  std::vector<int> bandCuts();
  // Tests compare the fast path with the general rasteriser by turning it off.
  void setFastPathEnabled(bool enabled) { m_fastPath = enabled; }
  // Benchmarks time the pipeline's parts by stopping it early: after the
  // vertices, after the triangle setup, or not at all.
  enum Stage { STAGE_VERTICES, STAGE_SETUP, STAGE_PIXELS };
  void setLastStage(Stage stage) { m_lastStage = stage; }
  // Tests and benchmarks compare one thread with several: threads on (by
  // default) draw on threadCount() threads, off every draw is drawn at once
  // by the caller, as with a count of 1.
  void setThreadsEnabled(bool enabled);
  void setThreadCount(int count);
  // The threads a flush draws on while threads are on: one per processor
  // the process may run on (its affinity mask), at most kMaxThreads, or as
  // many as the environment variable KENGINE_DRAW_THREADS asks (1 to
  // kMaxThreads). 1 means every draw is drawn at once.
  static constexpr int kMaxThreads = 8;
  static int threadCount();
  // The count for an override (null or empty: none; anything but a number
  // is ignored) and a number of processors.
  static int threadCountFor(const char *override, int processors);
  // Draws the recorded draws, in bands on the threads, and waits for them.
  // Cheap when nothing is recorded; surfaces call it before their pixels
  // are touched.
  void flushPending();

 private:
  struct Lighting;
  // Clip-space planes a vertex may lie outside of: near (z >= 0), far
  // (z <= w), and w kept positive for projections that do not tie w to z.
  enum : uint8_t { OUT_NEAR = 1, OUT_FAR = 2, OUT_W = 4 };
  static constexpr double kMinW = 1e-6;
  // A vertex of a primitive being clipped: clip-space position and attributes.
  struct ClipVertex {
    double x, y, z, w;
    double c[4], s[3];
    double u, v;

    double distance(int plane) const { return plane == 0 ? z : (plane == 1 ? w - z : w - kMinW); }
    // The point at t from this vertex to o.
    ClipVertex toward(const ClipVertex &o, double t) const;
  };

  // The bytes of a vertex of this format; 0 for a format drawPrimitive does not take.
  static size_t vertexStride(uint32_t vertexFormat);
  bool prepare();
  void beginTransform();
  // Clip-space position of vertex i; the screen position when it is inside
  // the near and far planes.
  void toClip(size_t i, double x, double y, double z);
  void project(double cx, double cy, double cz, double cw, ScreenVertex &s) const;
  void transform(const LVertex *in, int count);
  void transformAndLight(const uint8_t *in, uint32_t vertexFormat, int count);
  void drawTriangles(uint32_t type, int count);
  void drawLines(uint32_t type, int count);
  void drawPoints(int count);
  // A fast-path rectangle, recorded or drawn at once.
  void drawRectangle(const RectPlan &plan);
  void drawTriangle(size_t i0, size_t i1, size_t i2, size_t first);
  // A triangle with corners outside the near or far plane: cut, then drawn.
  void drawClipped(size_t i0, size_t i1, size_t i2, size_t first);
  void emitTriangle(const ScreenVertex &a, const ScreenVertex &b, const ScreenVertex &c, const ScreenVertex &first);
  ClipVertex clipVertex(size_t i) const;
  ScreenVertex screenVertex(const ClipVertex &c) const;

  // Recording: whether the draw now set up is recorded, its setup (pushed
  // when it changed, the surfaces it touches pinned), commands of the kind
  // and vertices given (triangles a few at a time, each with its rows),
  // fills, and a full batch handed to the pool.
  bool recording() const;
  uint32_t recordedSetup(const RasterSetup &setup, Surface *texture);
  void record(uint8_t kind, const ScreenVertex *v, size_t count);
  void recordRectangle(const RectPlan &plan);
  // A clear of a rectangle of the target or of its z-buffer to a value in its format.
  void recordFill(Surface *surface, const Rect &rect, uint32_t raw);
  void finishCommand(Command &c);
  // Hands the batch being recorded to the pool when it holds enough to be
  // worth drawing meanwhile.
  void handOver();
  // Hands the batch being recorded on: to the pool, or held while the cycle
  // matches the one before (FrameMemo.h); and lets held batches go.
  void handBatch();
  void letHeldGo();

  Surface *m_target;
  Surface *m_texture = nullptr;
  uint32_t m_rs[RS_COUNT];
  uint32_t m_tss[8][TSS_COUNT];
  Matrix m_world, m_view, m_projection;
  // The world the draw being drawn transforms with: m_world, or a moved copy.
  const Matrix *m_drawWorld = &m_world;
  Matrix m_viewProjection;
  bool m_viewProjectionDirty = true;
  Viewport m_viewport;
  Light m_lights[MAX_LIGHTS];
  bool m_lightSet[MAX_LIGHTS] = {};
  bool m_lightOn[MAX_LIGHTS] = {};
  Material m_material;
  bool m_inScene = false;
  bool m_fastPath = true;
  bool m_flatShading = false;
  Stage m_lastStage = STAGE_PIXELS;

  // Per draw: world x view x projection, its rows' first and last two
  // columns, and the viewport mapping: its origin, half its size, its depth.
  typedef double Pair __attribute__((vector_size(16)));
  Pair m_wvpXY[4], m_wvpZW[4];
  Pair m_viewOrigin = {0, 0}, m_halfSize = {0, 0};
  double m_depthRange = 1;
  // Per vertex: screen position and attributes, clip-space position, and
  // which planes it lies outside of (0 for none).
  struct ClipPosition {
    double x, y, z, w;
  };
  std::vector<ScreenVertex> m_screen;
  std::vector<ClipPosition> m_clip;
  std::vector<uint8_t> m_outside;
  // The caller's rasteriser: draws not recorded, and the setup and fast-path
  // plans of those recorded.
  Rasterizer m_raster;
  int m_threadCount = threadCount();
  bool m_recording = false;  // the draw being drawn is recorded
  // A recorded draw's primitives, collected before they are recorded.
  std::vector<ScreenVertex> m_collected;

  // The pool (started with the first recorded draw), the batch being
  // recorded, the surfaces pinned to the device, whether a flush runs.
  std::unique_ptr<BandPool> m_pool;
  Batch *m_batch = nullptr;
  std::vector<Surface *> m_pinned;
  bool m_flushing = false;
  // Whether the cycle (the draws until the next flush) has begun, and the
  // cycle drawn last.
  bool m_cycleOpen = false;
  FrameMemo m_memo;
  uint64_t m_undrawnCycles = 0;
};

}  // namespace kengine::softdevice
