// FrameMemo: a frame that would draw exactly the pixels of the one before
// is not drawn again. A cycle of recorded draws (from one flush to the next)
// qualifies when its first draw covers its target whole (a background blit,
// a clear), none of its draws uses depth, and it is not too long; its
// batches are kept. The next cycle, if its target still holds the pixels the
// kept cycle drew and its first batches draw the same (setups, textures of
// the same content, draws, vertices), has those batches held back from the
// threads; the first batch that differs lets them go, and the cycle is
// drawn. A cycle that matches to its end is not drawn at all: the target
// already holds its pixels, and keeps their version, so a present can tell
// the frame did not change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/softdevice/RecordedDraws.h"

namespace kengine::softdevice {

class Surface;

class FrameMemo {
 public:
  // The first draw of a cycle: true when the cycle's batches are to be held
  // while they match the kept cycle. Only cycles into the render target qualify.
  bool begin(const Command &first, const RasterSetup &setup, const Surface *renderTarget);
  bool holding() const { return m_holding; }
  // A batch of a held cycle: true when it matches the kept batch at its
  // place, and is then held.
  bool hold(Batch *batch);
  // The batches held, in order, when the cycle turns out to differ; the
  // cycle is then drawn, and the batches kept so far stay kept.
  std::vector<Batch *> release();
  // At the flush of a held cycle: true when `last` (the batch being
  // recorded, perhaps empty) completes a cycle that matched to its end.
  bool matchesToEnd(const Batch &last) const;
  // A batch of a drawn cycle: kept for the next, when the cycle qualifies.
  void keep(const Batch &batch);
  // The drawn cycle's end: its target now has the given content version.
  void drawn(uint64_t targetVersion);
  // A cycle that matched to its end: the batches held, to be given back
  // undrawn; the kept cycle stays.
  std::vector<Batch *> matched();
  size_t heldCommands() const;

 private:
  // The kept cycle: its batches, its target, the content version the target had after it.
  std::vector<std::unique_ptr<Batch>> m_kept;
  size_t m_keptCount = 0;
  const Surface *m_target = nullptr;
  uint64_t m_targetVersion = 0;
  bool m_valid = false;
  // The cycle being recorded: whether it may be kept, whether it is held
  // and how many of its batches matched.
  bool m_qualifies = false, m_holding = false;
  size_t m_matched = 0;
  std::vector<Batch *> m_held;
};

}  // namespace kengine::softdevice
