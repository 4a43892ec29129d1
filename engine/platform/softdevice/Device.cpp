#include "platform/softdevice/Device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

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

Device::Device(DirectDraw * /*directDraw*/, Surface *renderTarget) : m_target(renderTarget) {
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
  m_tss[0][TSS_COLOROP] = TOP_MODULATE;
  m_tss[0][TSS_ALPHAOP] = TOP_SELECTARG1;
  m_world = m_view = m_projection = Matrix::identity();
  if (renderTarget) {
    m_viewport.width = renderTarget->getWidth();
    m_viewport.height = renderTarget->getHeight();
  }
}

// A rasterising thread of the pool: it waits for a job (bands to draw),
// runs it and says so. Both sides spin a while before they sleep: the
// jobs of a frame come a fraction of a millisecond apart, and waking a
// sleeping thread can cost as much (on virtual machines, more).
struct Device::Worker {
  static constexpr std::chrono::microseconds kIdleSpin{500}, kWaitSpin{200};
  std::mutex mutex;
  std::condition_variable wake, finished;
  std::atomic<bool> busy{false}, quit{false};
  std::function<void()> job;
  std::thread thread;  // last: it starts once the rest is there

  Worker() : thread([this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    wake.notify_one();
    thread.join();
  }
  // Spins for up to about the given time until done() holds.
  template <class Done>
  static bool spinUntil(std::chrono::microseconds limit, Done done) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (int i = 0;; ++i) {
      if (done()) return true;
      if ((i & 63) == 63 && std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
  }
  void run() {
    for (;;) {
      if (!spinUntil(kIdleSpin, [this] { return busy || quit; })) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return busy || quit; });
      }
      if (quit) return;
      job();
      {
        std::lock_guard<std::mutex> lock(mutex);
        busy = false;
      }
      finished.notify_one();
    }
  }
  void start(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = std::move(work);
      busy = true;
    }
    wake.notify_one();
  }
  void wait() {
    if (spinUntil(kWaitSpin, [this] { return !busy; })) return;
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return !busy; });
  }
};

namespace {

// The threads that draw, the caller's among them: one per core, at most
// four; and the bands a batch is split into, two per thread, so that the
// caller, done recording, takes on a band a worker has not begun and both
// finish close together. (More bands cost more: every band looks at every
// command and sets up again each sprite it cuts; eight per thread drew
// slower than one thread alone.)
const unsigned kCores = std::thread::hardware_concurrency();
const size_t kThreads = std::clamp<size_t>(kCores, 1, 4);
const size_t kBands = 2 * kThreads;
// Bands thinner than this are not worth a thread.
const int kMinBandRows = 16;
// A batch of this many commands (or vertices) goes to the threads while the
// caller records the next: drawing overlaps recording, and the memory held
// stays small.
const size_t kBatchCommands = 512, kBatchVertices = size_t{1} << 14;
// How many of the latest setups a new draw's setup is looked for among.
const size_t kSetupsLookedBack = 4;
// How many commands ahead the memory of a command is asked for.
const size_t kPrefetchAhead = 8;

enum : uint8_t { CMD_RECT, CMD_PAIR, CMD_TRIANGLES, CMD_LINES, CMD_POINTS, CMD_FILL };

bool sameSetup(const RasterSetup &a, const RasterSetup &b) {
  return a.target == b.target && a.clipLeft == b.clipLeft && a.clipTop == b.clipTop && a.clipRight == b.clipRight &&
         a.clipBottom == b.clipBottom && a.texels == b.texels && a.texWidth == b.texWidth &&
         a.texHeight == b.texHeight && a.texPitch == b.texPitch && a.magFilter == b.magFilter &&
         a.minFilter == b.minFilter && a.addressU == b.addressU && a.addressV == b.addressV && a.colorOp == b.colorOp &&
         a.alphaOp == b.alphaOp && a.blend == b.blend && a.srcBlend == b.srcBlend && a.dstBlend == b.dstBlend &&
         a.zbuffer == b.zbuffer && a.zFunc == b.zFunc && a.zWrite == b.zWrite && a.perspective == b.perspective &&
         a.specular == b.specular;
}

// A row bound as an int, far values kept far.
int rowBound(double y) { return static_cast<int>(std::clamp(y, -1e9, 1e9)); }

}  // namespace

// A recorded draw: its kind, its setup (an index into its batch's setups),
// the rows it may reach (bottom exclusive), its vertices in the batch's, and
// for a fast rectangle its plan (for a fill, the colour in the target's
// format).
struct Device::Command {
  uint8_t kind = CMD_TRIANGLES;
  uint32_t setup = 0;
  int top = 0, bottom = 0;
  size_t first = 0, count = 0;
  RectPlan rect;
};

// Recorded draws: the setups they use, the commands, their vertices; once
// handed to the threads, its bands and which of them a thread has taken.
struct Device::Batch {
  std::vector<RasterSetup> setups;
  std::vector<Command> commands;
  std::vector<ScreenVertex> vertices;
  int top = 0, rows = 0;
  size_t bandCount = 0;            // none before split()
  std::atomic<uint32_t> taken{0};  // a bit per band

  void clear() {
    setups.clear();
    commands.clear();
    vertices.clear();
    bandCount = 0;
  }
  // Splits the rows the setups may draw into at most count bands of some height.
  void split(size_t count) {
    int t = INT_MAX, b = INT_MIN;
    for (const RasterSetup &s : setups) {
      t = std::min(t, s.clipTop);
      b = std::max(b, s.clipBottom);
    }
    top = t;
    rows = b > t ? b - t : 0;
    bandCount = std::max<size_t>(1, std::min(count, static_cast<size_t>(rows / kMinBandRows)));
    taken = 0;
  }
  // True when band b was not taken by another thread before.
  bool take(size_t b) {
    uint32_t bit = uint32_t{1} << b;
    return !(taken.fetch_or(bit) & bit);
  }
  // The first row of band b (one band: all rows).
  int bandTop(size_t b) const {
    if (bandCount == 1) return b == 0 ? INT_MIN : INT_MAX;
    return top +
           static_cast<int>(static_cast<int64_t>(rows) * static_cast<int64_t>(b) / static_cast<int64_t>(bandCount));
  }
};

Device::~Device() {
  flushPending();
  m_workers.clear();
}

void Device::setThreadsEnabled(bool enabled) {
  flushPending();
  m_threads = enabled;
}

size_t Device::recordedCount() const {
  return (m_batch ? m_batch->commands.size() : 0) + (m_inFlight ? m_inFlight->commands.size() : 0);
}

int Device::threadCount() { return kCores >= 2 ? static_cast<int>(kThreads) : 1; }

uint64_t Device::fastRectCount() {
  flushPending();
  return m_raster.fastRects;
}

uint64_t Device::triangleCount() {
  flushPending();
  uint64_t n = m_raster.triangles + m_raster2.triangles;
  for (const auto &r : m_bandRasters) n += r->triangles;
  return n;
}

uint64_t Device::pairCount() {
  flushPending();
  uint64_t n = m_raster.pairs;
  for (const auto &r : m_bandRasters) n += r->pairs;
  return n;
}

void Device::startWorkers(size_t count) {
  while (m_workers.size() < count) m_workers.emplace_back(new Worker());
}

bool Device::recording() const {
  const RasterSetup &s = m_raster.setup;
  // Depth draws keep their own banding; a texture that is the target itself
  // would be read by one band where another writes it.
  return m_threads && kCores >= 2 && !s.zbuffer && !m_raster.setupOnly && !(s.texels && m_texture == m_target);
}

uint32_t Device::recordedSetup(const RasterSetup &s) {
  if (!m_batch) {  // the first draw recorded
    m_batch.reset(new Batch());
    m_inFlight.reset(new Batch());
  }
  std::vector<RasterSetup> &setups = m_batch->setups;
  // Draws that take turns between a few setups (sprites of two pictures)
  // share them: less to record, and less for the threads to read.
  size_t n = setups.size();
  for (size_t back = 1; back <= std::min<size_t>(n, kSetupsLookedBack); ++back)
    if (sameSetup(setups[n - back], s)) return static_cast<uint32_t>(n - back);
  setups.push_back(s);
  if (m_target->pin(this, true)) m_pinned.push_back(m_target);
  if (s.texels && m_texture->pin(this, false)) m_pinned.push_back(m_texture);
  return static_cast<uint32_t>(setups.size() - 1);
}

void Device::record(uint8_t kind, const ScreenVertex *v, size_t count) {
  Command c;
  c.kind = kind;
  c.setup = recordedSetup(m_raster.setup);
  c.first = m_batch->vertices.size();
  c.count = count;
  m_batch->vertices.insert(m_batch->vertices.end(), v, v + count);
  // The rows the vertices span: every pixel drawn lies on one of them.
  float lo = v[0].y, hi = v[0].y;
  bool finite = true;
  for (size_t i = 0; i < count; ++i) {
    finite = finite && std::isfinite(v[i].y);
    lo = std::min(lo, v[i].y);
    hi = std::max(hi, v[i].y);
  }
  c.top = finite ? rowBound(std::floor(lo)) : INT_MIN;
  c.bottom = finite ? rowBound(std::ceil(hi)) + 1 : INT_MAX;
  finishCommand(c);
}

void Device::recordRectangle(const RectPlan &plan) {
  // Wholly outside the clip rectangle: nothing to draw.
  if (plan.x0 >= plan.x1 || plan.y0 >= plan.y1) return;
  Command c;
  c.kind = CMD_RECT;
  c.setup = recordedSetup(m_raster.setup);
  c.rect = plan;
  c.top = plan.y0;
  c.bottom = plan.y1;
  finishCommand(c);
}

void Device::recordFill(const Rect &rect, uint32_t raw) {
  RasterSetup s;
  s.target = m_target;
  s.clipLeft = rect.left;
  s.clipTop = rect.top;
  s.clipRight = rect.right;
  s.clipBottom = rect.bottom;
  Command c;
  c.kind = CMD_FILL;
  c.setup = recordedSetup(s);
  c.top = rect.top;
  c.bottom = rect.bottom;
  c.rect.color = raw;
  finishCommand(c);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Asks for a cache line to write: the lines a batch records into were read
// by the threads when the batch was drawn last, and taking them back one
// store at a time stalls the caller.
// (PREFETCHW: every x86-64 processor runs it, older ones as a no-op.)
static inline void prefetchToWrite(const void *p) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char *>(p)));
}
#else
static inline void prefetchToWrite(const void *) {}
#endif

void Device::finishCommand(Command &c) {
  std::vector<Command> &commands = m_batch->commands;
  if (commands.size() + kPrefetchAhead < commands.capacity())
    prefetchToWrite(commands.data() + commands.size() + kPrefetchAhead);
  commands.push_back(c);
  if (commands.size() < kBatchCommands && m_batch->vertices.size() < kBatchVertices) return;
  // A full batch: drawn by the workers once the one before is done, while
  // the caller records the next.
  waitInFlight();
  std::swap(m_batch, m_inFlight);
  drawBatch(*m_inFlight);
}

void Device::drawBand(const Batch &batch, Rasterizer &r, int top, int bottom) const {
  uint32_t current = UINT32_MAX;
  bool outside = true;
  for (const Command &c : batch.commands) {
    if (c.bottom <= top || c.top >= bottom) continue;
    if (c.setup != current) {
      current = c.setup;
      r.setup = batch.setups[current];
      r.setup.clipTop = std::max(r.setup.clipTop, top);
      r.setup.clipBottom = std::min(r.setup.clipBottom, bottom);
      r.configure();
      outside = r.setup.clipTop >= r.setup.clipBottom;
    }
    if (outside) continue;
    const ScreenVertex *v = batch.vertices.data() + c.first;
    switch (c.kind) {
      case CMD_RECT:
        r.drawRectangle(c.rect);
        break;
      case CMD_PAIR:
        r.pair(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      case CMD_TRIANGLES:
        for (size_t i = 0; i + 2 < c.count; i += 3) r.triangle(v[i], v[i + 1], v[i + 2]);
        break;
      case CMD_LINES:
        for (size_t i = 0; i + 1 < c.count; i += 2) r.line(v[i], v[i + 1]);
        break;
      case CMD_FILL:
        r.fill(c.rect.color);
        break;
      default:
        for (size_t i = 0; i < c.count; ++i) r.point(v[i]);
    }
  }
}

void Device::drawBatch(Batch &batch) {
  batch.split(kBands);
  while (m_bandRasters.size() < batch.bandCount) m_bandRasters.emplace_back(new Rasterizer());
  size_t workers = std::min(kThreads - 1, batch.bandCount);
  startWorkers(workers);
  for (size_t i = 0; i < workers; ++i) m_workers[i]->start([this, &batch] { takeBands(batch, false); });
  m_inFlightWorkers = workers;
}

void Device::takeBands(Batch &batch, bool fromBottom) {
  for (size_t k = 0; k < batch.bandCount; ++k) {
    size_t b = fromBottom ? batch.bandCount - 1 - k : k;
    if (batch.take(b)) drawBand(batch, *m_bandRasters[b], batch.bandTop(b), batch.bandTop(b + 1));
  }
}

void Device::waitInFlight() {
  if (!m_inFlight) return;
  // The caller draws the bands no worker has taken, then waits for the rest.
  takeBands(*m_inFlight, true);
  for (size_t i = 0; i < m_inFlightWorkers; ++i) m_workers[i]->wait();
  m_inFlightWorkers = 0;
  m_inFlight->clear();
}

void Device::flushPending() {
  // Surfaces pinned by a setup whose draw recorded nothing are let go too.
  if (m_flushing || !m_batch || (m_batch->commands.empty() && m_inFlight->commands.empty() && m_pinned.empty())) return;
  m_flushing = true;
  waitInFlight();
  if (!m_batch->commands.empty()) {
    std::swap(m_batch, m_inFlight);
    drawBatch(*m_inFlight);
    waitInFlight();
  }
  for (Surface *s : m_pinned) s->unpin();
  m_pinned.clear();
  m_flushing = false;
}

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

static bool finiteColor(const ColorValue &c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

static bool finiteVector(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Result Device::setLight(uint32_t index, const Light &light) {
  if (index >= MAX_LIGHTS) return RESULT_INVALID;
  if (light.type != LIGHT_POINT && light.type != LIGHT_SPOT && light.type != LIGHT_DIRECTIONAL) return RESULT_INVALID;
  if (!finiteColor(light.diffuse) || !finiteColor(light.specular) || !finiteColor(light.ambient) ||
      !finiteVector(light.position) || !finiteVector(light.direction))
    return RESULT_INVALID;
  if (light.type != LIGHT_POINT && light.direction.x == 0 && light.direction.y == 0 && light.direction.z == 0)
    return RESULT_INVALID;
  if (light.type != LIGHT_DIRECTIONAL) {
    if (!(light.range >= 0 && light.range <= LIGHT_RANGE_MAX)) return RESULT_INVALID;
    // The attenuation must stay positive at every distance.
    if (!(light.attenuation0 >= 0 && light.attenuation1 >= 0 && light.attenuation2 >= 0) ||
        !std::isfinite(light.attenuation0) || !std::isfinite(light.attenuation1) ||
        !std::isfinite(light.attenuation2) || light.attenuation0 + light.attenuation1 + light.attenuation2 <= 0)
      return RESULT_INVALID;
  }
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
    // The target's part is recorded with the draws when they are, as a
    // fill the bands share; the z-buffer is no recorded draw's business.
    uint32_t raw = Surface::pack(m_target->getFormat(), color);
    if ((flags & CLEAR_TARGET) && m_threads && kCores >= 2)
      recordFill(r, raw);
    else if (flags & CLEAR_TARGET)
      m_target->colorFill(&r, raw);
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
  return texture->texels() ? RESULT_OK : RESULT_OUT_OF_MEMORY;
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
  if (zbuffer && (zbuffer->getFormat() != FORMAT_D16 || zbuffer->isLost())) zbuffer = nullptr;
  s.zbuffer = zbuffer;
  if (zbuffer) {
    s.clipRight = std::min(s.clipRight, zbuffer->getWidth());
    s.clipBottom = std::min(s.clipBottom, zbuffer->getHeight());
  }
  s.zFunc = m_rs[RS_ZFUNC];
  s.zWrite = m_rs[RS_ZWRITEENABLE] != 0;
  s.perspective = m_rs[RS_TEXTUREPERSPECTIVE] != 0;
  s.specular = m_rs[RS_SPECULARENABLE] != 0;
  m_flatShading = m_rs[RS_SHADEMODE] == SHADE_FLAT;
  m_raster.setupOnly = m_lastStage == STAGE_SETUP;
  m_raster.configure();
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

// Clip-space planes: near (z >= 0), far (z <= w), and w kept positive for
// projections that do not tie w to z.
enum : uint8_t { OUT_NEAR = 1, OUT_FAR = 2, OUT_W = 4 };
static const double kMinW = 1e-6;

void Device::beginTransform() {
  if (m_viewProjectionDirty) {
    m_viewProjection = m_view * m_projection;
    m_viewProjectionDirty = false;
  }
  Matrix wvp = m_world * m_viewProjection;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m_wvp[i][j] = wvp.m[i][j];
  m_halfW = m_viewport.width * 0.5;
  m_halfH = m_viewport.height * 0.5;
  m_depthRange = static_cast<double>(m_viewport.maxZ) - m_viewport.minZ;
}

void Device::project(double cx, double cy, double cz, double cw, ScreenVertex &s) const {
  double rw = 1.0 / cw;
  // Positions snap to 1/256 pixel, the fixed-point precision of hardware
  // rasterisers: a position that single-precision matrices put a hair off
  // a pixel centre counts as on it.
  s.x = static_cast<float>(snap(m_viewport.x + (cx * rw + 1.0) * m_halfW));
  s.y = static_cast<float>(snap(m_viewport.y + (1.0 - cy * rw) * m_halfH));
  s.z = static_cast<float>(m_viewport.minZ + cz * rw * m_depthRange);
  s.rhw = static_cast<float>(rw);
}

inline void Device::toClip(size_t i, double x, double y, double z) {
  const double(*m)[4] = m_wvp;
  double cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  double cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  double cz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
  double cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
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

// A vertex of a primitive being clipped: clip-space position and attributes.
struct Device::ClipVertex {
  double x, y, z, w;
  double c[4], s[3];
  double u, v;

  double distance(int plane) const { return plane == 0 ? z : (plane == 1 ? w - z : w - kMinW); }
  // The point at t from this vertex to o.
  ClipVertex toward(const ClipVertex &o, double t) const {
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
};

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
    if (m_collecting)
      m_triangles.insert(m_triangles.end(), {fa, fb, fc});
    else
      m_raster.triangle(fa, fb, fc);
    return;
  }
  if (m_collecting)
    m_triangles.insert(m_triangles.end(), {a, b, c});
  else
    m_raster.triangle(a, b, c);
}

void Device::rasterizeInBands() {
  startWorkers(1);
  RasterSetup &s = m_raster.setup;
  int bottom = s.clipBottom, middle = (s.clipTop + s.clipBottom) / 2;
  m_raster2.setup = s;
  m_raster2.setup.clipTop = middle;
  m_raster2.setupOnly = m_raster.setupOnly;
  m_raster2.configure();
  s.clipBottom = middle;
  auto draw = [this](Rasterizer &r) {
    const std::vector<ScreenVertex> &t = m_triangles;
    for (size_t i = 0; i + 2 < t.size(); i += 3) r.triangle(t[i], t[i + 1], t[i + 2]);
  };
  m_workers[0]->start([this, draw] { draw(m_raster2); });
  draw(m_raster);
  m_workers[0]->wait();
  s.clipBottom = bottom;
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
  m_triangles.clear();
  auto line = [this](const ScreenVertex &a, const ScreenVertex &b) {
    if (m_recording)
      m_triangles.insert(m_triangles.end(), {a, b});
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
  if (m_recording && !m_triangles.empty()) record(CMD_LINES, m_triangles.data(), m_triangles.size());
}

void Device::drawPoints(int count) {
  const ScreenVertex *v = m_screen.data();
  m_triangles.clear();
  for (int i = 0; i < count; ++i) {
    if (m_outside[static_cast<size_t>(i)]) continue;
    if (m_recording)
      m_triangles.push_back(v[i]);
    else
      m_raster.point(v[i]);
  }
  if (m_recording && !m_triangles.empty()) record(CMD_POINTS, m_triangles.data(), m_triangles.size());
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
  // Recorded draws are banded at the flush; large draws drawn at once on a
  // target of some height: two threads, when there are two cores.
  m_collecting = m_recording || (m_threads && kCores >= 2 && n >= 3 * 256 && s.clipBottom - s.clipTop >= 64);
  m_triangles.clear();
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
  if (!m_collecting) return;
  m_collecting = false;
  if (!m_recording)
    rasterizeInBands();
  else if (!m_triangles.empty())
    record(CMD_TRIANGLES, m_triangles.data(), m_triangles.size());
}

void Device::drawRectangle(const RectPlan &plan) {
  if (m_recording)
    recordRectangle(plan);
  else
    m_raster.drawRectangle(plan);
}

Result Device::drawPrimitive(uint32_t type, uint32_t vertexFormat, const void *vertices, int count, uint32_t) {
  if (type < PRIM_POINTLIST || type > PRIM_TRIANGLEFAN || count < 0 || (count > 0 && !vertices)) return RESULT_INVALID;
  VertexLayout layout;
  if (vertexFormat != FVF_LVERTEX && !layoutOf(vertexFormat, &layout)) return RESULT_INVALID;
  if (!m_target) return RESULT_INVALID;
  if (!m_inScene) return RESULT_NOT_IN_SCENE;
  if (m_target->isLost()) return RESULT_SURFACE_LOST;
  if (count == 0) return RESULT_OK;
  if (!prepare()) return RESULT_SURFACE_LOST;
  // Draws not recorded are drawn at once, after those recorded before them.
  m_recording = recording();
  if (!m_recording) flushPending();
  if (vertexFormat == FVF_LVERTEX)
    transform(static_cast<const LVertex *>(vertices), count);
  else
    transformAndLight(static_cast<const uint8_t *>(vertices), vertexFormat, count);
  if (m_lastStage == STAGE_VERTICES) return RESULT_OK;
  switch (type) {
    case PRIM_POINTLIST:
      drawPoints(count);
      break;
    case PRIM_LINELIST:
    case PRIM_LINESTRIP:
      drawLines(type, count);
      break;
    default:
      drawTriangles(type, count);
  }
  return RESULT_OK;
}

}  // namespace kengine::softdevice
