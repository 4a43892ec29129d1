/// \file
/// KTarArchive: an open TAR archive, as GNU tar and pax write it (gnu,
/// oldgnu, posix/pax, ustar and v7 layouts), whose files KDataFile::open
/// finds by name. Registered with KDataFile::registerArchive; programs
/// rarely make one themselves.
#pragma once

#include <string>

#include "KDataFile.h"
#include "KEngineExport.h"

/// A TAR archive searched by KDataFile::open.
///
/// Entries are found by their whole name (GNU long names, pax path records
/// and the ustar prefix included), ignoring case and a leading "./" ('\' in
/// a lookup name matches '/'). Regular files are found, and hard and
/// symbolic links to other members open their target; folders, devices and
/// sparse members are not. Pack the files with their paths relative to the
/// folder the program names them from:
/// \code
/// // tar -cf data.tar levels/map1.ini pictures/player.png
/// if (KDataFile::registerArchive("data.tar") != K_FILE_OK) reportMissing("data.tar");
/// KIniFile level;
/// level.load("levels/map1.ini");  // read from the archive
/// \endcode
class KENGINE_API KTarArchive : public KDataFile {
 public:
  /// A closed archive; open it with KDataFile::open.
  KTarArchive();
  /// Closes the archive and every entry still open on it.
  ~KTarArchive() override;

  /// Opens `target` onto the named regular file, or the file a link names.
  /// \return K_FILE_OK; K_FILE_NOTFOUND at the archive's end block, or for
  ///   a link that leaves the archive (an absolute target, ".." above the
  ///   top, a name no member has); K_FILE_READ when a header or entry would
  ///   run past the end of the archive (or of the entry that holds this
  ///   archive), an extended header is damaged, links loop, or a read fails;
  ///   K_FILE_PARAM for a null name or target; the code of target's
  ///   openEntry otherwise.
  int findEntry(const char *name, KDataFile *target) override;
  /// True when the open archive is at least one block long and begins with a
  /// TAR header whose checksum is right. Leaves the position at the start.
  bool startsWithHeader();

 private:
  struct Member;
  // The first file or link of that name, positioned nowhere in particular.
  int findMember(const std::string &name, Member *member);
  // Moves the handle to an offset from the archive's start.
  bool seekTo(unsigned long long offset);
  // The archive's length in bytes: its entry's length when it lies inside
  // another archive, else the file's size; -1 when unknown.
  long long archiveLength();
};
