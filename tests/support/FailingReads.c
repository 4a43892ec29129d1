/* A library for LD_PRELOAD that makes every read of one file fail with EIO,
 * as a failing disk would: fread on a stream open on the file named by
 * KENGINE_FAILING_READS (matched by device and inode) returns 0 with the
 * stream's error flag set. Every other read goes to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

typedef size_t (*FreadFunction)(void *, size_t, size_t, FILE *);

static int onFailingFile(FILE *stream) {
  const char *path = getenv("KENGINE_FAILING_READS");
  struct stat target, open;
  if (!path || !stream || stat(path, &target) != 0 || fstat(fileno(stream), &open) != 0) return 0;
  return target.st_dev == open.st_dev && target.st_ino == open.st_ino;
}

size_t fread(void *buffer, size_t size, size_t count, FILE *stream) {
  static FreadFunction real = NULL;
  if (!real) real = (FreadFunction)dlsym(RTLD_NEXT, "fread");
  if (onFailingFile(stream)) {
    stream->_flags |= 0x20; /* _IO_ERR_SEEN: ferror() is true, as after a real failed read */
    errno = EIO;
    return 0;
  }
  return real(buffer, size, count, stream);
}
