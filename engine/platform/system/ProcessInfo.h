// ProcessInfo: what the engine asks of the running process: the path of its
// executable (the link /proc/self/exe) and a monotonic millisecond clock
// (clock_gettime). POSIX only.
#pragma once

#include <cstdint>
#include <string>

namespace kengine::platform {

// Full path of the running executable; empty when the system cannot tell.
std::string executablePath();

// Milliseconds of the monotonic clock (origin about the system's start).
uint64_t monotonicMilliseconds();

}  // namespace kengine::platform
