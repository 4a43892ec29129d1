#include "platform/softdevice/FrameMemo.h"

#include <new>

#include "platform/softdevice/Surface.h"

namespace kengine::softdevice {

namespace {

// Cycles longer than this are not kept: comparing costs little, copying
// them each frame more.
const size_t kMostKept = 16;

bool usesDepth(const Batch &b) {
  for (const RasterSetup &s : b.setups)
    if (s.zbuffer) return true;
  return false;
}

}  // namespace

bool FrameMemo::begin(const Command &first, const RasterSetup &setup, const Surface *renderTarget) {
  m_qualifies = setup.target == renderTarget && !setup.zbuffer && coversWhole(first, setup);
  m_holding = m_qualifies && m_valid && setup.target == m_target && setup.target->version() == m_targetVersion &&
              m_keptCount > 0;
  m_matched = 0;
  m_held.clear();
  // Not held: this cycle is kept from its start instead, if it qualifies.
  if (!m_holding) {
    m_keptCount = 0;
    m_valid = false;
  }
  m_target = setup.target;
  return m_holding;
}

bool FrameMemo::hold(Batch *batch) {
  if (m_matched >= m_keptCount || usesDepth(*batch) || !sameBatch(*batch, *m_kept[m_matched])) return false;
  ++m_matched;
  m_held.push_back(batch);
  return true;
}

std::vector<Batch *> FrameMemo::release() {
  // The batches that matched are kept already: the next cycle is compared
  // with them and with those of this cycle that follow.
  m_holding = false;
  m_keptCount = m_matched;
  m_valid = false;
  std::vector<Batch *> held;
  held.swap(m_held);
  return held;
}

bool FrameMemo::matchesToEnd(const Batch &last) const {
  if (!m_holding) return false;
  if (last.empty()) return m_matched == m_keptCount;
  return m_matched + 1 == m_keptCount && !usesDepth(last) && sameBatch(last, *m_kept[m_matched]);
}

std::vector<Batch *> FrameMemo::matched() {
  m_holding = false;
  std::vector<Batch *> held;
  held.swap(m_held);
  return held;
}

void FrameMemo::keep(const Batch &batch) {
  if (!m_qualifies) return;
  if (m_keptCount >= kMostKept || usesDepth(batch)) {
    m_qualifies = false;
    return;
  }
  // Without the memory for a copy the cycle is simply not kept: a half copy
  // is never matched against.
  try {
    if (m_kept.size() <= m_keptCount) {
      std::unique_ptr<Batch> made(new Batch());
      m_kept.push_back(std::move(made));
    }
    Batch &k = *m_kept[m_keptCount];
    k.setups = batch.setups;
    k.textureVersions = batch.textureVersions;
    k.commands = batch.commands;
    k.vertices = batch.vertices;
    m_keptCount++;
  } catch (const std::bad_alloc &) {
    m_qualifies = false;
  }
}

void FrameMemo::drawn(uint64_t targetVersion) {
  m_valid = m_qualifies && m_keptCount > 0;
  m_targetVersion = targetVersion;
  m_qualifies = m_holding = false;
}

size_t FrameMemo::heldCommands() const {
  size_t n = 0;
  for (const Batch *b : m_held) n += b->commands.size();
  return n;
}

}  // namespace kengine::softdevice
