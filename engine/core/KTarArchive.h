// KTarArchive: an open TAR archive (ustar or GNU) whose regular files
// KDataFile::open finds by name, ignoring case, through the 100-character
// name field of each header. Registered with KDataFile::registerArchive.
#pragma once

#include "KDataFile.h"
#include "KEngineExport.h"

class KENGINE_API KTarArchive : public KDataFile {
 public:
  KTarArchive();
  ~KTarArchive() override;

  // Opens target onto the named regular file. An entry whose data would run
  // past the end of the archive (or of the entry that holds this archive)
  // ends the search with K_FILE_READ.
  int findEntry(const char *name, KDataFile *target) override;
  // True when the open archive begins with a TAR header (its checksum right).
  bool startsWithHeader();

 private:
  // The archive's length in bytes: its entry's length when it lies inside
  // another archive, else the file's size; -1 when unknown.
  long long archiveLength();
};
