// KSaveFile: a file written whole or not at all, on a real full disk (a
// small tmpfs), over old files, through links and when abandoned.
#include "KSaveFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/Deadline.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

namespace {

using testfiles::TempFolder;

int entryCount(const std::string &folder) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent *e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") count++;
  closedir(dir);
  return count;
}

TEST(KSaveFile, ReplacesAFileWholeKeepingItsPermissionsAndLinks) {
  TempFolder folder;
  std::string path = folder / "scores.txt";
  ASSERT_TRUE(testfiles::writeFile(path, std::string(5000, 'o')));
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(symlink("scores.txt", (folder / "link").c_str()), 0);

  KSaveFile file;
  ASSERT_TRUE(file.open((folder / "link").c_str()));
  // Until the commit the old content is what the name holds.
  EXPECT_TRUE(file.write("new", 3));
  fputs(" content", file.getStream());
  EXPECT_EQ(testfiles::readFile(path), std::string(5000, 'o'));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(file.getStream(), nullptr);

  EXPECT_EQ(testfiles::readFile(path), "new content");
  struct stat info;
  ASSERT_EQ(lstat((folder / "link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(entryCount(folder.path()), 2);

  // Windows separators name the same file.
  ASSERT_TRUE(KSaveFile::save((folder.path() + "\\scores.txt").c_str(), "x", 1));
  EXPECT_EQ(testfiles::readFile(path), "x");
}

TEST(KSaveFile, AnAbandonedOrFailedFileLeavesTheOldOneAndNothingElse) {
  TempFolder folder;
  std::string path = folder / "keep.bin";
  ASSERT_TRUE(testfiles::writeFile(path, "old"));
  struct Case {
    const char *name;
    void (*finish)(KSaveFile &);
    bool committed;
  };
  const Case cases[] = {
      {"cancelled", [](KSaveFile &f) { f.cancel(); }, false},
      {"marked as failed", [](KSaveFile &f) { f.fail(); }, true},
      {"destroyed", [](KSaveFile &) {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      KSaveFile file;
      ASSERT_TRUE(file.open(path.c_str()));
      ASSERT_TRUE(file.write("half", 4) || c.committed);
      c.finish(file);
      if (c.committed) {
        EXPECT_FALSE(file.commit());
      }
    }
    EXPECT_EQ(testfiles::readFile(path), "old");
    EXPECT_EQ(entryCount(folder.path()), 1);
  }
  // Nothing is made where the folder is missing or the name is a folder.
  KSaveFile file;
  EXPECT_FALSE(file.open((folder / "no/such/folder/x").c_str()));
  EXPECT_FALSE(file.open(folder.path().c_str()));
  EXPECT_FALSE(file.write("x", 1));
  EXPECT_FALSE(file.commit());
  EXPECT_FALSE(KSaveFile::save(nullptr, "x", 1));
  EXPECT_EQ(entryCount(folder.path()), 1);
}

TEST(KSaveFile, AFullDiskLeavesTheOldFileByteForByte) {
  TempFolder folder;
  std::string small = folder / "small";
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  enum { kOk, kNoFileSystem, kWrittenAnyway, kOldFileChanged, kLeftovers, kSmallNotWritten };
  int result = testsupport::runWithDeadline(
      [&] {
        if (!testsupport::mountSmallFileSystem(small)) return static_cast<int>(kNoFileSystem);
        std::string old = small + "/progress.dat", oldContent(20000, 'o');
        if (!testfiles::writeFile(old, oldContent)) return static_cast<int>(kNoFileSystem);
        // 60 KB more than the 64 KiB file system has left: the data fits the
        // stream's buffer in part, so the failure shows in a write, the
        // flush or the close.
        for (size_t size : {size_t(60000), size_t(47000), size_t(100000)}) {
          std::string big(size, 'n');
          if (KSaveFile::save(old.c_str(), big.data(), big.size())) return static_cast<int>(kWrittenAnyway);
          if (testfiles::readFile(old) != oldContent) return static_cast<int>(kOldFileChanged);
          if (entryCount(small) != 1) return static_cast<int>(kLeftovers);
        }
        if (!KSaveFile::save(old.c_str(), "fits", 4) || testfiles::readFile(old) != "fits")
          return static_cast<int>(kSmallNotWritten);
        return static_cast<int>(kOk);
      },
      30);
  if (result == testsupport::kTimedOut || result == testsupport::kDied) FAIL() << "the child ended with " << result;
  if (result == kNoFileSystem) GTEST_SKIP() << "cannot make a small file system here (tmpfs in a mount namespace)";
  EXPECT_EQ(result, kOk);
}

}  // namespace
