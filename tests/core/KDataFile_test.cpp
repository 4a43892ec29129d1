#include "KDataFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "KIniFile.h"
#include "support/Deadline.h"
#include "support/TestFiles.h"

using testfiles::readAll;
using testfiles::TempFolder;

// ---------------------------------------------------------------------------
// Plain files on disk
// ---------------------------------------------------------------------------

class DataFilePlain : public ::testing::Test {
 protected:
  TempFolder m_temp;
  std::string m_path = m_temp / "plain.bin";
  void SetUp() override { ASSERT_TRUE(testfiles::writeFile(m_path, "0123456789")); }
};

TEST_F(DataFilePlain, OpensSeeksTellsAndReads) {
  KDataFile file;
  ASSERT_EQ(file.open(m_path.c_str(), K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(file), "0123456789");

  int position = -1;
  char bytes[4] = {};
  EXPECT_EQ(file.seek(2, 0), K_FILE_OK);
  EXPECT_EQ(file.seek(3, 1), K_FILE_OK);
  EXPECT_EQ(file.tell(&position), K_FILE_OK);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(file.read(bytes, 3), K_FILE_OK);
  EXPECT_EQ(std::string(bytes, 3), "567");
  EXPECT_EQ(file.seek(-2, 2), K_FILE_OK);  // as the C library: from the end
  EXPECT_EQ(file.tell(&position), K_FILE_OK);
  EXPECT_EQ(position, 8);
  EXPECT_EQ(file.read(bytes, 3), K_FILE_READ);  // only two bytes left
  file.close();
  file.close();  // closing twice does nothing
}

TEST_F(DataFilePlain, ResultCodes) {
  KDataFile file;
  char byte;
  int position;
  EXPECT_EQ(file.open((m_temp / "missing").c_str(), K_FILE_READMODE), K_FILE_NOTFOUND);
  EXPECT_EQ(file.open(m_path.c_str(), 0), K_FILE_PARAM);
  EXPECT_EQ(file.open(m_temp.path().c_str(), K_FILE_READMODE), K_FILE_NOTFOUND);  // a folder is no file
  EXPECT_EQ(file.open(nullptr, K_FILE_READMODE), K_FILE_NOTFOUND);
  // Closed: every operation is refused.
  EXPECT_EQ(file.read(&byte, 1), K_FILE_STATE);
  EXPECT_EQ(file.seek(0, 0), K_FILE_STATE);
  EXPECT_EQ(file.tell(&position), K_FILE_STATE);
  EXPECT_EQ(file.findEntry("x", &file), K_FILE_STATE);

  ASSERT_EQ(file.open(m_path.c_str(), K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(file.open(m_path.c_str(), K_FILE_READMODE), K_FILE_STATE);  // still open afterwards
  EXPECT_EQ(file.read(&byte, 1), K_FILE_OK);
  EXPECT_EQ(byte, '0');
  EXPECT_EQ(file.read(&byte, 0), K_FILE_READ);
  EXPECT_EQ(file.read(&byte, -1), K_FILE_READ);
  EXPECT_EQ(file.read(nullptr, 1), K_FILE_PARAM);
  EXPECT_EQ(file.seek(0, 3), K_FILE_PARAM);
  EXPECT_EQ(file.seek(0, -1), K_FILE_PARAM);
  EXPECT_EQ(file.tell(nullptr), K_FILE_PARAM);
  EXPECT_EQ(file.findEntry("x", &file), K_FILE_STATE);  // a plain file is no archive
  KDataFile other;
  EXPECT_EQ(other.openEntry(&file, 1), K_FILE_OK);  // any open file can lend its handle
  EXPECT_EQ(other.openEntry(&file, 1), K_FILE_STATE);
  other.close();
  file.close();
  EXPECT_EQ(other.openEntry(&file, 1), K_FILE_STATE);
  EXPECT_EQ(other.openEntry(nullptr, 1), K_FILE_STATE);
}

TEST_F(DataFilePlain, AcceptsBackslashesAndHoldsLongNamesWhole) {
  std::string windowsPath = m_path;
  for (char &c : windowsPath)
    if (c == '/') c = '\\';
  KDataFile file;
  ASSERT_EQ(file.open(windowsPath.c_str(), K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(file), "0123456789");
  file.close();

  // A path of more than 259 characters opens like any other.
  std::string folder = m_temp.path();
  for (int i = 0; i < 3; i++) {
    folder += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_TRUE(testfiles::makeFolder(folder));
  }
  std::string longPath = folder + "/long.txt";
  ASSERT_GT(longPath.size(), 300u);
  ASSERT_TRUE(testfiles::writeFile(longPath, "long"));
  ASSERT_EQ(file.open(longPath.c_str(), K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(file), "long");
}

// ---------------------------------------------------------------------------
// FIFOs, devices and huge files: refused at once, never waited for or read
// whole. Each case runs with a deadline, so that a regression fails instead
// of hanging the suite.
// ---------------------------------------------------------------------------

class OddFiles : public ::testing::Test {
 protected:
  TempFolder m_temp;
  // A sparse file of the given size; false when the file system cannot make one.
  bool makeSparse(const std::string &path, off_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
  }
};

TEST_F(OddFiles, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo((m_temp / "fifo.ini").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (m_temp / "zero.ini").c_str()), 0);
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {m_temp / "fifo.ini", K_FILE_NOTFOUND},  // no writer: open(2) would wait for one
      {"/dev/zero", K_FILE_NOTFOUND},          // endless
      {"/dev/null", K_FILE_NOTFOUND},         {m_temp / "zero.ini", K_FILE_NOTFOUND},  // a link to a device
      {"/proc/self/status", K_FILE_OK},                                                // a regular file, if an odd one
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    int code = testsupport::runWithDeadline(
        [&] {
          KDataFile file;
          return file.open(c.path.c_str(), K_FILE_READMODE);
        },
        10);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(OddFiles, TheIniReaderRefusesWhatNoIniFileIs) {
  ASSERT_EQ(mkfifo((m_temp / "fifo.ini").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (m_temp / "zero.ini").c_str()), 0);
  if (!makeSparse(m_temp / "huge.ini", (static_cast<off_t>(2) << 30) - 1) ||
      !makeSparse(m_temp / "limit.ini", 8 << 20) || !makeSparse(m_temp / "over.ini", (8 << 20) + 1))
    GTEST_SKIP() << "no sparse files on this file system";
  struct Case {
    std::string path;
    bool loads;
  } cases[] = {
      {m_temp / "fifo.ini", false}, {m_temp / "zero.ini", false},
      {m_temp / "huge.ini", false},  // 2 GiB - 1: refused before anything is read
      {m_temp / "over.ini", false},  // one byte beyond 8 MiB
      {m_temp / "limit.ini", true},  // 8 MiB
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    int code = testsupport::runWithDeadline(
        [&] {
          KIniFile ini;
          return ini.load(c.path.c_str()) ? 1 : 0;
        },
        20);
    EXPECT_EQ(code, c.loads ? 1 : 0);
  }
}
