// BandPool: the threads that draw a software device's recorded draws.
//
// The target's rows are cut into bands, and each batch of recorded draws is
// drawn once per band: a piece is one batch in one band. Any thread (a
// worker, or the caller that records) may take a piece, but the pieces of
// one band are drawn strictly in batch order and never by two threads at
// once. A pixel's result depends only on the ordered writes to it, and the
// writes to a band's rows keep their order, so the pixels are those that
// one thread drawing everything in turn gives.
//
// The caller hands over full batches and goes on recording while the
// workers draw them; when the backlog grows past a few batches it draws
// pieces too, and at the end (a flush) it draws with the workers until
// everything is drawn. So every thread draws for the whole frame. A thread
// takes the piece of the band furthest behind, the one it drew last among
// equals, so that the bands keep pace and a flush finds little left in any.
// Idle workers sleep on a condition variable until a batch is handed over.
//
// Bands are sized by cost, not rows: the time each piece takes is measured,
// and at the end of a flush the rows are cut again so that each band would
// have taken the same time, half-way from the old cuts to damp noise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/softdevice/RecordedDraws.h"

namespace kengine::softdevice {

class BandPool {
 public:
  static constexpr int kMaxBands = 32;

  // threads counts the caller: threads - 1 workers are started.
  explicit BandPool(int threads);
  ~BandPool();
  BandPool(const BandPool &) = delete;
  BandPool &operator=(const BandPool &) = delete;

  int threads() const { return static_cast<int>(m_workers.size()) + 1; }
  // An empty batch to record into.
  Batch *freshBatch();
  // Hands over a batch of draws into a target of the given rows (the same
  // for every batch until finish()), and gives the batch up.
  void publish(Batch *batch, int rows);
  // Draws everything handed over, the caller with the workers, and returns
  // when it is drawn.
  void finish();
  // Commands handed over and not drawn in every band yet.
  size_t pendingCommands();
  // Counters of the bands' rasterisers, summed (call after finish()).
  uint64_t triangles() const;
  uint64_t pairs() const;
  // The bands' first rows and the end, for tests and benchmarks.
  std::vector<int> cuts();

 private:
  struct Band;
  using Lock = std::unique_lock<std::mutex>;

  void run();
  void open(int rows);
  void relayout();
  // The band whose next piece to take, or -1: the furthest behind among
  // those free with a batch to draw, preferred among equals.
  int pick(int preferred) const;
  uint64_t slowest() const;
  // Draws the next piece of band b, the lock let go meanwhile.
  void drawPiece(int b, Lock &lock);
  void recycle();

  std::mutex m_mutex;
  std::condition_variable m_work, m_done;
  std::vector<std::unique_ptr<Band>> m_bands;
  int m_bandCount = 0;  // bands in use in this cycle
  int m_rows = -1;      // the cycle's target rows; -1: no cycle open
  std::vector<int> m_cuts;
  // Batches handed over, from sequence number m_first; m_end follows the last.
  std::deque<Batch *> m_queue;
  uint64_t m_first = 0, m_end = 0;
  std::vector<std::unique_ptr<Batch>> m_store;
  std::vector<Batch *> m_free;
  int m_sleeping = 0;
  bool m_callerWaiting = false;
  bool m_quit = false;
  int m_callerBand = -1;
  std::vector<std::thread> m_workers;
};

}  // namespace kengine::softdevice
