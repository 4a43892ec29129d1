#include "platform/softdevice/BandPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "KLogger.h"
#include "KSysTools.h"

namespace kengine::softdevice {

namespace {

// Bands per thread: enough that the others' help at a flush comes in small
// pieces, few enough that the commands each band looks through and the
// sprites cut at band edges (set up once per band) stay cheap.
const int kBandsPerThread = 4;
// Bands thinner than this are not worth a piece of their own.
const int kMinBandRows = 16;
// Bands cut by cost are never thinner than this.
const int kMinCutRows = 4;
// Batches waiting in another's home before a worker helps with them while
// the caller records; and before the caller does (it records meanwhile,
// so it helps only to keep the memory held bounded).
const uint64_t kWorkerHelp = 2, kCallerHelp = 16;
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
  int home = 0;        // the thread it belongs to: 0 the caller, then the workers
};

BandPool::BandPool(int threads) : m_threads(std::max(threads, 1)) {
  int bands = std::clamp(m_threads * kBandsPerThread, 1, kMaxBands);
  for (int i = 0; i < bands; ++i) m_bands.emplace_back(new Band());
  // A thread the system will not start (a limit on processes, no memory)
  // leaves the drawing to those it did, down to the caller alone: the
  // pixels do not depend on how many draw. Said once in the log.
  const int wanted = m_threads;
  m_workers.reserve(static_cast<size_t>(wanted - 1));
  for (int i = 1; i < wanted; ++i) {
    try {
      m_workers.emplace_back([this, i] { run(i); });
    } catch (const std::exception &e) {
      static std::atomic<bool> s_told{false};
      if (!s_told.exchange(true)) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "software device: %d of %d drawing threads could not be started (%s); drawing on %d", wanted - i,
                      wanted, e.what(), i);
        KSysTools::log(K_LOG_ERROR, line);
      }
      break;
    }
  }
  // The workers started read nothing of this: only the caller does.
  m_threads = 1 + static_cast<int>(m_workers.size());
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

void BandPool::begin() {
  if (m_begun < 0) m_begun = seconds();
}

Batch *BandPool::freshBatch() {
  Lock lock(m_mutex);
  if (m_free.empty()) {
    // Room for every batch to come back (recycle, on any thread, then never
    // needs memory), and no batch lost when the store cannot grow.
    m_free.reserve(m_store.size() + 1);
    std::unique_ptr<Batch> made(new Batch());
    m_store.push_back(std::move(made));
    return m_store.back().get();
  }
  Batch *b = m_free.back();
  m_free.pop_back();
  return b;
}

void BandPool::giveBack(Batch *batch) {
  Lock lock(m_mutex);
  batch->clear();
  m_free.push_back(batch);
}

void BandPool::open(int rows) {
  m_rows = rows;
  int count = std::clamp(rows / kMinBandRows, 1, static_cast<int>(m_bands.size()));
  // The cuts of the last cycle, if they were made for these bands.
  if (m_bandCount != count || static_cast<int>(m_cuts.size()) != count + 1 || m_cuts.back() != rows) {
    m_bandCount = count;
    m_cuts.resize(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
      m_cuts[static_cast<size_t>(i)] = static_cast<int>(static_cast<int64_t>(rows) * i / count);
  }
  for (int i = 0; i < m_bandCount; ++i) {
    Band &b = *m_bands[static_cast<size_t>(i)];
    // The outer bands reach beyond the target: they take whatever lies there.
    b.top = i == 0 ? INT_MIN : m_cuts[static_cast<size_t>(i)];
    b.bottom = i == m_bandCount - 1 ? INT_MAX : m_cuts[static_cast<size_t>(i) + 1];
    b.next = m_end;
    b.seconds = 0;
    // Runs of bands from the top: the workers' in turn, the caller's last.
    b.home = (static_cast<int>(static_cast<int64_t>(i) * m_threads / m_bandCount) + 1) % m_threads;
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
  // The caller's own pieces, at once, and others' only when far behind.
  for (int b; (b = pick(0, kCallerHelp)) >= 0;) m_callerDrawing += drawPiece(b, lock);
}

void BandPool::finish() {
  Lock lock(m_mutex);
  if (m_rows < 0) {
    m_begun = -1;
    m_callerDrawing = 0;
    return;
  }
  double recorded = seconds();
  m_finishing = true;
  if (m_sleeping > 0) {
    lock.unlock();
    m_work.notify_all();
    lock.lock();
  }
  for (;;) {
    int b = pick(0, 1);
    if (b >= 0) {
      drawPiece(b, lock);
      continue;
    }
    if (slowest() == m_end) break;
    m_callerWaiting = true;
    m_done.wait(lock);
    m_callerWaiting = false;
  }
  m_finishing = false;
  // The bands are only moved to even out their work: without the memory to
  // work out where, they stay where they are.
  try {
    relayout(m_begun >= 0 ? recorded - m_begun - m_callerDrawing : 0);
  } catch (const std::bad_alloc &) {
  }
  m_rows = -1;
  m_begun = -1;
  m_callerDrawing = 0;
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

int BandPool::pick(int self, uint64_t help) const {
  int best = -1;
  bool bestHome = false;
  uint64_t bestNext = 0;
  for (int i = 0; i < m_bandCount; ++i) {
    const Band &b = *m_bands[static_cast<size_t>(i)];
    if (b.owned || b.next >= m_end) continue;
    bool home = b.home == self;
    if (!home && m_end - b.next < help) continue;
    // Home first, then the furthest behind.
    if (best < 0 || (home && !bestHome) || (home == bestHome && b.next < bestNext)) {
      best = i;
      bestHome = home;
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

double BandPool::drawPiece(int b, Lock &lock) {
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
  return spent;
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

void BandPool::run(int self) {
  Lock lock(m_mutex);
  for (;;) {
    if (m_quit) return;
    int b = m_rows >= 0 ? pick(self, m_finishing ? 1 : kWorkerHelp) : -1;
    if (b >= 0) {
      drawPiece(b, lock);
      continue;
    }
    ++m_sleeping;
    m_work.wait(lock);
    --m_sleeping;
  }
}

void BandPool::relayout(double recording) {
  const int count = m_bandCount;
  if (count < 2) return;
  double total = 0;
  for (int i = 0; i < count; ++i) total += m_bands[static_cast<size_t>(i)]->seconds;
  if (total < kMinCycleSeconds) return;
  // Cost per row, even within each band, never quite zero: rows that cost
  // nothing this time may cost something the next.
  std::vector<double> density(static_cast<size_t>(count));
  const double floor = 0.02 * total / m_rows;
  double sum = 0;
  std::vector<int> bandsOf(static_cast<size_t>(m_threads), 0);
  for (int i = 0; i < count; ++i) {
    const Band &b = *m_bands[static_cast<size_t>(i)];
    int rows = std::max(m_cuts[static_cast<size_t>(i) + 1] - m_cuts[static_cast<size_t>(i)], 1);
    density[static_cast<size_t>(i)] = std::max(b.seconds / rows, floor);
    sum += density[static_cast<size_t>(i)] * rows;
    ++bandsOf[static_cast<size_t>(b.home)];
  }
  // Each thread's share of the drawing, so that all are busy as long, the
  // caller's recording counted: what is left of its time goes to its home.
  int homes = 0;
  for (int n : bandsOf) homes += n > 0;
  std::vector<double> share(static_cast<size_t>(m_threads), 0);
  double callerShare = 0;
  if (bandsOf[0] > 0) {
    callerShare = homes > 1 ? std::clamp((sum + std::max(recording, 0.0)) / homes - recording, 0.0, sum) : sum;
    share[0] = callerShare;
  }
  for (int t = 1; t < m_threads; ++t)
    if (bandsOf[static_cast<size_t>(t)] > 0)
      share[static_cast<size_t>(t)] = (sum - callerShare) / (homes - (bandsOf[0] > 0 ? 1 : 0));
  // Cut where the cost from the top reaches the bands' goals, walking down.
  std::vector<int> cuts = m_cuts;
  int band = 0;
  double before = 0, goal = 0;  // the cost of the bands above `band`; the next cut's
  for (int k = 1; k < count; ++k) {
    int home = m_bands[static_cast<size_t>(k) - 1]->home;
    goal += share[static_cast<size_t>(home)] / bandsOf[static_cast<size_t>(home)];
    for (;;) {
      double cost = density[static_cast<size_t>(band)] *
                    (m_cuts[static_cast<size_t>(band) + 1] - m_cuts[static_cast<size_t>(band)]);
      if (before + cost >= goal || band == count - 1) break;
      before += cost;
      ++band;
    }
    double at = m_cuts[static_cast<size_t>(band)] + (goal - before) / density[static_cast<size_t>(band)];
    int target = static_cast<int>(std::lround(std::clamp(at, 0.0, static_cast<double>(m_rows))));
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
