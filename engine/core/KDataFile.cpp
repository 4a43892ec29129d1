#include "KDataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "ArchiveRegistry.h"
#include "KSysTools.h"

// Opens a regular file for reading; null for anything else. The path is
// looked at before it is opened, so that a device is never opened at all, and
// opened without blocking, so that a FIFO put there in the meantime cannot
// hold the program up waiting for a writer; the open file is checked again.
static FILE *openRegularFile(const char *path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  // O_CLOEXEC: the file is not inherited by programs the engine starts.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE *handle = fdopen(fd, "rb");
  if (!handle) ::close(fd);
  return handle;
}

KDataFile::KDataFile()
    : m_handle(nullptr),
      m_borrowed(0),
      m_state(0),
      m_base(0),
      m_length(0),
      m_lender(nullptr),
      m_firstBorrower(nullptr),
      m_nextBorrower(nullptr),
      m_previousBorrower(nullptr) {}

KDataFile::~KDataFile() { close(); }

int KDataFile::open(const char *path, int mode) {
  if (m_state != 0) return K_FILE_STATE;
  if (mode != K_FILE_READMODE) return K_FILE_PARAM;
  if (!path) return K_FILE_NOTFOUND;

  FILE *handle = nullptr;
  try {
    // Files written on Windows name their folders with '\\'.
    std::string fullPath = path;
    for (char &c : fullPath)
      if (c == '\\') c = '/';

    // A path inside the executable's folder is looked up in the archives by
    // its part after the folder and the separator that follows it.
    std::string lookupName = fullPath;
    const char *folder = KSysTools::getAppFolder();
    size_t folderLength = strlen(folder);
    if (folderLength > 0 && fullPath.compare(0, folderLength, folder) == 0 && fullPath.size() > folderLength &&
        fullPath[folderLength] == '/')
      lookupName = fullPath.substr(folderLength + 1);

    for (KListNode *node = kengine::archives::first(); node; node = kengine::archives::next(node)) {
      int found = static_cast<KDataFile *>(node)->findEntry(lookupName.c_str(), this);
      if (found == K_FILE_OK) return K_FILE_OK;
      // Whether this archive holds the file is not known: neither is which
      // file the name means.
      if (found == K_FILE_NOMEMORY) return K_FILE_NOMEMORY;
    }

    errno = 0;
    handle = openRegularFile(fullPath.c_str());
  } catch (const std::bad_alloc &) {
    return K_FILE_NOMEMORY;
  }
  if (!handle) return errno == ENOMEM ? K_FILE_NOMEMORY : K_FILE_NOTFOUND;
  m_handle = handle;
  m_state = K_FILE_READMODE;
  m_base = 0;
  m_length = 0;
  m_borrowed = 0;
  return K_FILE_OK;
}

int KDataFile::openEntry(KDataFile *archive, int64_t length) {
  if (m_state != 0 || !archive || archive->m_state != K_FILE_READMODE) return K_FILE_STATE;
  if (!archive->m_handle) return K_FILE_READ;
  if (length < 0) return K_FILE_PARAM;
  off_t position = ftello(archive->m_handle);
  if (position < 0) return K_FILE_READ;
  m_handle = archive->m_handle;
  m_borrowed = 1;
  m_state = K_FILE_READMODE;
  m_base = static_cast<int64_t>(position);
  m_length = length;
  // Join the archive's borrowers, at the front.
  m_lender = archive;
  m_previousBorrower = nullptr;
  m_nextBorrower = archive->m_firstBorrower;
  if (m_nextBorrower) m_nextBorrower->m_previousBorrower = this;
  archive->m_firstBorrower = this;
  return K_FILE_OK;
}

void KDataFile::leaveLender() {
  if (!m_lender) return;
  if (m_previousBorrower)
    m_previousBorrower->m_nextBorrower = m_nextBorrower;
  else
    m_lender->m_firstBorrower = m_nextBorrower;
  if (m_nextBorrower) m_nextBorrower->m_previousBorrower = m_previousBorrower;
  m_lender = nullptr;
  m_nextBorrower = nullptr;
  m_previousBorrower = nullptr;
}

int KDataFile::read(void *buffer, int count) {
  if (m_state == 0) return K_FILE_STATE;
  if (m_state != K_FILE_READMODE) return K_FILE_NOTOPEN;
  if (count <= 0) return K_FILE_READ;
  if (!buffer) return K_FILE_PARAM;
  return fread(buffer, 1, static_cast<size_t>(count), m_handle) == static_cast<size_t>(count) ? K_FILE_OK : K_FILE_READ;
}

int KDataFile::seek(int offset, int origin) {
  if (m_state != K_FILE_READMODE) return K_FILE_STATE;
  switch (origin) {
    case 0:
      fseeko(m_handle, static_cast<off_t>(m_base) + offset, SEEK_SET);
      break;
    case 1:
      fseeko(m_handle, offset, SEEK_CUR);
      break;
    case 2:
      // An archive entry ends at base + length, even an empty entry.
      if (m_borrowed)
        fseeko(m_handle, static_cast<off_t>(m_base) + m_length - offset, SEEK_SET);
      else
        fseeko(m_handle, offset, SEEK_END);
      break;
    default:
      return K_FILE_PARAM;
  }
  // As documented, the seek's own outcome is not reported.
  return K_FILE_OK;
}

int KDataFile::tell(int *position) {
  if (m_state != K_FILE_READMODE) return K_FILE_STATE;
  if (!position) return K_FILE_PARAM;
  off_t where = ftello(m_handle);
  off_t relative = where - m_base;
  if (where < 0 || relative > INT_MAX || relative < INT_MIN) {
    *position = -1;
    return K_FILE_READ;
  }
  *position = static_cast<int>(relative);
  return K_FILE_OK;
}

void KDataFile::close() {
  if (m_state == 0) return;
  // Whatever reads through this handle is closed first (an entry, or an
  // archive inside this archive with entries of its own); each one leaves
  // the list as it closes.
  while (m_firstBorrower) m_firstBorrower->close();
  leaveLender();
  if (m_handle && !m_borrowed) fclose(m_handle);
  m_handle = nullptr;
  m_borrowed = 0;
  m_state = 0;
  m_base = 0;
  m_length = 0;
}

int KDataFile::findEntry(const char *, KDataFile *) { return K_FILE_STATE; }

// registerArchive is defined with the archive kind it makes (KTarArchive.cpp),
// so that the data file knows archives only as files that answer findEntry.

void KDataFile::unregisterArchives() { kengine::archives::clear(); }

int KDataFile::getArchiveCount() { return kengine::archives::count(); }
