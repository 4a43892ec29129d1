// Test helpers for a real game window: collects the events the callback
// receives (without the repeated paint requests) and pumps messages until a
// condition holds or a time limit passes.
#pragma once

#include <functional>
#include <vector>

#include "KGameWindow.h"
#include "KSysTools.h"
#include "KWindowEvent.h"
#include "platform/Platform.h"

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

// Dispatches until every message that has arrived has been handled.
inline void drain(KGameWindow *window) {
  for (int guard = 0; guard < 100000 && kengine::platform::queuedMessageCount() > 0; guard++)
    window->dispatchOneMessage();
}

}  // namespace testx
