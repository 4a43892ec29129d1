/*
 * Finds how a call behaves when any single allocation, read or write in it fails. sweep() first
 * runs the call unharmed to get its event counts and reference results, then repeats it once per
 * event through runOnce(), directly or inside a forked child, and adds each outcome to the tally
 * of that kind. The armed state and the counters are shared by all runs, so what a run has to say
 * is read before the next arm().
 */
#include "Sweep.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace faults {
namespace {

// In forked runs the value travels to the parent as the child's exit status, so it must stay
// within 0 to 255.
enum Outcome { FAILED, WHOLE, WRONG, BAD_FAILURE, ESCAPED, UNREACHED, CRASHED };

// One run of the call with the failAt-th event of `kind` failing.
Outcome runOnce(const Call &call, Kind kind, long failAt, const std::string &reference,
                const std::string &failedReference) {
  call.prepare();
  bool ok = false, escaped = false;
  arm(kind, failAt);
  try {
    ok = call.run();
  } catch (...) {
    escaped = true;
  }
  // Disarmed before result() and finish(), whose own allocations and file reads must neither fail
  // nor be counted.
  disarm();
  bool reached = injected();
  Outcome outcome;
  if (escaped) {
    outcome = ESCAPED;
  } else {
    std::string result = call.result();
    // A success must match the reference byte for byte; a reported failure is compared only when
    // failedReference is not empty.
    if (ok)
      outcome = result == reference ? WHOLE : WRONG;
    else
      outcome = failedReference.empty() || result == failedReference ? FAILED : BAD_FAILURE;
  }
  call.finish();
  // If the armed event never came, the run tested nothing, so its result is set aside; an escaped
  // exception is still kept.
  if (!reached && outcome != ESCAPED) return UNREACHED;
  return outcome;
}

Outcome runInChild(const Call &call, Kind kind, long failAt, const std::string &reference,
                   const std::string &failedReference) {
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return CRASHED;
  // _exit skips the exit handlers and stream flushing that belong to the parent.
  if (child == 0) _exit(runOnce(call, kind, failAt, reference, failedReference));
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return CRASHED;
  return static_cast<Outcome>(WEXITSTATUS(status));
}

}  // namespace

void printHeading() {
  std::printf("%-38s %-10s %7s %9s %7s %7s %9s %8s %8s\n", "call", "failing", "points", "failures", "whole", "wrong",
              "bad fail", "escaped", "crashed");
}

void sweep(const Call &call, Tally tallies[KIND_COUNT]) {
  const char *forkSetting = std::getenv("KENGINE_FAULTS_FORK");
  bool inChild = call.forkable && forkSetting && forkSetting[0] == '1';
  // KENGINE_FAULTS_VERBOSE=1: every run that is neither a failure nor the whole result is named.
  const char *verboseSetting = std::getenv("KENGINE_FAULTS_VERBOSE");
  bool verbose = verboseSetting && verboseSetting[0] == '1';
  // Twice without failures: whatever is made once (a library's set-up, a
  // cache) is there before the counting starts.
  for (int i = 0; i < 2; i++) {
    call.prepare();
    call.run();
    call.finish();
  }
  call.prepare();
  // With 0 nothing fails, yet events of every kind are counted, so one run gives all the totals.
  arm(ALLOCATION, 0);
  bool ok = call.run();
  disarm();
  std::string reference = call.result();
  long points[KIND_COUNT];
  for (int k = 0; k < KIND_COUNT; k++) points[k] = seen(static_cast<Kind>(k));
  call.finish();
  if (!ok) std::printf("%-38s the call fails without any failure injected\n", call.name.c_str());
  // A failed call leaves what prepare() left.
  call.prepare();
  std::string failedReference = call.failedResult();
  call.finish();

  for (int k = 0; k < KIND_COUNT; k++) {
    Kind kind = static_cast<Kind>(k);
    Tally &t = tallies[k];
    t = Tally();
    t.points = points[k];
    if (!ok) continue;
    // With 3 reads counted, the call runs three times, failing read 1, then 2, then 3.
    for (long n = 1; n <= points[k]; n++) {
      Outcome o = inChild ? runInChild(call, kind, n, reference, failedReference)
                          : runOnce(call, kind, n, reference, failedReference);
      if (verbose && o != FAILED && o != WHOLE) {
        Dl_info where = {};
        const void *caller = injectedCaller();
        dladdr(caller, &where);
        std::printf(
            "  %s: failing %s %ld of %ld: outcome %d, called from %s+%#lx\n", call.name.c_str(), kindName(kind), n,
            points[k], static_cast<int>(o), where.dli_fname ? where.dli_fname : "?",
            static_cast<unsigned long>(static_cast<const char *>(caller) - static_cast<const char *>(where.dli_fbase)));
      }
      switch (o) {
        case FAILED:
          t.failures++;
          break;
        case WHOLE:
          t.whole++;
          break;
        case WRONG:
          t.wrong++;
          break;
        case BAD_FAILURE:
          t.badFailures++;
          break;
        case ESCAPED:
          t.escaped++;
          break;
        case UNREACHED:
          t.unreached++;
          break;
        case CRASHED:
          t.crashed++;
          break;
      }
    }
    if (kind == ALLOCATION && !countsMalloc() && t.points == 0) continue;
    std::printf("%-38s %-10s %7ld %9ld %7ld %7ld %9ld %8ld %8ld", call.name.c_str(), kindName(kind), t.points,
                t.failures, t.whole, t.wrong, t.badFailures, t.escaped, t.crashed);
    // Unreached runs have no column: 10 points with 8 failures and 1 whole leave 1 to be mentioned
    // here.
    if (t.unreached) std::printf("  (%ld runs made fewer events)", t.unreached);
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace faults
