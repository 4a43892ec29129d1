/*
 * Makes one chosen allocation, read or write fail, so that error paths can be run on purpose. The
 * allocation and stream functions are defined here in place of the usual ones; each hands its
 * return address to a check, then either reports a failure or passes the call on to the C library.
 * arm picks the kind and the number of the event to fail and starts counting on the calling
 * thread; disarm stops it, and the counts stay readable until the next arm. Calls count only if
 * they come from the modules listed below. The counting flag is per thread, while the counters and
 * tables are shared.
 */
#include "FaultInjection.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace faults {
namespace {

// The state of the armed thread. Nothing here allocates: it is read inside
// the allocation functions.
thread_local bool t_counting = false;
Kind s_failKind = ALLOCATION;
// Events are numbered from 1, so 0 matches none: arming with 0 just counts.
long s_failAt = 0;
long s_seen[KIND_COUNT] = {};
bool s_injected = false;
const void *s_injectedCaller = nullptr;

// The executable code of the modules whose calls are counted.
struct Range {
  // end is one past the last byte, so an address equal to it lies outside.
  uintptr_t begin, end;
};
Range s_allocationCallers[64];
int s_allocationCallerCount = 0;
Range s_newCallers[64];
int s_newCallerCount = 0;
// The tables are filled once, at the first arm, so a library whose calls should count must be
// loaded by then.
bool s_rangesKnown = false;

// Compares the start of the file name without its folder: "/usr/lib/libpng16.so.16" matches
// "libpng". The list ends at a null pointer.
bool nameStartsWithAny(const char *path, const char *const *prefixes) {
  const char *base = strrchr(path, '/');
  base = base ? base + 1 : path;
  for (const char *const *p = prefixes; *p; p++)
    if (strncmp(base, *p, strlen(*p)) == 0) return true;
  return false;
}

// Callers of malloc whose failures are counted, by library name; the
// program itself is always counted.
const char *const kMallocCallers[] = {
    "libkengine.so", "libc.so",   "libpng",  "libz.so",   "libjpeg.so", "libturbojpeg", "libgif.so", "libfreetype.so",
    "libbrotli",     "libbz2.so", "libSDL2", "libogg.so", "libvorbis",  "libFLAC.so",   "libopus",   nullptr};
// operator new is also counted from the C++ library (std::string and other
// containers allocate from inside it).
const char *const kNewCallers[] = {"libkengine.so", "libstdc++.so", "libfreetype.so", "libSDL2", nullptr};

// Called by dl_iterate_phdr for each loaded module. The main program is reported with an empty
// name, and a module may go into both tables.
int collectRanges(dl_phdr_info *info, size_t, void *) {
  const char *name = info->dlpi_name ? info->dlpi_name : "";
  bool program = name[0] == 0;
  bool forMalloc = program || nameStartsWithAny(name, kMallocCallers);
  bool forNew = program || nameStartsWithAny(name, kNewCallers);
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr) &h = info->dlpi_phdr[i];
    // Return addresses lie in code, so data segments are of no use here.
    if (h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
    // Segment addresses are relative to where the module was loaded: base 0x70000000, p_vaddr
    // 0x1000 and p_memsz 0x500 give 0x70001000 up to 0x70001500.
    Range r{info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz};
    if (forMalloc && s_allocationCallerCount < 64) s_allocationCallers[s_allocationCallerCount++] = r;
    if (forNew && s_newCallerCount < 64) s_newCallers[s_newCallerCount++] = r;
  }
  // Any other value would end the walk before the remaining modules.
  return 0;
}

bool inRanges(const Range *ranges, int count, const void *address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  for (int i = 0; i < count; i++)
    if (a >= ranges[i].begin && a < ranges[i].end) return true;
  return false;
}

bool s_printStack = false;  // KENGINE_FAULTS_BACKTRACE=1

// Counts one event of the armed thread; true when it is the one to fail.
bool takeEvent(Kind kind, const void *caller) {
  // Counts before comparing: with s_failAt 3, events 1 and 2 pass, 3 fails, and 4 passes again.
  // Events of the other kinds have their own counters and do not shift the number.
  long n = ++s_seen[kind];
  if (kind != s_failKind || n != s_failAt) return false;
  s_injected = true;
  s_injectedCaller = caller;
  if (s_printStack) {
    // Where the failure is injected, for finding a run the sweep names.
    t_counting = false;
    // A fixed array and backtrace_symbols_fd avoid the allocation that backtrace_symbols would
    // make. Counting is off meanwhile, so printing adds no events.
    void *frames[32];
    int count = backtrace(frames, 32);
    backtrace_symbols_fd(frames, count, 2);
    t_counting = true;
  }
  return true;
}

// The order matters: takeEvent changes the counter, so it must come last, after the thread and the
// caller have been accepted.
bool failAllocation(const Range *ranges, int count, const void *caller) {
  return t_counting && inRanges(ranges, count, caller) && takeEvent(ALLOCATION, caller);
}

// Stream calls are judged by the malloc table, not by the one for operator new.
bool failStreamCall(Kind kind, const void *caller) {
  return t_counting && inRanges(s_allocationCallers, s_allocationCallerCount, caller) && takeEvent(kind, caller);
}

// Streams whose write failed: they stay failed (a full disk stays full)
// until closed.
FILE *s_failedStreams[16];

// Free slots are null and skipped, so a null stream does not match one.
bool streamFailed(FILE *stream) {
  for (FILE *f : s_failedStreams)
    if (f && f == stream) return true;
  return false;
}

void markFailed(FILE *stream) {
  // The C library's own error flag, as a failed write sets it.
  stream->_flags |= 0x20;  // _IO_ERR_SEEN
  for (FILE *&f : s_failedStreams)
    if (!f) {
      f = stream;
      return;
    }
}

// A later fopen may get the same FILE address, and would start out failed if the old entry stayed.
void forgetStream(FILE *stream) {
  for (FILE *&f : s_failedStreams)
    if (f == stream) f = nullptr;
}

template <class F>
F next(const char *name) {
  // RTLD_NEXT searches the modules after this one; an ordinary lookup could find the replacement
  // defined here, which would then call itself.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

const char *kindName(Kind kind) {
  switch (kind) {
    case ALLOCATION:
      return "allocation";
    case READ:
      return "read";
    case WRITE:
      return "write";
    default:
      return "?";
  }
}

// Clears the counts and the result of the previous run, but not the list of failed streams, whose
// entries last until each is closed.
void arm(Kind kind, long failAt) {
  if (!s_rangesKnown) {
    dl_iterate_phdr(collectRanges, nullptr);
    const char *setting = std::getenv("KENGINE_FAULTS_BACKTRACE");
    s_printStack = setting && setting[0] == '1';
    if (s_printStack) {
      void *frame;
      backtrace(&frame, 1);  // loads what backtrace needs, before any failure
    }
    s_rangesKnown = true;
  }
  for (long &n : s_seen) n = 0;
  s_failKind = kind;
  s_failAt = failAt;
  s_injected = false;
  s_injectedCaller = nullptr;
  // Set last, so that nothing arm itself calls is counted.
  t_counting = true;
}

// Must run on the thread that called arm, as the flag belongs to the thread.
void disarm() {
  t_counting = false;
  s_failAt = 0;
}

// After a run armed with 0, this is the highest event number worth failing in a repeat of that
// run.
long seen(Kind kind) { return s_seen[kind]; }
bool injected() { return s_injected; }
const void *injectedCaller() { return s_injectedCaller; }

bool countsMalloc() {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer brings its own malloc, so the replacements below are left out; operator new
  // is still replaced and counted.
  return false;
#else
  return true;
#endif
}

}  // namespace faults

using faults::failAllocation;
using faults::failStreamCall;

// ---- allocation ----

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// glibc's own entry points. Calling malloc from its replacement would recurse, and dlsym may
// itself allocate.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);

void *malloc(size_t size) {
  // The return address has to be taken in the replacement itself; inside a helper it would point
  // into this file instead of at the caller.
  if (failAllocation(faults::s_allocationCallers, faults::s_allocationCallerCount, __builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
  if (failAllocation(faults::s_allocationCallers, faults::s_allocationCallerCount, __builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size) {
  if (failAllocation(faults::s_allocationCallers, faults::s_allocationCallerCount, __builtin_return_address(0))) {
    errno = ENOMEM;
    // As in standard C, the old block is untouched and still belongs to the caller.
    return nullptr;
  }
  return __libc_realloc(pointer, size);
}
}

// operator new must give a non-null pointer even for 0 bytes, while a null here is taken as
// failure, so 0 becomes 1.
static void *rawAllocate(size_t size) { return __libc_malloc(size ? size : 1); }
static void *rawAllocateAligned(size_t size, size_t alignment) { return __libc_memalign(alignment, size ? size : 1); }
static void rawFree(void *pointer) { __libc_free(pointer); }
#else
// Goes through the sanitizer's malloc, so that it keeps track of these blocks too.
static void *rawAllocate(size_t size) { return std::malloc(size ? size : 1); }
static void *rawAllocateAligned(size_t size, size_t alignment) {
  void *p = nullptr;
  return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}
static void rawFree(void *pointer) { std::free(pointer); }
#endif

// Allocates through rawAllocate and not the counted malloc, so one new is one event. The caller's
// address is handed down from the operator.
static void *newOrNull(size_t size, const void *caller) {
  if (failAllocation(faults::s_newCallers, faults::s_newCallerCount, caller)) return nullptr;
  return rawAllocate(size);
}

static void *newAlignedOrNull(size_t size, std::align_val_t alignment, const void *caller) {
  if (failAllocation(faults::s_newCallers, faults::s_newCallerCount, caller)) return nullptr;
  return rawAllocateAligned(size, static_cast<size_t>(alignment));
}

void *operator new(size_t size) {
  void *p = newOrNull(size, __builtin_return_address(0));
  // An injected failure and a real one look the same to the caller. The nothrow forms return the
  // null instead.
  if (!p) throw std::bad_alloc();
  return p;
}
void *operator new[](size_t size) {
  void *p = newOrNull(size, __builtin_return_address(0));
  if (!p) throw std::bad_alloc();
  return p;
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return newOrNull(size, __builtin_return_address(0));
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return newOrNull(size, __builtin_return_address(0));
}
void *operator new(size_t size, std::align_val_t alignment) {
  void *p = newAlignedOrNull(size, alignment, __builtin_return_address(0));
  if (!p) throw std::bad_alloc();
  return p;
}
void *operator new[](size_t size, std::align_val_t alignment) {
  void *p = newAlignedOrNull(size, alignment, __builtin_return_address(0));
  if (!p) throw std::bad_alloc();
  return p;
}
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return newAlignedOrNull(size, alignment, __builtin_return_address(0));
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return newAlignedOrNull(size, alignment, __builtin_return_address(0));
}
// Every form of delete ends in rawFree, which takes plain and aligned blocks alike. It must stay
// paired with the raw allocators used by new above.
void operator delete(void *p) noexcept { rawFree(p); }
void operator delete[](void *p) noexcept { rawFree(p); }
void operator delete(void *p, size_t) noexcept { rawFree(p); }
void operator delete[](void *p, size_t) noexcept { rawFree(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { rawFree(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { rawFree(p); }
void operator delete(void *p, std::align_val_t) noexcept { rawFree(p); }
void operator delete[](void *p, std::align_val_t) noexcept { rawFree(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { rawFree(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { rawFree(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { rawFree(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { rawFree(p); }

// ---- streams ----

namespace {
using FreadFn = size_t (*)(void *, size_t, size_t, FILE *);
using FwriteFn = size_t (*)(const void *, size_t, size_t, FILE *);
using FputcFn = int (*)(int, FILE *);
using FputsFn = int (*)(const char *, FILE *);
using FileFn = int (*)(FILE *);
using FsyncFn = int (*)(int);
using RenameFn = int (*)(const char *, const char *);

// The C library's versions, all looked up together when the object is built.
struct RealCalls {
  FreadFn fread = faults::next<FreadFn>("fread");
  FwriteFn fwrite = faults::next<FwriteFn>("fwrite");
  FputcFn fputc = faults::next<FputcFn>("fputc");
  FputsFn fputs = faults::next<FputsFn>("fputs");
  FileFn fflush = faults::next<FileFn>("fflush");
  FileFn fclose = faults::next<FileFn>("fclose");
  FsyncFn fsync = faults::next<FsyncFn>("fsync");
  RenameFn rename = faults::next<RenameFn>("rename");
};

// Looked up on first use: streams are used before main.
RealCalls &real() {
  static RealCalls calls;
  return calls;
}

// A stream that has failed is tested first: it goes on failing even after disarm, and its further
// failures add no events.
bool writeFails(FILE *stream, const void *caller) {
  if (faults::streamFailed(stream)) return true;
  if (!failStreamCall(faults::WRITE, caller)) return false;
  faults::markFailed(stream);
  return true;
}
}  // namespace

extern "C" {

size_t fread(void *buffer, size_t size, size_t count, FILE *stream) {
  // A read fails once and is not remembered: the next fread reaches the file again. The error flag
  // lets the caller tell this 0 from the end of the file.
  if (failStreamCall(faults::READ, __builtin_return_address(0))) {
    stream->_flags |= 0x20;  // _IO_ERR_SEEN, as a failed read sets it
    errno = EIO;
    return 0;
  }
  return real().fread(buffer, size, count, stream);
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *stream) {
  // Writing nothing rightly returns 0, so it is neither counted nor failed.
  if (size && count && writeFails(stream, __builtin_return_address(0))) {
    errno = ENOSPC;
    return 0;
  }
  return real().fwrite(data, size, count, stream);
}

int fputc(int c, FILE *stream) {
  if (writeFails(stream, __builtin_return_address(0))) {
    errno = ENOSPC;
    return EOF;
  }
  return real().fputc(c, stream);
}

int fputs(const char *text, FILE *stream) {
  if (writeFails(stream, __builtin_return_address(0))) {
    errno = ENOSPC;
    return EOF;
  }
  return real().fputs(text, stream);
}

int fflush(FILE *stream) {
  // A null stream means flushing all streams and is passed on. A stream open just for reading has
  // nothing to write, so it is no write event.
  if (stream && __fwritable(stream) && writeFails(stream, __builtin_return_address(0))) {
    errno = ENOSPC;
    return EOF;
  }
  return real().fflush(stream);
}

int fclose(FILE *stream) {
  if (stream && __fwritable(stream) && writeFails(stream, __builtin_return_address(0))) {
    // What was still buffered never reaches the disk.
    __fpurge(stream);
    // Forgotten before the close, which releases the FILE and lets its address be used again.
    faults::forgetStream(stream);
    // The real close still has to run: a caller may not touch the stream after fclose, even a
    // failed one, so its memory and descriptor would leak.
    real().fclose(stream);
    // Set after the real close, which may change errno itself.
    errno = ENOSPC;
    return EOF;
  }
  return real().fclose(stream);
}

int fsync(int fd) {
  // There is only a descriptor here, so the failure marks no stream and the next fsync can
  // succeed.
  if (failStreamCall(faults::WRITE, __builtin_return_address(0))) {
    errno = EIO;
    return -1;
  }
  return real().fsync(fd);
}

int rename(const char *from, const char *to) {
  // Counts with the writes, so a save made of fwrite, fclose and rename has its steps numbered in
  // one row. On failure the rename is not carried out and both names stay as they were.
  if (failStreamCall(faults::WRITE, __builtin_return_address(0))) {
    errno = EIO;
    return -1;
  }
  return real().rename(from, to);
}
}
