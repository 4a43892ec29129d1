#include "platform/softdevice/BandPool.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace kengine::softdevice {

namespace {

// Bands per thread: enough that a flush splits what is left finely, few
// enough that the commands each band looks through and the sprites cut at
// band edges (set up once per band) stay cheap.
const int kBandsPerThread = 4;
// Bands thinner than this are not worth a piece of their own.
const int kMinBandRows = 16;
// Bands cut by cost are never thinner than this.
const int kMinCutRows = 4;
// Batches waiting beyond this, the caller draws pieces itself.
const uint64_t kBacklog = 2;
// A cycle shorter than this in all leaves the cuts as they were.
const double kMinCycleSeconds = 50e-6;

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

struct BandPool::Band {
  Rasterizer raster;
  int top = 0, bottom = 0;
  uint64_t next = 0;  // the batch this band draws next
  bool owned = false;
  double seconds = 0;  // drawing time in this cycle
};

BandPool::BandPool(int threads) {
  int bands = std::clamp(threads * kBandsPerThread, 1, kMaxBands);
  for (int i = 0; i < bands; ++i) m_bands.emplace_back(new Band());
  for (int i = 1; i < threads; ++i) m_workers.emplace_back([this] { run(); });
}

BandPool::~BandPool() {
  finish();
  {
    Lock lock(m_mutex);
    m_quit = true;
  }
  m_work.notify_all();
  for (std::thread &t : m_workers) t.join();
}

Batch *BandPool::freshBatch() {
  Lock lock(m_mutex);
  if (m_free.empty()) {
    m_store.emplace_back(new Batch());
    return m_store.back().get();
  }
  Batch *b = m_free.back();
  m_free.pop_back();
  return b;
}

void BandPool::open(int rows) {
  m_rows = rows;
  int count = std::clamp(rows / kMinBandRows, 1, static_cast<int>(m_bands.size()));
  // The cuts of the last cycle, if they were made for these bands.
  if (m_bandCount != count || static_cast<int>(m_cuts.size()) != count + 1 || m_cuts.back() != rows) {
    m_bandCount = count;
    m_cuts.resize(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
      m_cuts[static_cast<size_t>(i)] = static_cast<int>(static_cast<int64_t>(rows) * i / static_cast<int64_t>(count));
  }
  for (int i = 0; i < m_bandCount; ++i) {
    Band &b = *m_bands[static_cast<size_t>(i)];
    // The outer bands reach beyond the target: they take whatever lies there.
    b.top = i == 0 ? INT_MIN : m_cuts[static_cast<size_t>(i)];
    b.bottom = i == m_bandCount - 1 ? INT_MAX : m_cuts[static_cast<size_t>(i) + 1];
    b.next = m_end;
    b.seconds = 0;
  }
}

void BandPool::publish(Batch *batch, int rows) {
  Lock lock(m_mutex);
  if (m_rows < 0) open(rows);
  m_queue.push_back(batch);
  ++m_end;
  if (m_sleeping > 0) {
    lock.unlock();
    m_work.notify_all();
    lock.lock();
  }
  while (m_end - slowest() > kBacklog) {
    int b = pick(m_callerBand);
    if (b < 0) break;
    m_callerBand = b;
    drawPiece(b, lock);
  }
}

void BandPool::finish() {
  Lock lock(m_mutex);
  if (m_rows < 0) return;
  for (;;) {
    int b = pick(m_callerBand);
    if (b >= 0) {
      m_callerBand = b;
      drawPiece(b, lock);
      continue;
    }
    if (slowest() == m_end) break;
    m_callerWaiting = true;
    m_done.wait(lock);
    m_callerWaiting = false;
  }
  relayout();
  m_rows = -1;
}

size_t BandPool::pendingCommands() {
  Lock lock(m_mutex);
  size_t n = 0;
  for (const Batch *b : m_queue) n += b->commands.size();
  return n;
}

uint64_t BandPool::triangles() const {
  uint64_t n = 0;
  for (const auto &b : m_bands) n += b->raster.triangles;
  return n;
}

uint64_t BandPool::pairs() const {
  uint64_t n = 0;
  for (const auto &b : m_bands) n += b->raster.pairs;
  return n;
}

std::vector<int> BandPool::cuts() {
  Lock lock(m_mutex);
  return m_cuts;
}

int BandPool::pick(int preferred) const {
  int best = -1;
  uint64_t bestNext = 0;
  for (int i = 0; i < m_bandCount; ++i) {
    const Band &b = *m_bands[static_cast<size_t>(i)];
    if (b.owned || b.next >= m_end) continue;
    if (best < 0 || b.next < bestNext || (b.next == bestNext && i == preferred)) {
      best = i;
      bestNext = b.next;
    }
  }
  return best;
}

uint64_t BandPool::slowest() const {
  uint64_t n = m_end;
  for (int i = 0; i < m_bandCount; ++i) n = std::min(n, m_bands[static_cast<size_t>(i)]->next);
  return n;
}

void BandPool::drawPiece(int b, Lock &lock) {
  Band &band = *m_bands[static_cast<size_t>(b)];
  band.owned = true;
  const Batch *batch = m_queue[static_cast<size_t>(band.next - m_first)];
  lock.unlock();
  double t0 = seconds();
  drawRecorded(*batch, band.raster, band.top, band.bottom);
  double spent = seconds() - t0;
  lock.lock();
  band.seconds += spent;
  ++band.next;
  band.owned = false;
  recycle();
  if (m_callerWaiting) m_done.notify_one();
}

void BandPool::recycle() {
  uint64_t done = slowest();
  while (m_first < done) {
    Batch *b = m_queue.front();
    m_queue.pop_front();
    ++m_first;
    b->clear();
    m_free.push_back(b);
  }
}

void BandPool::run() {
  Lock lock(m_mutex);
  int last = -1;
  for (;;) {
    if (m_quit) return;
    int b = m_rows >= 0 ? pick(last) : -1;
    if (b >= 0) {
      last = b;
      drawPiece(b, lock);
      continue;
    }
    ++m_sleeping;
    m_work.wait(lock);
    --m_sleeping;
  }
}

void BandPool::relayout() {
  int count = m_bandCount;
  if (count < 2) return;
  double total = 0;
  for (int i = 0; i < count; ++i) total += m_bands[static_cast<size_t>(i)]->seconds;
  if (total < kMinCycleSeconds) return;
  // Cost per row, even within each band, never quite zero: rows that cost
  // nothing this time may cost something the next.
  std::vector<double> density(static_cast<size_t>(count));
  double floor = 0.02 * total / m_rows, sum = 0;
  for (int i = 0; i < count; ++i) {
    int rows = m_cuts[static_cast<size_t>(i) + 1] - m_cuts[static_cast<size_t>(i)];
    double d = std::max(m_bands[static_cast<size_t>(i)]->seconds / std::max(rows, 1), floor);
    density[static_cast<size_t>(i)] = d;
    sum += d * rows;
  }
  // Where the cost reaches k / count of the whole, walking down the bands.
  std::vector<int> cuts = m_cuts;
  int band = 0;
  double before = 0;  // cost of the bands above `band`
  for (int k = 1; k < count; ++k) {
    double goal = sum * k / count;
    for (;;) {
      int rows = m_cuts[static_cast<size_t>(band) + 1] - m_cuts[static_cast<size_t>(band)];
      double cost = density[static_cast<size_t>(band)] * rows;
      if (before + cost >= goal || band == count - 1) break;
      before += cost;
      ++band;
    }
    double at = m_cuts[static_cast<size_t>(band)] + (goal - before) / density[static_cast<size_t>(band)];
    int target = static_cast<int>(std::lround(at));
    cuts[static_cast<size_t>(k)] = (m_cuts[static_cast<size_t>(k)] + target + 1) / 2;
  }
  // Every band keeps a few rows.
  for (int k = 1; k < count; ++k)
    cuts[static_cast<size_t>(k)] =
        std::max(cuts[static_cast<size_t>(k)], cuts[static_cast<size_t>(k) - 1] + kMinCutRows);
  for (int k = count - 1; k >= 1; --k)
    cuts[static_cast<size_t>(k)] =
        std::min(cuts[static_cast<size_t>(k)], cuts[static_cast<size_t>(k) + 1] - kMinCutRows);
  m_cuts = cuts;
}

}  // namespace kengine::softdevice
