// KDataFile: the engine's read-only file. An open request first asks every
// registered TAR archive for the file, then opens it on disk; callers see the
// same open / seek / tell / read / close either way. Results are codes,
// K_FILE_OK (0) for success. C library files only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "KEngineExport.h"
#include "KListNode.h"

enum {
  K_FILE_OK = 0,
  K_FILE_STATE = 100,     // wrong state for the call (open twice, closed, no archive)
  K_FILE_NOTOPEN = 101,   // read in a state that is neither closed nor open
  K_FILE_PARAM = 102,     // bad mode, seek origin or argument
  K_FILE_NOTFOUND = 104,  // no such file, or not in the archive
  K_FILE_READ = 106,      // nothing or too little read
};

// The one open mode: reading.
enum { K_FILE_READMODE = 1000 };

class KENGINE_API KDataFile : public KListNode {
 public:
  KDataFile();
  // Closes the file.
  virtual ~KDataFile();
  // An open file owns its handle (or is linked to the archive it reads): it
  // is never copied.
  KDataFile(const KDataFile &) = delete;
  KDataFile &operator=(const KDataFile &) = delete;

  // Opens a file for reading (mode K_FILE_READMODE), from a registered
  // archive when one holds it, else from disk. '\' is accepted as a separator.
  // Only regular files are opened from disk: FIFOs, devices and folders
  // answer K_FILE_NOTFOUND (without blocking).
  int open(const char *path, int mode);
  // Opens this object onto the archive's current position, for length bytes.
  // It reads through the archive's handle until either of them is closed:
  // closing the archive closes this object too (then K_FILE_STATE).
  int openEntry(KDataFile *archive, int length);
  // Reads exactly count bytes.
  int read(void *buffer, int count);
  // origin 0: from the start, 1: from the current position, 2: from the end.
  int seek(int offset, int origin);
  int tell(int *position);
  void close();
  // Opens target onto the named entry; a plain file is no archive (K_FILE_STATE).
  virtual int findEntry(const char *name, KDataFile *target);

  // Opens a TAR archive and adds it to the end of the archives searched by
  // open. A file that does not start with a TAR header is refused (K_FILE_READ).
  static int registerArchive(const char *path);
  // Closes and forgets every registered archive (also done at program end).
  // Files still open on their entries are closed with them.
  static void unregisterArchives();
  static int getArchiveCount();

 protected:
  FILE *m_handle;      // null when closed
  uint8_t m_borrowed;  // 1: the handle belongs to an archive
  int32_t m_state;     // 0 closed, K_FILE_READMODE open
  int32_t m_base;      // offset of this file's first byte in the handle
  int32_t m_length;    // length of an archive entry, 0 for a plain file

 private:
  // The files reading through this one's handle, so that closing it can
  // close them before the handle goes away; and the file this one borrows from.
  KDataFile *m_lender;
  KDataFile *m_firstBorrower;
  KDataFile *m_nextBorrower;
  KDataFile *m_previousBorrower;
  void leaveLender();
};
