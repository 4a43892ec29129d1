// Runs part of a test in a child process with a deadline, so that a call
// which blocks (opening a FIFO that has no writer, say) fails the test at
// once instead of hanging the whole suite.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace testsupport {

// The body's result (0 to 255) as the child's exit status; kTimedOut when it
// had not ended by the deadline (it is killed then), kDied when it ended
// otherwise (a crash).
enum { kTimedOut = -1, kDied = -2 };

inline int runWithDeadline(const std::function<int()> &body, int seconds) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return kDied;
  if (child == 0) _exit(body() & 0xFF);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : kDied;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace testsupport
