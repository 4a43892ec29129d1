// The device's recorded draws: what is recorded instead of drawn, the
// batches handed to the band pool, the drawing of a batch in one band, and
// the flush that draws everything recorded.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/softdevice/Device.h"
#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

namespace {

// A batch of this many commands (or vertices) goes to the pool while the
// caller records the next: drawing overlaps recording, and the memory held
// stays small.
const size_t kBatchCommands = 256, kBatchVertices = size_t{1} << 12;
// A batch this full is handed over between the pieces of a long draw.
const size_t kHandOverVertices = 1024;
// Long triangle lists are recorded this many triangles to a command, each
// with its own rows, so that a band passes over those that miss it cheaply.
const size_t kTrianglesPerCommand = 16;
// How many of the latest setups a new draw's setup is looked for among.
const size_t kSetupsLookedBack = 4;
// How many commands ahead the memory of a command is asked for.
const size_t kPrefetchAhead = 8;

// A row bound as an int, far values kept far.
int rowBound(double y) { return static_cast<int>(std::clamp(y, -1e9, 1e9)); }

#if defined(__x86_64__) && defined(__GNUC__)
// Asks for a cache line to write: the lines a batch records into were read
// by the threads when the batch was drawn last, and taking them back one
// store at a time stalls the caller.
// (PREFETCHW: every x86-64 processor runs it, older ones as a no-op.)
inline void prefetchToWrite(const void *p) { asm volatile("prefetchw %0" : : "m"(*static_cast<const char *>(p))); }
#else
inline void prefetchToWrite(const void *) {}
#endif

}  // namespace

bool sameSetup(const RasterSetup &a, const RasterSetup &b) {
  return a.target == b.target && a.clipLeft == b.clipLeft && a.clipTop == b.clipTop && a.clipRight == b.clipRight &&
         a.clipBottom == b.clipBottom && a.texels == b.texels && a.texWidth == b.texWidth &&
         a.texHeight == b.texHeight && a.texPitch == b.texPitch && a.magFilter == b.magFilter &&
         a.minFilter == b.minFilter && a.addressU == b.addressU && a.addressV == b.addressV && a.colorOp == b.colorOp &&
         a.alphaOp == b.alphaOp && a.blend == b.blend && a.srcBlend == b.srcBlend && a.dstBlend == b.dstBlend &&
         a.zbuffer == b.zbuffer && a.zFunc == b.zFunc && a.zWrite == b.zWrite && a.perspective == b.perspective &&
         a.specular == b.specular;
}

bool sameBatch(const Batch &a, const Batch &b) {
  if (a.setups.size() != b.setups.size() || a.commands.size() != b.commands.size() ||
      a.vertices.size() != b.vertices.size() || a.textureVersions != b.textureVersions)
    return false;
  for (size_t i = 0; i < a.setups.size(); ++i)
    if (!sameSetup(a.setups[i], b.setups[i])) return false;
  for (size_t i = 0; i < a.commands.size(); ++i) {
    const Command &c = a.commands[i], &d = b.commands[i];
    const RectPlan &p = c.rect, &q = d.rect;
    if (c.kind != d.kind || c.setup != d.setup || c.top != d.top || c.bottom != d.bottom || c.first != d.first ||
        c.count != d.count || p.x0 != q.x0 || p.x1 != q.x1 || p.y0 != q.y0 || p.y1 != q.y1 || p.texX != q.texX ||
        p.texY != q.texY || p.stepX != q.stepX || p.stepY != q.stepY || p.color != q.color)
      return false;
  }
  // Screen vertices are floats and words without padding.
  return a.vertices.empty() ||
         std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(ScreenVertex)) == 0;
}

void drawRecorded(const Batch &batch, Rasterizer &r, int top, int bottom) {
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
      case CMD_TRIANGLES: {
        // A triangle whose corners all lie above or below the rows covers
        // none of them: passed over before its setup.
        float rowsTop = static_cast<float>(r.setup.clipTop), rowsEnd = static_cast<float>(r.setup.clipBottom);
        for (size_t i = 0; i + 2 < c.count; i += 3) {
          const ScreenVertex &a = v[i], &b = v[i + 1], &d = v[i + 2];
          if ((a.y < rowsTop && b.y < rowsTop && d.y < rowsTop) || (a.y >= rowsEnd && b.y >= rowsEnd && d.y >= rowsEnd))
            continue;
          r.triangle(a, b, d);
        }
        break;
      }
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

bool Device::recording() const {
  const RasterSetup &s = m_raster.setup;
  // A texture that is the target itself would be read by one band where
  // another writes it.
  return m_threadCount >= 2 && !m_raster.setupOnly && !(s.texels && m_texture == m_target);
}

size_t Device::recordedCount() {
  return (m_batch ? m_batch->commands.size() : 0) + (m_pool ? m_pool->pendingCommands() : 0) + m_memo.heldCommands();
}

std::vector<int> Device::bandCuts() {
  flushPending();
  return m_pool ? m_pool->cuts() : std::vector<int>();
}

uint32_t Device::recordedSetup(const RasterSetup &s, Surface *texture) {
  if (!m_batch) {  // the first draw recorded
    if (!m_pool) m_pool.reset(new BandPool(m_threadCount));
    m_batch = m_pool->freshBatch();
  }
  // Nothing pinned: the first draw recorded since the last flush.
  if (m_pinned.empty()) m_pool->begin();
  std::vector<RasterSetup> &setups = m_batch->setups;
  // Draws that take turns between a few setups (sprites of two pictures)
  // share them: less to record, and less for the threads to read.
  size_t n = setups.size();
  for (size_t back = 1; back <= std::min<size_t>(n, kSetupsLookedBack); ++back)
    if (sameSetup(setups[n - back], s)) return static_cast<uint32_t>(n - back);
  // Room first: a surface pinned is always in the list that unpins it, and
  // a setup always has its texture version, even when memory runs out here.
  m_pinned.reserve(m_pinned.size() + 3);
  m_batch->textureVersions.reserve(m_batch->textureVersions.size() + 1);
  setups.push_back(s);
  m_batch->textureVersions.push_back(s.texels && texture ? texture->version() : 0);
  auto pin = [this](Surface *surface, bool written) {
    if (surface && surface->pin(this, written)) m_pinned.push_back(surface);
  };
  pin(s.target, true);
  pin(s.zbuffer, true);
  if (s.texels) pin(texture, false);
  return static_cast<uint32_t>(setups.size() - 1);
}

void Device::record(uint8_t kind, const ScreenVertex *v, size_t count) {
  // Triangles a few at a time; the others in one command.
  size_t step = kind == CMD_TRIANGLES ? 3 * kTrianglesPerCommand : count;
  for (size_t first = 0; first < count; first += step) {
    size_t n = std::min(step, count - first);
    const ScreenVertex *p = v + first;
    Command c;
    c.kind = kind;
    c.setup = recordedSetup(m_raster.setup, m_texture);
    c.first = m_batch->vertices.size();
    c.count = n;
    m_batch->vertices.insert(m_batch->vertices.end(), p, p + n);
    // The rows the vertices span: every pixel drawn lies on one of them.
    float lo = p[0].y, hi = p[0].y;
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
      finite = finite && std::isfinite(p[i].y);
      lo = std::min(lo, p[i].y);
      hi = std::max(hi, p[i].y);
    }
    c.top = finite ? rowBound(std::floor(lo)) : INT_MIN;
    c.bottom = finite ? rowBound(std::ceil(hi)) + 1 : INT_MAX;
    finishCommand(c);
  }
}

void Device::recordRectangle(const RectPlan &plan) {
  // Wholly outside the clip rectangle: nothing to draw.
  if (plan.x0 >= plan.x1 || plan.y0 >= plan.y1) return;
  Command c;
  c.kind = CMD_RECT;
  c.setup = recordedSetup(m_raster.setup, m_texture);
  c.rect = plan;
  c.top = plan.y0;
  c.bottom = plan.y1;
  finishCommand(c);
}

void Device::recordFill(Surface *surface, const Rect &rect, uint32_t raw) {
  RasterSetup s;
  s.target = surface;
  s.clipLeft = rect.left;
  s.clipTop = rect.top;
  s.clipRight = rect.right;
  s.clipBottom = rect.bottom;
  Command c;
  c.kind = CMD_FILL;
  c.setup = recordedSetup(s, nullptr);
  c.top = rect.top;
  c.bottom = rect.bottom;
  c.rect.color = raw;
  finishCommand(c);
}

bool coversWhole(const Command &c, const RasterSetup &s) {
  int w = s.target->getWidth(), h = s.target->getHeight();
  if (c.kind == CMD_FILL) return s.clipLeft <= 0 && s.clipTop <= 0 && s.clipRight >= w && s.clipBottom >= h;
  return c.kind == CMD_RECT && !s.blend && c.rect.x0 <= 0 && c.rect.y0 <= 0 && c.rect.x1 >= w && c.rect.y1 >= h;
}

void Device::finishCommand(Command &c) {
  const RasterSetup &setup = m_batch->setups[c.setup];
  // The first draw of a cycle: the cycle may draw what the last one did.
  if (!m_cycleOpen) {
    m_cycleOpen = true;
    m_memo.begin(c, setup, m_target);
  }
  // The first draw into a back buffer that stands for the primary surface
  // (DirectDraw::blit): its content is copied back first, unless the draw
  // covers it whole. A held cycle decides when it is let go.
  if (setup.target->copySource() && !m_memo.holding()) {
    if (coversWhole(c, setup))
      setup.target->dropCopy();
    else
      setup.target->takeCopy();
  }
  std::vector<Command> &commands = m_batch->commands;
  if (commands.size() + kPrefetchAhead < commands.capacity())
    prefetchToWrite(commands.data() + commands.size() + kPrefetchAhead);
  commands.push_back(c);
  // A full batch: drawn by the pool while the caller records the next.
  if (commands.size() >= kBatchCommands || m_batch->vertices.size() >= kBatchVertices) handBatch();
}

void Device::handOver() {
  if (m_batch && m_batch->vertices.size() >= kHandOverVertices) handBatch();
}

void Device::handBatch() {
  if (m_memo.holding()) {
    if (m_memo.hold(m_batch)) {
      m_batch = nullptr;
      m_batch = m_pool->freshBatch();
      return;
    }
    letHeldGo();
  }
  m_memo.keep(*m_batch);
  m_pool->publish(m_batch, m_target->getHeight());
  // Never recorded into once handed over, even when no fresh one can be had.
  m_batch = nullptr;
  m_batch = m_pool->freshBatch();
}

void Device::letHeldGo() {
  // The held cycle's first draw covers the target whole.
  if (m_target->copySource()) m_target->dropCopy();
  for (Batch *b : m_memo.release()) m_pool->publish(b, m_target->getHeight());
}

void Device::flushPending() {
  // Every recorded draw pinned the target, so nothing pinned means nothing
  // recorded. Surfaces pinned by a setup whose draw recorded nothing are
  // let go too.
  if (m_flushing || m_pinned.empty()) return;
  m_flushing = true;
  m_cycleOpen = false;
  if (m_batch && m_memo.matchesToEnd(*m_batch)) {
    // The target holds these very pixels: nothing is drawn, nothing changes.
    ++m_undrawnCycles;
    for (Batch *b : m_memo.matched()) m_pool->giveBack(b);
    m_batch->clear();
    m_pool->finish();
    for (Surface *s : m_pinned) s->unpinUndrawn();
    m_pinned.clear();
    m_flushing = false;
    return;
  }
  try {
    if (m_memo.holding()) letHeldGo();
    if (m_batch && !m_batch->empty()) {
      m_memo.keep(*m_batch);
      m_pool->publish(m_batch, m_target->getHeight());
      m_batch = nullptr;
      m_batch = m_pool->freshBatch();
    }
  } catch (const std::bad_alloc &) {
    // The batch could not be handed over (the pool had no room for it): its
    // draws are lost, but nothing is left pinned or half recorded. A surface
    // is read or freed right after a flush: this never throws.
    if (m_batch) m_batch->clear();
  }
  m_pool->finish();
  for (Surface *s : m_pinned) s->unpin();
  m_pinned.clear();
  m_memo.drawn(m_target->version());
  m_flushing = false;
}

}  // namespace kengine::softdevice
