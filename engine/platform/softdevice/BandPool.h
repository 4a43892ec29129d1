// BandPool: the threads that draw a software device's recorded draws.
//
// The target's rows are cut into bands, and each batch of recorded draws is
// drawn once per band: a piece is one batch in one band. The pieces of one
// band are drawn strictly in batch order and never by two threads at once.
// A pixel's result depends only on the ordered writes to it, and the writes
// to a band's rows keep their order, so the pixels are those that one
// thread drawing everything in turn gives.
//
// Each thread has a home: a run of neighbouring bands it draws. A row's
// pixels then stay in one core's cache frame after frame; drawn by turns
// on two cores, every line of them would have to travel between the cores
// first, which doubles the cost of a blended sprite. The caller (the thread
// that records) hands over full batches, draws the pieces of its own home
// at once and goes on recording; the workers draw theirs meanwhile. At the
// end (a flush) the caller draws the rest of its home, then helps the others
// with theirs, the band furthest behind first, as do workers done with
// their own. Idle workers sleep on a condition variable until a batch is
// handed over.
//
// The homes are sized by cost, not rows: each piece's drawing time is
// measured, and so is the caller's time spent recording. At the end of a
// flush the rows are cut again so that each thread would have been busy for
// the same time, the caller's recording counted, half-way from the old cuts
// to damp noise; within a home, the bands take equal shares.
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

  // threads counts the caller: threads - 1 workers are started, or as
  // many as the system allows (threads() then says how many drew).
  explicit BandPool(int threads);
  ~BandPool();
  BandPool(const BandPool &) = delete;
  BandPool &operator=(const BandPool &) = delete;

  int threads() const { return m_threads; }
  // The caller starts recording the draws of a flush to come.
  void begin();
  // An empty batch to record into, and one given back undrawn.
  Batch *freshBatch();
  void giveBack(Batch *batch);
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

  void run(int self);
  void open(int rows);
  void relayout(double recording);
  // The band whose next piece thread `self` takes, or -1: one of its home
  // with a batch to draw, the furthest behind, else another's with at
  // least `help` batches to draw.
  int pick(int self, uint64_t help) const;
  uint64_t slowest() const;
  // Draws the next piece of band b, the lock let go meanwhile; returns the time it took.
  double drawPiece(int b, Lock &lock);
  void recycle();

  int m_threads;  // the caller and the workers started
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
  bool m_finishing = false;  // workers may help others' homes
  bool m_quit = false;
  // The caller's time: when it began recording, and drawing since.
  double m_begun = -1, m_callerDrawing = 0;
  std::vector<std::thread> m_workers;
};

}  // namespace kengine::softdevice
