// A real full disk for the writers' tests: a 64 KiB file system (tmpfs)
// mounted over a folder in a mount namespace of the calling process alone.
// Call it in a child process (testsupport::runWithDeadline): the namespace
// and the mount end with it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// False when the system does not allow it (the test is then skipped).
inline bool mountSmallFileSystem(const std::string &folder) {
  if (unshare(CLONE_NEWNS) != 0) {
    // Not privileged: a user namespace of our own gives the right to mount.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto writeTo = [](const char *file, const std::string &text) {
      int fd = open(file, O_WRONLY);
      bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    writeTo("/proc/self/setgroups", "deny");
    if (!writeTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

}  // namespace testsupport
