/// \file
/// KDataFile: the engine's read-only file, the one way the engine reads its
/// data. An open request first asks every registered TAR archive for the
/// file, then opens it on disk; callers see the same open / seek / tell /
/// read / close either way. Results are codes, K_FILE_OK (0) for success.
/// C library files only; no renderer needed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "KEngineExport.h"
#include "KListNode.h"

/// Result codes of KDataFile's operations.
enum {
  K_FILE_OK = 0,          ///< Success.
  K_FILE_STATE = 100,     ///< Wrong state for the call: open twice, closed, no archive, or an archive removed.
  K_FILE_NOTOPEN = 101,   ///< Read in a state that is neither closed nor open.
  K_FILE_PARAM = 102,     ///< Bad mode, seek origin or argument (a null buffer or name).
  K_FILE_NOTFOUND = 104,  ///< No such regular file on disk, or not in the archive.
  K_FILE_READ = 106,      ///< Nothing or too little read, or a damaged or truncated archive.
  K_FILE_NOMEMORY = 107,  ///< Memory ran out (open: nothing was opened).
};

/// The one open mode of KDataFile::open: reading.
enum { K_FILE_READMODE = 1000 };

/// A file opened for reading, from a registered TAR archive or from disk.
///
/// Reading a whole file, the pattern every loader of the engine follows:
/// \code
/// KDataFile file;
/// int size = 0;
/// if (file.open("data/level1.ini", K_FILE_READMODE) == K_FILE_OK && file.seek(0, 2) == K_FILE_OK &&
///     file.tell(&size) == K_FILE_OK && size > 0) {
///   std::vector<char> bytes(size);
///   file.seek(0, 0);
///   if (file.read(bytes.data(), size) == K_FILE_OK) use(bytes);
/// }
/// file.close();  // also done by the destructor
/// \endcode
///
/// Files packed in an archive are found by the same names once the archive
/// is registered:
/// \code
/// KDataFile::registerArchive("data.tar");  // searched before the disk from now on
/// \endcode
///
/// Entries of one archive share the archive's file handle: read each file
/// whole (seek to its start first) before reading another entry of the same
/// archive. For one thread.
class KENGINE_API KDataFile : public KListNode {
 public:
  /// A closed file.
  KDataFile();
  /// Closes the file.
  virtual ~KDataFile();
  /// An open file owns its handle (or is linked to the archive it reads): it
  /// is never copied.
  KDataFile(const KDataFile &) = delete;
  /// Not assignable, for the same reason.
  KDataFile &operator=(const KDataFile &) = delete;

  /// Opens a file for reading, from the first registered archive that holds
  /// it, else from disk.
  ///
  /// A path that starts with the executable's folder (KSysTools::getAppFolder)
  /// is looked up in the archives by its part after that folder; '\' is
  /// accepted as a separator. Only regular files are opened from disk: FIFOs,
  /// devices and folders answer K_FILE_NOTFOUND, without blocking.
  /// \param path the file's name, absolute or relative to the working folder.
  /// \param mode must be K_FILE_READMODE.
  /// \return K_FILE_OK; K_FILE_STATE when this object is already open (it
  ///   stays open as it was); K_FILE_PARAM for another mode;
  ///   K_FILE_NOTFOUND when neither an archive nor the disk has the file;
  ///   K_FILE_NOMEMORY when memory ran out while an archive or the disk was
  ///   searched (nothing is opened).
  int open(const char *path, int mode);
  /// Opens this object onto the archive's current position, for `length`
  /// bytes: an archive's findEntry calls it. The entry reads through the
  /// archive's handle until either of them is closed: closing the archive
  /// closes this object too (it then answers K_FILE_STATE).
  /// \return K_FILE_OK; K_FILE_STATE when this object is open or the archive
  ///   is not; K_FILE_READ when the archive has no handle or its position
  ///   cannot be read; K_FILE_PARAM for a negative length.
  int openEntry(KDataFile *archive, int64_t length);
  /// Reads exactly `count` bytes at the current position into `buffer`.
  /// Reads of an archive entry are not limited to the entry's length.
  /// \return K_FILE_OK when all of them were read; K_FILE_READ when fewer
  ///   were (or `count` is 0 or less); K_FILE_STATE when closed;
  ///   K_FILE_PARAM for a null buffer.
  int read(void *buffer, int count);
  /// Moves the read position.
  /// \param offset bytes; for origin 2, bytes back from the end.
  /// \param origin 0 from the start, 1 from the current position, 2 from the
  ///   end (of the entry, for an archive entry).
  /// \return K_FILE_OK whatever the C library's seek made of it; K_FILE_STATE
  ///   when closed; K_FILE_PARAM for another origin.
  int seek(int offset, int origin);
  /// The read position in bytes from the file's (or entry's) start: after
  /// seek(0, 2), the size.
  /// \return K_FILE_OK; K_FILE_STATE when closed; K_FILE_PARAM for a null
  ///   pointer; K_FILE_READ (and -1) when the position cannot be told or
  ///   does not fit an int.
  int tell(int *position);
  /// Closes the file; also closes every entry (and archive) reading through
  /// this one's handle. Closing a closed file does nothing.
  void close();
  /// Opens `target` onto the named entry of this archive. A plain file is no
  /// archive: it answers K_FILE_STATE. KTarArchive implements the search.
  virtual int findEntry(const char *name, KDataFile *target);

  /// Opens a TAR archive and adds it to the end of the archives that open
  /// searches, before the disk. The archive may itself lie in an archive
  /// registered earlier. Archives stay open until unregisterArchives or the
  /// program's end.
  /// \return K_FILE_OK; the code of the failed open (K_FILE_NOTFOUND, ...);
  ///   K_FILE_READ when the file does not start with a TAR header;
  ///   K_FILE_NOMEMORY when memory runs out. A refusal also goes to the
  ///   engine's log (see KLogger).
  static int registerArchive(const char *path);
  /// Closes and forgets every registered archive (also done at the program's
  /// end). Files still open on their entries are closed with them.
  static void unregisterArchives();
  /// The number of registered archives.
  static int getArchiveCount();

 protected:
  FILE *m_handle;      ///< The C library stream; null when closed.
  uint8_t m_borrowed;  ///< 1 when the handle belongs to an archive and is not closed by this object.
  int32_t m_state;     ///< 0 closed, K_FILE_READMODE open.
  int64_t m_base;      ///< Offset of this file's first byte in the handle (0 for a plain file).
  int64_t m_length;    ///< Length of an archive entry in bytes; 0 for a plain file.

 private:
  // The files reading through this one's handle, so that closing it can
  // close them before the handle goes away; and the file this one borrows from.
  KDataFile *m_lender;
  KDataFile *m_firstBorrower;
  KDataFile *m_nextBorrower;
  KDataFile *m_previousBorrower;
  void leaveLender();
};
