// The failure sweep: runs one engine call once without failures to learn how
// many allocations, reads and writes it makes and what its whole result is,
// then once for every one of them with that one failing. Each run must end
// in a failure the call reports (leaving what the call promises on failure:
// an empty object, the old file) or in a success whose result is exactly the
// whole result; the process must survive every run.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "FaultInjection.h"

namespace faults {

// One engine call under the sweep.
struct Call {
  std::string name;
  // Before each run, without failures: puts back what the call starts from
  // (an old file, a fresh object).
  std::function<void()> prepare = [] {};
  // The call itself, the only part that runs with a failure armed: true
  // when it reported success.
  std::function<bool()> run;
  // After each run, without failures: what the call left, as bytes to
  // compare (a file's content, the loaded object's data).
  std::function<std::string()> result;
  // What result() must give after a reported failure, asked right after
  // prepare() (a failure leaves what the call started from); empty: not
  // checked.
  std::function<std::string()> failedResult = [] { return std::string(); };
  // After each run, without failures: releases what the run made.
  std::function<void()> finish = [] {};
  // The call may run in a child process: it draws nothing and waits for no
  // thread of a renderer (a child has the caller's memory but none of its
  // threads).
  bool forkable = true;
};

// What the runs of one kind of failure came to.
struct Tally {
  long points = 0;       // events of this kind in a run without failures
  long failures = 0;     // reported failures, leaving what was promised
  long whole = 0;        // successes with the whole result
  long wrong = 0;        // successes with another result
  long badFailures = 0;  // reported failures that left something else
  long escaped = 0;      // an exception left the call (the program would end)
  long crashed = 0;      // the run ended the process (only counted in a child)
  long unreached = 0;    // the run made fewer events than the one armed
  bool clean() const { return wrong == 0 && badFailures == 0 && escaped == 0 && crashed == 0; }
};

// Sweeps each kind of failure over the call; prints one line per kind.
// With KENGINE_FAULTS_FORK=1 in the environment every run of a forkable call
// is made in a child process, so that runs that crash are counted instead of
// ending the sweep. With KENGINE_FAULTS_VERBOSE=1 every run that came to
// neither a failure nor the whole result is printed with its number.
void sweep(const Call &call, Tally tallies[KIND_COUNT]);

// Prints the heading of the lines sweep() prints.
void printHeading();

}  // namespace faults
