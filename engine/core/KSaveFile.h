/// \file
/// KSaveFile: writes a file whole or not at all. What is written goes to a new
/// temporary file beside the target; only once every byte is written, flushed
/// to the disk and the file closed without an error does it take the target's
/// name. On any failure (a full disk, a write or close error) the temporary
/// file is removed and an old file of that name is left byte for byte as it
/// was. The engine's own writers (screenshots, binary meshes) use it. POSIX
/// files; no renderer needed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "KEngineExport.h"

/// A file written whole or not at all.
///
/// \code
/// KSaveFile file;
/// if (!file.open("scores.txt")) return false;
/// fprintf(file.getStream(), "best=%d\n", best);
/// return file.commit();  // false: scores.txt is as it was
/// \endcode
class KENGINE_API KSaveFile {
 public:
  /// Nothing open yet.
  KSaveFile();
  /// Abandons a file that was opened and not committed.
  ~KSaveFile();
  /// A save owns its temporary file: it is never copied.
  KSaveFile(const KSaveFile &) = delete;
  /// Not assignable, for the same reason.
  KSaveFile &operator=(const KSaveFile &) = delete;

  /// Starts a new content for `path` ('\\' is accepted as a separator): a
  /// temporary file in the same folder, written through getStream() or
  /// write(). A symbolic link stays a link (its target is replaced). False
  /// when the temporary file cannot be made (no such folder, no right to
  /// write there) or `path` names something other than a regular file (a
  /// folder, a FIFO, a device); nothing changes on the disk then. An earlier
  /// file still open is abandoned first.
  bool open(const char *path);
  /// The temporary file's stream, null when none is open. Leave closing it to
  /// commit() or cancel().
  FILE *getStream() const { return m_stream; }
  /// Appends bytes; false (and the commit fails) when they could not all be
  /// written.
  bool write(const void *data, size_t size);
  /// Marks the content as bad: the next commit() fails and keeps the old file.
  void fail() { m_failed = true; }
  /// Flushes and closes the temporary file, then renames it over the target.
  /// True when the target now holds exactly what was written; false when any
  /// write, the flush, the close or the rename failed, or fail() was called:
  /// then the temporary file is removed and the target is untouched.
  bool commit();
  /// Closes and removes the temporary file; the target is untouched.
  void cancel();

  /// Writes `size` bytes as the whole new content of `path`; false (old
  /// file untouched) on any failure.
  static bool save(const char *path, const void *data, size_t size);

 private:
  FILE *m_stream;
  bool m_failed;
  std::string m_target;
  std::string m_temporary;
};
