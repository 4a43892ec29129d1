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

  int findEntry(const char *name, KDataFile *target) override;
};
