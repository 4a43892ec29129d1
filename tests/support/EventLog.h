// Test helpers for a real game window: collects the events the callback
// receives (without the repeated paint requests) and pumps messages until a
// condition holds or a time limit passes.
#pragma once

#include <functional>
#include <vector>

#include "KGameWindow.h"
#include "KSysTools.h"
#include "KWindowEvent.h"

namespace testx {

inline std::vector<KWindowEvent> &events() {
  static std::vector<KWindowEvent> s_events;
  return s_events;
}

// An event callback that records every event but WM_PAINT (0x000F).
inline bool recordEvent(KWindowEvent *event) {
  if (event->message != 0x000F) events().push_back(*event);
  return true;
}

// Events of the kinds given, in order.
inline std::vector<KWindowEvent> eventsOfType(std::initializer_list<int> types) {
  std::vector<KWindowEvent> out;
  for (const KWindowEvent &e : events())
    for (int t : types)
      if (e.type == t) out.push_back(e);
  return out;
}

// Calls dispatchOneMessage until `done` holds or `limitMs` passed.
inline bool pumpUntil(KGameWindow *window, const std::function<bool()> &done, uint32_t limitMs = 3000) {
  uint32_t start = KSysTools::getTimeMs();
  while (!done()) {
    if (KSysTools::getTimeMs() - start > limitMs) return false;
    window->dispatchOneMessage();
  }
  return true;
}

// Pumps for a while, whatever arrives.
inline void pumpFor(KGameWindow *window, uint32_t ms) {
  uint32_t start = KSysTools::getTimeMs();
  while (KSysTools::getTimeMs() - start < ms) window->dispatchOneMessage();
}

}  // namespace testx
