// Device: the software device's stand-in for a Direct3D 7 device (the RGB
// software device). It keeps render and texture-stage states, the world,
// view and projection transforms, a viewport, scene begin and end, the
// stage-0 texture, and draws point, line and triangle lists and strips of
// lit vertices into its render target with Direct3D's rasterisation rules
// (see Rasterizer.h).
#pragma once

#include <vector>

#include "platform/softdevice/Rasterizer.h"
#include "platform/softdevice/SoftTypes.h"

namespace kengine::softdevice {

class DirectDraw;
class Surface;

class Device {
 public:
  Device(DirectDraw *directDraw, Surface *renderTarget);
  ~Device();
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  Result setRenderState(uint32_t state, uint32_t value);
  uint32_t getRenderState(uint32_t state) const;
  Result setTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  uint32_t getTextureStageState(uint32_t stage, uint32_t state) const;

  Result setTransform(uint32_t type, const Matrix &matrix);
  Result getTransform(uint32_t type, Matrix *matrix) const;
  Result setViewport(const Viewport &viewport);
  Viewport getViewport() const { return m_viewport; }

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

  Result drawPrimitive(uint32_t type, uint32_t vertexFormat, const void *vertices, int count, uint32_t flags);

  // Counters for tests and benchmarks: rectangles drawn by the fast path,
  // triangles drawn by the general rasteriser.
  uint64_t fastRectCount() const { return m_raster.fastRects; }
  uint64_t triangleCount() const { return m_raster.triangles; }
  // Tests compare the fast path with the general rasteriser by turning it off.
  void setFastPathEnabled(bool enabled) { m_fastPath = enabled; }

 private:
  bool prepare();
  void transform(const LVertex *in, int count);
  void drawTriangles(uint32_t type, int count);

  DirectDraw *m_directDraw;
  Surface *m_target;
  Surface *m_texture = nullptr;
  uint32_t m_rs[RS_COUNT];
  uint32_t m_tss[8][TSS_COUNT];
  Matrix m_world, m_view, m_projection;
  Matrix m_viewProjection;
  bool m_viewProjectionDirty = true;
  Viewport m_viewport;
  bool m_inScene = false;
  bool m_fastPath = true;
  std::vector<ScreenVertex> m_screen;
  Rasterizer m_raster;
};

}  // namespace kengine::softdevice
