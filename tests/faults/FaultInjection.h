// Failure injection for the failure sweeps: this test program replaces the
// allocation functions (operator new in every build; malloc, calloc and
// realloc in builds without AddressSanitizer, whose allocator cannot be
// replaced) and the C library's stream reads and writes, and counts the
// calls the thread under test makes. Armed with a number n, the n-th event of
// one kind fails, as a full memory, a failing disk (EIO) or a full disk
// (ENOSPC) would make it fail; every other call works as usual.
//
// Allocations are counted where the engine can see them: operator new
// anywhere, and malloc family calls made from the program itself (the engine
// and game objects), the engine library, the C library (streams, strings) and
// the decoding libraries (libpng, zlib, libjpeg, giflib, FreeType, SDL2 and
// SDL2_mixer). Allocations inside the OpenGL driver and Xlib are never
// failed: they do not survive it, and nothing above them could report it.
// With KENGINE_FAULTS_BACKTRACE=1 in the environment the call stack of every
// failure injected goes to standard error.
#pragma once

namespace faults {

enum Kind {
  ALLOCATION,  // operator new, malloc, calloc, realloc: out of memory
  READ,        // fread: EIO, with the stream's error flag set
  WRITE,       // fwrite, fputc, fputs, fflush, fclose, fsync, rename: ENOSPC
  KIND_COUNT
};

const char *kindName(Kind kind);

// Starts counting the events of every kind made by the calling thread; when
// failAt > 0, the failAt-th event of `kind` fails. A stream whose write
// failed keeps failing (a full disk stays full) until it is closed.
void arm(Kind kind, long failAt);
// Stops counting and injecting.
void disarm();
// Events of a kind seen since the last arm.
long seen(Kind kind);
// Whether the armed failure happened, and the code that called the function
// made to fail.
bool injected();
const void *injectedCaller();
// Whether malloc, calloc and realloc are counted (not under AddressSanitizer).
bool countsMalloc();

}  // namespace faults
