#include "KTarArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KIniFile.h"
#include "KSysTools.h"
#include "support/Deadline.h"
#include "support/TestFiles.h"

using testfiles::readAll;
using testfiles::TempFolder;

namespace {

std::string bigContent() {
  std::string data;
  for (int i = 0; i < 1500; i++) data += static_cast<char>('a' + i % 26);
  return data;
}

// One header block made by hand: a regular file with this name and this size
// field (octal text, as written into the field), its checksum right.
std::string tarHeader(const std::string &name, const std::string &sizeField) {
  std::string block(512, '\0');
  memcpy(&block[0], name.data(), std::min<size_t>(name.size(), 100));
  memcpy(&block[100], "0000644", 7);
  memcpy(&block[124], sizeField.data(), std::min<size_t>(sizeField.size(), 12));
  block[156] = '0';
  memcpy(&block[257], "ustar", 6);
  memcpy(&block[263], "00", 2);
  memset(&block[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  char checksum[8];
  snprintf(checksum, sizeof(checksum), "%06o", sum);
  memcpy(&block[148], checksum, 7);
  return block;
}

// A header of any type whose size field holds these raw bytes (octal text
// or base-256), its checksum right.
std::string rawHeader(const std::string &name, char type, const std::string &sizeBytes,
                      const std::string &linkName = "") {
  std::string block = tarHeader(name, "");
  memcpy(&block[124], sizeBytes.data(), std::min<size_t>(sizeBytes.size(), 12));
  block[156] = type;
  memcpy(&block[157], linkName.data(), std::min<size_t>(linkName.size(), 100));
  memset(&block[148], ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  char checksum[8];
  snprintf(checksum, sizeof(checksum), "%06o", sum);
  memcpy(&block[148], checksum, 7);
  return block;
}

std::string octal(size_t value) {
  char text[16];
  snprintf(text, sizeof(text), "%011zo", value);
  return text;
}

// A size as GNU tar's base-256 field: 0x80, then the value big-endian.
std::string base256(unsigned long long value) {
  std::string field(12, '\0');
  field[0] = static_cast<char>(0x80);
  for (int i = 11; i > 0; i--, value >>= 8) field[i] = static_cast<char>(value & 0xFF);
  return field;
}

// One pax record, "length key=value\n", its length counting itself.
std::string paxRecord(const std::string &key, const std::string &value) {
  size_t body = key.size() + value.size() + 3;
  size_t length = body + 1;
  while (std::to_string(length).size() + body != length) length++;
  return std::to_string(length) + " " + key + "=" + value + "\n";
}

// Data padded with zeros to whole blocks.
std::string padded(std::string data) {
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------
// TAR archives made by GNU tar, in each of its formats
// ---------------------------------------------------------------------------

// What a format can hold, as GNU tar writes it.
bool holdsLongNames(const std::string &format) { return format != "v7" && format != "ustar"; }

class TarFormats : public ::testing::TestWithParam<const char *> {
 protected:
  TempFolder m_temp;
  std::string m_archive = m_temp / "pack.tar";
  std::string m_format = GetParam();
  std::string m_longName = std::string(120, 'L') + ".txt";
  std::string m_deepName = "deep/" + std::string(60, 'p') + "/" + std::string(50, 'q') + ".txt";

  void SetUp() override {
    std::string src = m_temp / "src";
    for (const std::string &folder : {src, src + "/Data", src + "/deep", src + "/deep/" + std::string(60, 'p')})
      ASSERT_TRUE(testfiles::makeFolder(folder));
    ASSERT_TRUE(testfiles::writeFile(src + "/Readme.TXT", "hello readme"));
    ASSERT_TRUE(testfiles::writeFile(src + "/Data/Level1.INI", "[GENERAL]\r\nworms=4\r\nname=Dune\r\n"));
    ASSERT_TRUE(testfiles::writeFile(src + "/Data/Big.bin", bigContent()));
    ASSERT_TRUE(testfiles::writeFile(src + "/Data/after.txt", "after the big one"));
    ASSERT_TRUE(testfiles::writeFile(src + "/empty.txt", ""));
    ASSERT_TRUE(testfiles::writeFile(src + "/" + m_deepName, "deep"));
    // Links: a hard link, symbolic links inside the archive, out of it, in a loop.
    ASSERT_EQ(link((src + "/Data/after.txt").c_str(), (src + "/Data/same.txt").c_str()), 0);
    for (auto [target, name] : std::vector<std::pair<const char *, const char *>>{
             {"Readme.TXT", "readme.lnk"},
             {"../Readme.TXT", "Data/up.lnk"},
             {"./Data/../Data/Level1.INI", "level.lnk"},
             {"readme.lnk", "chain.lnk"},
             {"../outside.txt", "escape.lnk"},
             {"/etc/hostname", "absolute.lnk"},
             {"loop2.lnk", "loop1.lnk"},
             {"loop1.lnk", "loop2.lnk"},
             {"nothing.txt", "dangling.lnk"},
         })
      ASSERT_EQ(symlink(target, (src + "/" + name).c_str()), 0) << name;
    std::vector<std::string> command = {"tar",         "--format=" + m_format,
                                        "-cf",         m_archive,
                                        "-C",          src,
                                        "Readme.TXT",  "Data",
                                        "empty.txt",   "readme.lnk",
                                        "level.lnk",   "chain.lnk",
                                        "escape.lnk",  "absolute.lnk",
                                        "loop1.lnk",   "loop2.lnk",
                                        "dangling.lnk"};
    if (m_format != "v7") command.push_back("deep");  // v7 holds no name of more than 100 characters
    if (holdsLongNames(m_format)) {
      ASSERT_TRUE(testfiles::writeFile(src + "/" + m_longName, "long"));
      // A link whose target is longer than the link field.
      ASSERT_EQ(symlink(m_deepName.c_str(), (src + "/deep.lnk").c_str()), 0);
      ASSERT_EQ(link((src + "/" + m_longName).c_str(), (src + "/hard_to_long.txt").c_str()), 0);
      for (const char *name : {m_longName.c_str(), "deep.lnk", "hard_to_long.txt"}) command.push_back(name);
    }
    ASSERT_EQ(testfiles::run(command), 0);
    // Lookups must come from the archive, never from these files.
    ASSERT_EQ(testfiles::run({"rm", "-rf", src}), 0);
    ASSERT_TRUE(testfiles::writeFile(m_temp / "outside.txt", "outside the archive"));
    m_cwd = std::make_unique<testfiles::ScopedWorkingDirectory>(m_temp.path());
    ASSERT_EQ(KDataFile::registerArchive(m_archive.c_str()), K_FILE_OK);
  }
  void TearDown() override {
    KDataFile::unregisterArchives();
    m_cwd.reset();
  }

  std::string contentOf(const std::string &name, int *code) {
    KDataFile file;
    *code = file.open(name.c_str(), K_FILE_READMODE);
    return *code == K_FILE_OK ? readAll(file) : std::string();
  }
  // The archive's own answer, without the disk behind it.
  int findInArchive(const std::string &name, std::string *content = nullptr) {
    KTarArchive archive;
    if (archive.open(m_archive.c_str(), K_FILE_READMODE) != K_FILE_OK) return -1;
    KDataFile target;
    int code = archive.findEntry(name.c_str(), &target);
    if (code == K_FILE_OK && content) *content = readAll(target);
    return code;
  }

  std::unique_ptr<testfiles::ScopedWorkingDirectory> m_cwd;
};

TEST_P(TarFormats, FindsFilesByNameIgnoringCaseAndSeparator) {
  EXPECT_EQ(KDataFile::getArchiveCount(), 1);
  bool deep = m_format != "v7";
  struct Case {
    std::string name;
    int code;
    std::string content;
  } cases[] = {
      {"Readme.TXT", K_FILE_OK, "hello readme"},
      {"readme.txt", K_FILE_OK, "hello readme"},                                 // case is ignored
      {"./readme.txt", K_FILE_OK, "hello readme"},                               // so is a leading ./
      {"DATA\\LEVEL1.ini", K_FILE_OK, "[GENERAL]\r\nworms=4\r\nname=Dune\r\n"},  // '\' finds '/'
      {"data/big.bin", K_FILE_OK, bigContent()},                                 // more than one block
      {"Data/after.txt", K_FILE_OK, "after the big one"},                        // found past the big entry
      {"empty.txt", K_FILE_OK, ""},                                              // an empty entry has size 0
      {"Data/missing.txt", K_FILE_NOTFOUND, ""},
      {"Data", K_FILE_NOTFOUND, ""},  // folders are no files
      {"Data/", K_FILE_NOTFOUND, ""},
      {"readme.tx", K_FILE_NOTFOUND, ""},  // the whole name must match
      {"", K_FILE_NOTFOUND, ""},
      {m_deepName, deep ? K_FILE_OK : K_FILE_NOTFOUND, deep ? "deep" : ""},  // more than 100 characters
      {std::string(300, 'x'), K_FILE_NOTFOUND, ""},
  };
  for (const Case &c : cases) {
    int code;
    std::string content = contentOf(c.name, &code);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(content, c.content) << c.name;
  }
}

TEST_P(TarFormats, LongNamesAndLongLinkTargets) {
  if (!holdsLongNames(m_format)) GTEST_SKIP() << m_format << " holds no such names";
  std::string content;
  EXPECT_EQ(findInArchive(m_longName, &content), K_FILE_OK);
  EXPECT_EQ(content, "long");
  EXPECT_EQ(findInArchive("deep.lnk", &content), K_FILE_OK);
  EXPECT_EQ(content, "deep");
  EXPECT_EQ(findInArchive("hard_to_long.txt", &content), K_FILE_OK);
  EXPECT_EQ(content, "long");
}

TEST_P(TarFormats, LinksOpenTheirTargetInsideTheArchive) {
  struct Case {
    const char *name;
    int code;
    std::string content;
  } cases[] = {
      {"Data/same.txt", K_FILE_OK, "after the big one"},  // hard links, whichever was archived first
      {"Data/after.txt", K_FILE_OK, "after the big one"},
      {"readme.lnk", K_FILE_OK, "hello readme"},
      {"Data/up.lnk", K_FILE_OK, "hello readme"},  // relative to the link's folder
      {"level.lnk", K_FILE_OK, "[GENERAL]\r\nworms=4\r\nname=Dune\r\n"},
      {"CHAIN.LNK", K_FILE_OK, "hello readme"},  // a link to a link
      {"escape.lnk", K_FILE_NOTFOUND, ""},       // above the archive's top
      {"absolute.lnk", K_FILE_NOTFOUND, ""},
      {"dangling.lnk", K_FILE_NOTFOUND, ""},
      {"loop1.lnk", K_FILE_READ, ""},
  };
  for (const Case &c : cases) {
    std::string content;
    EXPECT_EQ(findInArchive(c.name, &content), c.code) << c.name;
    EXPECT_EQ(content, c.content) << c.name;
  }
  // Through open, a link the archive refuses is looked for on the disk.
  int code;
  contentOf("escape.lnk", &code);
  EXPECT_EQ(code, K_FILE_NOTFOUND);
  EXPECT_EQ(contentOf("data/up.lnk", &code), "hello readme");
}

TEST_P(TarFormats, EntriesSeekTellAndReadWithinTheirOwnRange) {
  KDataFile file;
  ASSERT_EQ(file.open("Data/Big.bin", K_FILE_READMODE), K_FILE_OK);
  int position = -1;
  EXPECT_EQ(file.seek(0, 2), K_FILE_OK);
  EXPECT_EQ(file.tell(&position), K_FILE_OK);
  EXPECT_EQ(position, 1500);
  EXPECT_EQ(file.seek(10, 2), K_FILE_OK);  // entries count the offset back from their end
  EXPECT_EQ(file.tell(&position), K_FILE_OK);
  EXPECT_EQ(position, 1490);
  char bytes[3];
  EXPECT_EQ(file.seek(26, 0), K_FILE_OK);
  EXPECT_EQ(file.seek(1, 1), K_FILE_OK);
  EXPECT_EQ(file.read(bytes, 3), K_FILE_OK);
  EXPECT_EQ(std::string(bytes, 3), "bcd");
  EXPECT_EQ(file.tell(&position), K_FILE_OK);
  EXPECT_EQ(position, 30);
  file.close();
  file.close();

  // Two entries of the same archive read alternately, each seeking to its start.
  KDataFile first, second;
  ASSERT_EQ(first.open("readme.txt", K_FILE_READMODE), K_FILE_OK);
  ASSERT_EQ(second.open("data/after.txt", K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(first), "hello readme");
  EXPECT_EQ(readAll(second), "after the big one");
  EXPECT_EQ(readAll(first), "hello readme");
}

TEST_P(TarFormats, NamesInsideTheExecutablesFolderAreLookedUpRelativeToIt) {
  std::string folder = KSysTools::getAppFolder();
  int code;
  EXPECT_EQ(contentOf(folder + "/Data/after.txt", &code), "after the big one");
  EXPECT_EQ(code, K_FILE_OK);
  EXPECT_EQ(contentOf(folder + "\\data\\AFTER.TXT", &code), "after the big one");
  EXPECT_EQ(code, K_FILE_OK);
  EXPECT_EQ(contentOf(KSysTools::resolveAppPath("readme.txt"), &code), "hello readme");
  // The folder's name followed by more letters is another folder.
  contentOf(folder + "x/readme.txt", &code);
  EXPECT_EQ(code, K_FILE_NOTFOUND);
  contentOf(folder, &code);
  EXPECT_EQ(code, K_FILE_NOTFOUND);
}

TEST_P(TarFormats, TheIniReaderReadsThroughArchives) {
  KIniFile ini;
  ASSERT_TRUE(ini.load("data/level1.ini"));
  EXPECT_EQ(ini.getInt("GENERAL", "worms", 0), 4);
  char name[16];
  EXPECT_TRUE(ini.getString("GENERAL", "name", name, sizeof(name)));
  EXPECT_STREQ(name, "Dune");
  // An empty entry is an empty file, not the rest of the archive.
  EXPECT_FALSE(ini.load("empty.txt"));
}

INSTANTIATE_TEST_SUITE_P(GnuTar, TarFormats, ::testing::Values("gnu", "oldgnu", "posix", "ustar", "v7"));

// ---------------------------------------------------------------------------
// Several archives, archives inside archives
// ---------------------------------------------------------------------------

class TarRegistry : public ::testing::Test {
 protected:
  TempFolder m_temp;
  std::unique_ptr<testfiles::ScopedWorkingDirectory> m_cwd;

  void SetUp() override {
    m_cwd = std::make_unique<testfiles::ScopedWorkingDirectory>(m_temp.path());
    ASSERT_TRUE(m_cwd->changed());
  }
  void TearDown() override {
    KDataFile::unregisterArchives();
    m_cwd.reset();
  }
  // Packs name=content pairs into an archive in the working directory.
  void pack(const std::string &archive, const std::vector<std::pair<std::string, std::string>> &files) {
    std::string src = "src_" + archive;
    ASSERT_TRUE(testfiles::makeFolder(src));
    std::vector<std::string> command = {"tar", "--format=ustar", "-cf", archive, "-C", src};
    for (const auto &f : files) {
      size_t slash = f.first.rfind('/');
      if (slash != std::string::npos) testfiles::run({"mkdir", "-p", src + "/" + f.first.substr(0, slash)});
      ASSERT_TRUE(testfiles::writeFile(src + "/" + f.first, f.second));
      command.push_back(f.first);
    }
    ASSERT_EQ(testfiles::run(command), 0);
    ASSERT_EQ(testfiles::run({"rm", "-rf", src}), 0);
  }
};

TEST_F(TarRegistry, ArchivesAreSearchedInRegistrationOrderThenTheDisk) {
  pack("one.tar", {{"shared.txt", "from one"}, {"only1.txt", "one"}});
  pack("two.tar", {{"shared.txt", "from two"}, {"only2.txt", "two"}});
  ASSERT_TRUE(testfiles::writeFile("shared.txt", "from disk"));
  ASSERT_TRUE(testfiles::writeFile("disk.txt", "disk"));
  ASSERT_EQ(KDataFile::registerArchive("one.tar"), K_FILE_OK);
  ASSERT_EQ(KDataFile::registerArchive("two.tar"), K_FILE_OK);
  EXPECT_EQ(KDataFile::getArchiveCount(), 2);
  for (auto [name, content] : std::vector<std::pair<const char *, const char *>>{
           {"shared.txt", "from one"}, {"only1.txt", "one"}, {"only2.txt", "two"}, {"disk.txt", "disk"}}) {
    KDataFile file;
    ASSERT_EQ(file.open(name, K_FILE_READMODE), K_FILE_OK) << name;
    EXPECT_EQ(readAll(file), content) << name;
  }
}

TEST_F(TarRegistry, AnArchiveCanBeRegisteredFromInsideAnother) {
  pack("inner.tar", {{"inner/file.txt", "nested content"}});
  pack("outer.tar", {{"first.txt", "outer"}, {"inner.tar", testfiles::readFile("inner.tar")}});
  ASSERT_EQ(remove("inner.tar"), 0);
  ASSERT_EQ(KDataFile::registerArchive("outer.tar"), K_FILE_OK);
  ASSERT_EQ(KDataFile::registerArchive("INNER.TAR"), K_FILE_OK);
  KDataFile file;
  ASSERT_EQ(file.open("inner/file.txt", K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(file), "nested content");
  file.close();
  ASSERT_EQ(file.open("first.txt", K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(file), "outer");
}

TEST_F(TarRegistry, ANestedArchiveEndsWhereItsEntryEnds) {
  // Neither inner archive has end blocks: what follows them belongs to the outer one.
  std::string whole = tarHeader("inner.txt", "5") + padded("hello");
  std::string cut = tarHeader("cut.txt", "1750") + padded(std::string(512, 'c'));  // 1000 declared, 512 there
  pack("outer.tar", {{"whole.tar", whole}, {"cut.tar", cut}, {"after.txt", std::string(3000, 'a')}});
  ASSERT_EQ(KDataFile::registerArchive("outer.tar"), K_FILE_OK);

  KTarArchive nested;
  ASSERT_EQ(nested.open("whole.tar", K_FILE_READMODE), K_FILE_OK);
  KDataFile target;
  EXPECT_EQ(nested.findEntry("inner.txt", &target), K_FILE_OK);
  EXPECT_EQ(readAll(target), "hello");
  target.close();
  // The outer archive's next header lies beyond the nested one.
  EXPECT_EQ(nested.findEntry("after.txt", &target), K_FILE_READ);
  nested.close();

  ASSERT_EQ(nested.open("cut.tar", K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(nested.findEntry("cut.txt", &target), K_FILE_READ);
  nested.close();
  ASSERT_EQ(KDataFile::registerArchive("cut.tar"), K_FILE_OK);
  EXPECT_EQ(target.open("cut.txt", K_FILE_READMODE), K_FILE_NOTFOUND);
}

TEST_F(TarRegistry, EntriesOfRemovedArchivesAnswerStateErrors) {
  pack("inner.tar", {{"in.txt", "nested"}});
  pack("outer.tar", {{"out.txt", "outer"}, {"inner.tar", testfiles::readFile("inner.tar")}});
  ASSERT_EQ(remove("inner.tar"), 0);
  ASSERT_EQ(KDataFile::registerArchive("outer.tar"), K_FILE_OK);
  ASSERT_EQ(KDataFile::registerArchive("inner.tar"), K_FILE_OK);
  KDataFile outerEntry, innerEntry, closedEarly;
  ASSERT_EQ(outerEntry.open("out.txt", K_FILE_READMODE), K_FILE_OK);
  ASSERT_EQ(innerEntry.open("in.txt", K_FILE_READMODE), K_FILE_OK);
  ASSERT_EQ(closedEarly.open("in.txt", K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(readAll(innerEntry), "nested");
  closedEarly.close();

  KDataFile::unregisterArchives();
  for (KDataFile *entry : {&outerEntry, &innerEntry}) {
    char byte;
    int position;
    EXPECT_EQ(entry->read(&byte, 1), K_FILE_STATE);
    EXPECT_EQ(entry->seek(0, 0), K_FILE_STATE);
    EXPECT_EQ(entry->tell(&position), K_FILE_STATE);
  }
  // Closed with their archive: they can open something else.
  EXPECT_EQ(outerEntry.open("out.txt", K_FILE_READMODE), K_FILE_NOTFOUND);

  // An archive that is not registered takes its entries with it as well.
  auto archive = std::make_unique<KTarArchive>();
  ASSERT_EQ(archive->open("outer.tar", K_FILE_READMODE), K_FILE_OK);
  ASSERT_EQ(archive->findEntry("out.txt", &innerEntry), K_FILE_OK);
  archive.reset();
  char byte;
  EXPECT_EQ(innerEntry.read(&byte, 1), K_FILE_STATE);
}

TEST_F(TarRegistry, OnlyRegularFilesStartingWithAHeaderAreRegistered) {
  ASSERT_EQ(mkfifo("fifo.tar", 0600), 0);
  ASSERT_TRUE(testfiles::writeFile("text.tar", "just some text, not an archive\n" + std::string(600, 'x')));
  ASSERT_TRUE(testfiles::writeFile("empty.tar", ""));
  ASSERT_TRUE(testfiles::writeFile("zeros.tar", std::string(10240, '\0')));
  std::string badSum = tarHeader("a.txt", "1") + padded("a");
  badSum[148] = '7';
  ASSERT_TRUE(testfiles::writeFile("checksum.tar", badSum));
  ASSERT_EQ(symlink("/dev/zero", "zero.tar"), 0);
  struct Case {
    const char *path;
    int code;
  } cases[] = {
      {"fifo.tar", K_FILE_NOTFOUND},       // no writer: open(2) would wait for one
      {"/dev/zero", K_FILE_NOTFOUND},      // devices are no files
      {"/dev/null", K_FILE_NOTFOUND},      //
      {"zero.tar", K_FILE_NOTFOUND},       // nor through a link
      {".", K_FILE_NOTFOUND},              // nor folders
      {"/proc/self/status", K_FILE_READ},  // a regular file that reads as text
      {"text.tar", K_FILE_READ},           //
      {"empty.tar", K_FILE_READ},          //
      {"zeros.tar", K_FILE_READ},          // end blocks only: no header
      {"checksum.tar", K_FILE_READ},       // a header whose checksum is wrong
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(testsupport::runWithDeadline([&] { return KDataFile::registerArchive(c.path); }, 10), c.code);
  }
  EXPECT_EQ(KDataFile::getArchiveCount(), 0);
  pack("good.tar", {{"a.txt", "a"}});
  EXPECT_EQ(KDataFile::registerArchive("good.tar"), K_FILE_OK);
}

TEST_F(TarRegistry, FailedRegistrationsReturnTheOpenCode) {
  EXPECT_EQ(KDataFile::registerArchive("missing.tar"), K_FILE_NOTFOUND);
  EXPECT_EQ(KDataFile::registerArchive(nullptr), K_FILE_NOTFOUND);
  EXPECT_EQ(KDataFile::getArchiveCount(), 0);
  KDataFile::unregisterArchives();
  EXPECT_EQ(KDataFile::getArchiveCount(), 0);
}

// ---------------------------------------------------------------------------
// Broken archives: every lookup ends with a code, never outside a buffer.
// ---------------------------------------------------------------------------

class TarBroken : public ::testing::Test {
 protected:
  TempFolder m_temp;
  std::string m_good = m_temp / "good.tar";

  void SetUp() override {
    std::string src = m_temp / "src";
    ASSERT_TRUE(testfiles::makeFolder(src));
    ASSERT_TRUE(testfiles::writeFile(src + "/first.txt", "hello first"));
    ASSERT_TRUE(testfiles::writeFile(src + "/big.bin", bigContent()));
    ASSERT_TRUE(testfiles::writeFile(src + "/last.txt", "the last one"));
    ASSERT_EQ(testfiles::run({"tar", "--format=gnu", "-cf", m_good, "-C", src, "first.txt", "big.bin", "last.txt"}), 0);
  }

  // Looks a name up in the archive file directly; the target's content when found.
  int findIn(const std::string &archivePath, const char *name, std::string *content = nullptr) {
    KTarArchive archive;
    int code = archive.open(archivePath.c_str(), K_FILE_READMODE);
    if (code != K_FILE_OK) return -1;
    KDataFile target;
    code = archive.findEntry(name, &target);
    if (code == K_FILE_OK && content) {
      int size = 0;
      target.seek(0, 2);
      target.tell(&size);
      target.seek(0, 0);
      content->assign(static_cast<size_t>(size), '\0');
      if (target.read(&(*content)[0], size) != K_FILE_OK) *content = "<read failed>";
    }
    return code;
  }

  std::string truncatedCopy(long size) {
    std::string path = m_temp / ("cut" + std::to_string(size) + ".tar");
    std::string data = testfiles::readFile(m_good);
    testfiles::writeFile(path, data.substr(0, static_cast<size_t>(size)));
    return path;
  }
};

TEST_F(TarBroken, ACutArchiveGivesReadErrors) {
  // first.txt: header 0, data 512; big.bin: header 1024, data 1536..3035;
  // last.txt: header 3072, data 3584; the end blocks from 4096.
  struct Case {
    long size;
    const char *name;
    int code;
  } cases[] = {
      {0, "last.txt", K_FILE_READ},                                     // not even one header
      {100, "first.txt", K_FILE_READ},                                  // half a header
      {511, "first.txt", K_FILE_READ}, {700, "last.txt", K_FILE_READ},  // inside the first entry's data
      {1100, "last.txt", K_FILE_READ},                                  // inside the second header
      {2000, "last.txt", K_FILE_READ},                                  // inside the big entry
      {3072, "last.txt", K_FILE_READ},                                  // right before the last header
      {3584, "missing", K_FILE_READ},                                   // the last entry's data is gone
      {4096, "missing", K_FILE_READ},                                   // the end blocks are gone
  };
  for (const Case &c : cases) EXPECT_EQ(findIn(truncatedCopy(c.size), c.name), c.code) << c.size << " " << c.name;
  EXPECT_EQ(findIn(m_good, "missing"), K_FILE_NOTFOUND);
}

TEST_F(TarBroken, AnEntryRunningPastTheEndIsRefused) {
  std::string content;
  // big.bin is cut short: refused, never opened onto bytes that are not there.
  EXPECT_EQ(findIn(truncatedCopy(2000), "big.bin", &content), K_FILE_READ);
  // Only the end blocks are gone: the last entry is whole.
  EXPECT_EQ(findIn(truncatedCopy(4096), "last.txt", &content), K_FILE_OK);
  EXPECT_EQ(content, "the last one");

  // Through the registry and the INI reader: the cut entry is not there.
  ASSERT_EQ(KDataFile::registerArchive(truncatedCopy(520).c_str()), K_FILE_OK);
  KIniFile ini;
  EXPECT_FALSE(ini.load("first.txt"));
  KDataFile::unregisterArchives();
}

TEST_F(TarBroken, SizeFieldsAreTrustedOnlyAsFarAsTheArchiveReaches) {
  // 1.5 KB: one header and 1024 bytes of data, no end blocks.
  std::string text = "[a]\r\nb=7\r\n";
  std::string data = padded(text + std::string(1024 - text.size(), ' '));
  struct Case {
    const char *sizeField;
    int code;
  } cases[] = {
      {"17777777777", K_FILE_READ},  // 2 GiB - 1
      {"77777777777", K_FILE_READ},  // the largest the field holds
      {"2001", K_FILE_READ},         // one byte past the end
      {"2000", K_FILE_OK},           // exactly the bytes present
      {"12", K_FILE_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sizeField);
    std::string path = m_temp / "sized.tar";
    ASSERT_TRUE(testfiles::writeFile(path, tarHeader("data.ini", c.sizeField) + data));
    EXPECT_EQ(findIn(path, "data.ini"), c.code);
    // Registered, the INI reader gets the entry only when it is whole.
    ASSERT_EQ(KDataFile::registerArchive(path.c_str()), K_FILE_OK);
    KIniFile ini;
    EXPECT_EQ(ini.load("data.ini"), c.code == K_FILE_OK);
    EXPECT_EQ(ini.getInt("a", "b", 0), c.code == K_FILE_OK ? 7 : 0);
    KDataFile::unregisterArchives();
  }
}

TEST_F(TarBroken, GarbageZerosAndEmptyFilesGiveCodes) {
  std::string garbage;
  unsigned state = 99;
  for (int i = 0; i < 5000; i++) {
    state = state * 1103515245u + 12345u;
    garbage += static_cast<char>(state >> 16);
  }
  struct Case {
    const char *file;
    std::string bytes;
    int code;
  } cases[] = {
      {"random.tar", garbage, K_FILE_READ},
      {"sevens.tar", std::string(2048, '7'), K_FILE_READ},  // a size field of twelve digits
      {"zeros.tar", std::string(512, '\0'), K_FILE_NOTFOUND},
      {"empty.tar", "", K_FILE_READ},
      {"text.tar", "just some text, not an archive\n", K_FILE_READ},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(testfiles::writeFile(m_temp / c.file, c.bytes));
    EXPECT_EQ(findIn(m_temp / c.file, "first.txt"), c.code) << c.file;
  }
}

TEST_F(TarBroken, HeaderFieldsWithoutTerminatorsStayInsideTheirFields) {
  // A header whose name fills all 100 bytes and whose size field is twelve
  // digits followed directly by more digits.
  std::string header(512, '\0');
  std::string name(100, 'N');
  memcpy(&header[0], name.data(), 100);
  memcpy(&header[124], "000000000005", 12);
  memcpy(&header[136], "77777777777", 11);
  header[156] = '0';
  std::string data = "hello";
  data.resize(512, '\0');
  std::string archive = header + data + std::string(1024, '\0');
  ASSERT_TRUE(testfiles::writeFile(m_temp / "handmade.tar", archive));

  std::string content;
  EXPECT_EQ(findIn(m_temp / "handmade.tar", std::string(100, 'n').c_str(), &content), K_FILE_OK);
  EXPECT_EQ(content, "hello");
  EXPECT_EQ(findIn(m_temp / "handmade.tar", std::string(101, 'n').c_str()), K_FILE_NOTFOUND);
  EXPECT_EQ(findIn(m_temp / "handmade.tar", std::string(99, 'n').c_str()), K_FILE_NOTFOUND);
}

TEST_F(TarBroken, AClosedArchiveOrMissingArgumentsAreRefused) {
  KTarArchive archive;
  KDataFile target;
  EXPECT_EQ(archive.findEntry("first.txt", &target), K_FILE_STATE);
  ASSERT_EQ(archive.open(m_good.c_str(), K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(archive.findEntry(nullptr, &target), K_FILE_PARAM);
  EXPECT_EQ(archive.findEntry("first.txt", nullptr), K_FILE_PARAM);
  // A target that is already open is refused by openEntry.
  KDataFile open;
  ASSERT_EQ(open.open(m_good.c_str(), K_FILE_READMODE), K_FILE_OK);
  EXPECT_EQ(archive.findEntry("first.txt", &open), K_FILE_STATE);
}

// Extension members written by hand the way other writers do: base-256
// sizes for small members, pax records, global headers, old GNU sparse
// members with their map blocks.
TEST_F(TarBroken, ExtensionMembersWrittenByOtherTools) {
  std::string sparseMap(512, '\0');  // one further map block, the last
  std::string sparse = rawHeader("sparse.bin", 'S', "0000000000012");
  sparse[482] = 1;  // more map blocks follow
  {                 // the header changed: its checksum again
    memset(&sparse[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : sparse) sum += c;
    char checksum[8];
    snprintf(checksum, sizeof(checksum), "%06o", sum);
    memcpy(&sparse[148], checksum, 7);
  }
  std::string longPath = std::string(150, 'p') + "/pax.txt";
  std::string pax = paxRecord("mtime", "1700000000.5") + paxRecord("path", longPath) + paxRecord("size", "3");
  std::string global = paxRecord("comment", "made by hand");
  struct Case {
    const char *what;
    std::string archive;
    const char *name;
    int code;
    std::string content;
  } cases[] = {
      {"a base-256 size", rawHeader("small.txt", '0', base256(5)) + padded("small"), "small.txt", K_FILE_OK, "small"},
      {"a negative base-256 size", rawHeader("neg.txt", '0', std::string(12, '\xFF')) + padded("x"), "neg.txt",
       K_FILE_READ, ""},
      {"a pax path and size",
       rawHeader("PaxHeaders/x", 'x', octal(pax.size())) + padded(pax) + rawHeader("cut-name", '0', "0000000000077") +
           padded("abc"),
       longPath.c_str(), K_FILE_OK, "abc"},
      {"pax records that do not add up",
       rawHeader("PaxHeaders/x", 'x', "0000000000012") + padded("99 path=a\n") + rawHeader("a", '0', "1") + padded("a"),
       "a", K_FILE_READ, ""},
      {"a global header is skipped",
       rawHeader("GlobalHead", 'g', octal(global.size())) + padded(global) + rawHeader("g.txt", '0', "2") +
           padded("gg"),
       "g.txt", K_FILE_OK, "gg"},
      {"a sparse member and its map blocks are skipped",
       sparse + sparseMap + padded("1234567890") + rawHeader("after.txt", '0', "5") + padded("after"), "after.txt",
       K_FILE_OK, "after"},
      {"a sparse member is not read as a file", sparse + sparseMap + padded("1234567890"), "sparse.bin",
       K_FILE_NOTFOUND, ""},
      {"a hard link to itself", rawHeader("self", '1', "0", "self"), "self", K_FILE_READ, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = m_temp / "made.tar";
    ASSERT_TRUE(testfiles::writeFile(path, c.archive + std::string(1024, '\0')));
    std::string content;
    EXPECT_EQ(findIn(path, c.name, &content), c.code);
    EXPECT_EQ(content, c.content);
  }
}

// A member of 8 GiB (a sparse file, so cheap to make; GNU tar writes its size
// in base-256) and the member after it, more than 4 GiB into the archive. The
// archive passes through cp, which leaves its zeros as holes on the disk.
TEST(TarLargeMembers, SizesAndOffsetsBeyondFourGigabytes) {
  TempFolder temp;
  const off_t size = static_cast<off_t>(8) << 30;
  std::string big = temp / "big.bin";
  ASSERT_TRUE(testfiles::writeFile(big, "start"));
  ASSERT_EQ(truncate(big.c_str(), size), 0);
  ASSERT_TRUE(testfiles::writeFile(temp / "after.txt", "after the big one"));
  std::string archive = temp / "large.tar";
  std::string script = "tar --format=gnu -cf - -C '" + temp.path() +
                       "' big.bin after.txt | cp --sparse=always /dev/stdin '" + archive + "'";
  ASSERT_EQ(testfiles::run({"sh", "-c", script}), 0);
  ASSERT_EQ(remove(big.c_str()), 0);

  KTarArchive tar;
  ASSERT_EQ(tar.open(archive.c_str(), K_FILE_READMODE), K_FILE_OK);
  KDataFile entry;
  ASSERT_EQ(tar.findEntry("after.txt", &entry), K_FILE_OK);
  EXPECT_EQ(readAll(entry), "after the big one");
  entry.close();
  ASSERT_EQ(tar.findEntry("big.bin", &entry), K_FILE_OK);
  char start[5];
  ASSERT_EQ(entry.read(start, 5), K_FILE_OK);
  EXPECT_EQ(std::string(start, 5), "start");
  // Its size does not fit the int of tell: a read error, not a wrong size.
  int position = 0;
  EXPECT_EQ(entry.seek(0, 2), K_FILE_OK);
  EXPECT_EQ(entry.tell(&position), K_FILE_READ);
  EXPECT_EQ(entry.seek(5, 2), K_FILE_OK);
  char last[5];
  EXPECT_EQ(entry.read(last, 5), K_FILE_OK);
  EXPECT_EQ(std::string(last, 5), std::string(5, '\0'));
}
