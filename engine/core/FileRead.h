// What every loader does first and last: read a whole file through the file
// layer (registered archives first, then the disk) telling apart why it
// could not be read, and write one line to the engine's log for a load it
// refuses, naming the file and the reason.
#pragma once

#include <cstddef>
#include <vector>

namespace kengine::core {

// Why a file could not be read whole.
enum class ReadFailure { None, NotFound, Empty, TooLarge, ReadError, NoMemory };

// "not found", "empty", "too large", "read error", "no memory" ("" for None).
const char *readFailureText(ReadFailure failure);

// Reads the whole file into *bytes (replacing what it held): at most
// maxBytes, larger files are refused before anything is read. *bytes is
// empty after a failure.
ReadFailure readWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> *bytes);

// Writes `could not load the <what> "<path>": <reason>` to the engine's log
// as information (KLogger: "infos.log" once turned on). Allocates nothing,
// so it can report a load that ran out of memory.
void logRefusedLoad(const char *what, const char *path, const char *reason);
// How many refusals were logged so far: a loader that fails compares it with
// the count before, so that every refused load gives exactly one line.
unsigned long refusedLoadCount();

}  // namespace kengine::core
