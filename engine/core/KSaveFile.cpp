#include "KSaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

// The file a path names: a symbolic link's target, so that a link stays a
// link; the path itself when nothing is there yet. Empty when the path names
// something other than a regular file.
std::string writeTarget(const std::string &path, mode_t *mode, bool *exists) {
  std::string target = path;
  if (char *real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat info;
  *exists = stat(target.c_str(), &info) == 0;
  if (*exists && !S_ISREG(info.st_mode)) return std::string();
  *mode = *exists ? (info.st_mode & 07777) : 0;
  return target;
}

}  // namespace

KSaveFile::KSaveFile() : m_stream(nullptr), m_failed(false) {}

KSaveFile::~KSaveFile() { cancel(); }

bool KSaveFile::open(const char *path) {
  cancel();
  if (!path || !path[0]) return false;
  try {
    std::string name = path;
    for (char &c : name)
      if (c == '\\') c = '/';
    mode_t mode = 0;
    bool exists = false;
    std::string target = writeTarget(name, &mode, &exists);
    if (target.empty()) return false;
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A name of its own, beside the target (the rename then never crosses
    // file systems), hidden from folder listings.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
      std::string temporary =
          folder + "." + base + ".tmp" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++counter);
      int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      // A file written over keeps who may read it.
      if (exists) (void)fchmod(fd, mode);
      FILE *stream = fdopen(fd, "wb");
      if (!stream) {
        ::close(fd);
        unlink(temporary.c_str());
        return false;
      }
      m_target = std::move(target);
      m_temporary = std::move(temporary);
      m_stream = stream;
      m_failed = false;
      return true;
    }
  } catch (const std::bad_alloc &) {
  }
  return false;
}

bool KSaveFile::write(const void *data, size_t size) {
  if (!m_stream) return false;
  if (size == 0) return true;
  if (!data || std::fwrite(data, 1, size, m_stream) != size) m_failed = true;
  return !m_failed;
}

bool KSaveFile::commit() {
  if (!m_stream) return false;
  bool ok = !m_failed;
  // Everything on the disk before the name is taken over: a full disk shows
  // here at the latest.
  if (std::fflush(m_stream) != 0 || std::ferror(m_stream)) ok = false;
  if (ok && fsync(fileno(m_stream)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (std::fclose(m_stream) != 0) ok = false;
  m_stream = nullptr;
  if (ok && rename(m_temporary.c_str(), m_target.c_str()) != 0) ok = false;
  if (!ok) unlink(m_temporary.c_str());
  m_temporary.clear();
  m_target.clear();
  m_failed = false;
  return ok;
}

void KSaveFile::cancel() {
  if (!m_stream) return;
  std::fclose(m_stream);
  m_stream = nullptr;
  unlink(m_temporary.c_str());
  m_temporary.clear();
  m_target.clear();
  m_failed = false;
}

bool KSaveFile::save(const char *path, const void *data, size_t size) {
  KSaveFile file;
  if (!file.open(path)) return false;
  file.write(data, size);
  return file.commit();
}
