/*
 * Checks the system helpers of KSysTools with GoogleTest: paths, special folders, message boxes,
 * waiting, starting an opener program, listing files and byte order. Most path and listing checks
 * are tables of cases, compared as std::string so that the text counts and not the pointer. Hooks,
 * the message pump and the launcher program are settings of the whole process, so a test that
 * installs one takes it back before it ends. The callbacks are plain functions without a context
 * argument and leave their results in file-level variables, which have to be reset before each
 * use. Environment variables and files are redirected into temporary folders through scoped
 * helpers.
 */
#include "KSysTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/Launcher.h"
#include "support/TestFiles.h"

using testfiles::ScopedEnv;
using testfiles::TempFolder;

namespace {

std::string appFolder() { return KSysTools::getAppFolder(); }

}  // namespace

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

TEST(ResolveAppPath, JoinsNamesToTheExecutablesFolderWithSlashes) {
  std::string folder = appFolder();
  // Longer than the 255 bytes Linux file systems commonly allow for one name. That does no harm
  // here, as only the text of the path is compared and no file is opened.
  std::string longName(300, 'n');
  struct Case {
    const char *name;
    std::string expected;
  } cases[] = {
      {"data/file.png", folder + "/data/file.png"},
      {"/data/file.png", folder + "/data/file.png"},    // one leading separator is skipped
      {"\\data\\file.png", folder + "/data/file.png"},  // written on Windows
      {":data/file.png", folder + "/data/file.png"},    // a leading colon is skipped too
      {"//data", folder + "//data"},                    // only one is skipped
      {"", folder + "/"},                               // the folder and one separator
      {nullptr, folder + "/"},
      {"c:\\games\\level.ini", "c:/games/level.ini"},  // a drive letter keeps the name
      {"/d:/x.png", "d:/x.png"},
      {longName.c_str(), folder + "/" + longName},  // held whole, nothing cut
  };
  for (const Case &c : cases) {
    // The name may be null, and a null char pointer must not be streamed, so the failure message
    // replaces it.
    EXPECT_EQ(std::string(KSysTools::resolveAppPath(c.name)), c.expected) << (c.name ? c.name : "(null)");
  }
}

TEST(ResolveAppPath, AcceptsItsOwnResultAsName) {
  // The returned pointer goes straight back in as the argument, so resolveAppPath has to cope with
  // an input that may lie in its own result storage. Copying the text into a std::string first
  // would defeat this check.
  const char *first = KSysTools::resolveAppPath("c:\\a");
  EXPECT_EQ(std::string(KSysTools::resolveAppPath(first)), "c:/a");
  first = KSysTools::resolveAppPath("a");
  // The first result is an absolute path, but its leading slash is skipped like that of any other
  // name, so the folder appears twice. With the folder "/opt/k", "a" gives "/opt/k/a" and then
  // "/opt/k/opt/k/a"; substr(1) drops the slash that was skipped.
  EXPECT_EQ(std::string(KSysTools::resolveAppPath(first)), appFolder() + "/" + appFolder().substr(1) + "/a");
}

// Callers on several threads at once each get their own texts, whole.
TEST(ResolveAppPath, EachThreadKeepsItsOwnTexts) {
  // Copied before the threads start and only read afterwards, so they can share it by reference
  // without a lock.
  const std::string folder = KSysTools::getAppFolder();
  // Atomic because four threads may count at once. The checks inside the threads only count, and
  // the single expectation runs after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&folder, &wrong, t] {
      // The thread number makes each thread's text different. If two threads shared one result
      // buffer, "thread1/file.txt" could turn up where "thread2/file.txt" is expected. The lambda
      // takes t by value because the loop goes on changing it.
      const std::string name = "thread" + std::to_string(t) + "/file.txt";
      for (int i = 0; i < 2000; ++i) {
        if (folder + "/" + name != KSysTools::resolveAppPath(name.c_str())) ++wrong;
        if (folder != KSysTools::getAppFolder()) ++wrong;
      }
    });
  // Every thread must have ended before the count is read and before the locals they refer to go
  // out of scope.
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(AppFolder, StartUpTwiceKeepsTheSameFolder) {
  std::string before = appFolder();
  KSysTools::startUp();
  KSysTools::startUp();
  EXPECT_EQ(appFolder(), before);
  // The folder is absolute. Indexing an empty std::string at 0 yields a null character, so an
  // empty folder fails here instead of reading out of range.
  EXPECT_EQ(before[0], '/');
}

TEST(ConvertSlashes, TurnsBackslashesIntoSlashesAndReturnsTheLength) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"a\\b/c\\d.png", "a/b/c/d.png"},
      {"\\\\server\\share", "//server/share"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case &c : cases) {
    // The conversion writes into the text it is given, and string literals must not be modified,
    // so each case works on its own copy. The + 1 takes the terminator along.
    std::vector<char> text(c.in, c.in + strlen(c.in) + 1);
    // One character replaces one character, so the length returned equals that of the input:
    // "a\\b/c\\d.png" is 11 characters before and after.
    EXPECT_EQ(KSysTools::convertSlashes(text.data()), static_cast<int>(strlen(c.in)));
    EXPECT_STREQ(text.data(), c.out);
  }
  EXPECT_EQ(KSysTools::convertSlashes(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Special folders: every test points HOME and the XDG variables into a
// temporary folder, so nothing outside it is touched.
// ---------------------------------------------------------------------------

class SpecialFolders : public ::testing::Test {
 protected:
  // The order of these members matters: m_home is built from m_temp, and the HOME variable from
  // m_home. Destruction runs in reverse, so the variables are dealt with while the folder object
  // still exists.
  TempFolder m_temp;
  std::string m_home = m_temp / "home";
  ScopedEnv m_homeVariable{"HOME", m_home.c_str()};
  // Null leaves the variable without a value, so the tests start from the defaults below HOME
  // whatever the developer's session has set. Single tests put a second ScopedEnv on top of this
  // one.
  ScopedEnv m_dataVariable{"XDG_DATA_HOME", nullptr};
  ScopedEnv m_configVariable{"XDG_CONFIG_HOME", nullptr};

  // Only the home folder itself is made. ".local/share" and "Documents" are left out on purpose,
  // so the tests can see them being created. A fatal failure here keeps the test body from
  // running.
  void SetUp() override { ASSERT_TRUE(testfiles::makeFolder(m_home)); }
  static bool isFolder(const std::string &path) {
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as one; a missing path gives
    // false.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
};

TEST_F(SpecialFolders, AppDataFolderDefaultsToLocalShareAndIsCreated) {
  std::string folder = KSysTools::getAppDataFolder();
  EXPECT_EQ(folder, m_home + "/.local/share");
  EXPECT_TRUE(isFolder(folder));
}

TEST_F(SpecialFolders, AppDataFolderFollowsAnAbsoluteXdgDataHome) {
  // None of the three levels exists yet, so the missing parents have to be created as well.
  std::string data = m_temp / "xdg/data/deep";
  ScopedEnv variable("XDG_DATA_HOME", data.c_str());
  EXPECT_EQ(std::string(KSysTools::getAppDataFolder()), data);
  EXPECT_TRUE(isFolder(data));
}

TEST_F(SpecialFolders, ARelativeXdgDataHomeIsIgnored) {
  ScopedEnv variable("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(std::string(KSysTools::getAppDataFolder()), m_home + "/.local/share");
}

TEST_F(SpecialFolders, DocumentsFolderDefaultsToDocumentsAndIsCreated) {
  std::string folder = KSysTools::getDocumentsFolder();
  EXPECT_EQ(folder, m_home + "/Documents");
  EXPECT_TRUE(isFolder(folder));
}

TEST_F(SpecialFolders, DocumentsFolderComesFromUserDirs) {
  ASSERT_TRUE(testfiles::makeFolder(m_home + "/.config"));
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"", m_home + "/My Papers"},
      {"XDG_DOCUMENTS_DIR=\"" + m_temp.path() + "/elsewhere/docs\"", m_temp.path() + "/elsewhere/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Quoted \\\"name\\\"\"", m_home + "/Quoted \"name\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", m_home},
      {"XDG_DOCUMENTS_DIR=\"relative\"", m_home + "/Documents"},  // neither absolute nor $HOME: ignored
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated", m_home + "/Documents"},
  };
  // The same file is rewritten for each case within one process, so getDocumentsFolder has to read
  // it anew on each call; a remembered answer would fail from the second case on.
  for (const Case &c : cases) {
    // A comment and another key come before the line under test, so the reader must pass over both
    // to find the documents entry.
    std::string file = "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + c.line + "\n";
    ASSERT_TRUE(testfiles::writeFile(m_home + "/.config/user-dirs.dirs", file));
    std::string folder = KSysTools::getDocumentsFolder();
    EXPECT_EQ(folder, c.expected) << c.line;
    EXPECT_TRUE(isFolder(folder)) << c.line;
  }
}

TEST_F(SpecialFolders, UserDirsAreReadFromXdgConfigHome) {
  std::string config = m_temp / "config";
  ASSERT_TRUE(testfiles::makeFolder(config));
  // The home folder has no ".config" in this test, so "Texts" can only come from the file below
  // XDG_CONFIG_HOME. $HOME inside that file still means m_home.
  ASSERT_TRUE(testfiles::writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Texts\"\n"));
  ScopedEnv variable("XDG_CONFIG_HOME", config.c_str());
  EXPECT_EQ(std::string(KSysTools::getDocumentsFolder()), m_home + "/Texts");
}

TEST_F(SpecialFolders, FoldersThatCannotBeCreatedFallBackToTheExecutablesFolder) {
  // HOME names a plain file: nothing can be created below it.
  std::string file = m_temp / "not-a-folder";
  ASSERT_TRUE(testfiles::writeFile(file, "x"));
  ScopedEnv home("HOME", file.c_str());
  // The fallback ends in a slash, whereas the folders returned on success in the tests above do
  // not. Code that appends "/name" must expect both forms.
  EXPECT_EQ(std::string(KSysTools::getAppDataFolder()), appFolder() + "/");
  EXPECT_EQ(std::string(KSysTools::getDocumentsFolder()), appFolder() + "/");
}

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------

namespace {
std::vector<std::pair<std::string, std::string>> s_boxes;
// Building a std::string from a null pointer is undefined, so this hook relies on showMessageBox
// passing empty texts in place of null ones. The second box below tests exactly that.
void recordBox(const char *caption, const char *text) { s_boxes.emplace_back(caption, text); }
}  // namespace

TEST(MessageBox, GoesThroughTheHook) {
  s_boxes.clear();
  KSysTools::setMessageBoxHook(recordBox);
  KSysTools::showMessageBox("Caption", "Text of the box");
  KSysTools::showMessageBox(nullptr, nullptr);
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // hook installed for later tests.
  KSysTools::setMessageBoxHook(nullptr);
  ASSERT_EQ(s_boxes.size(), 2u);
  EXPECT_EQ(s_boxes[0].first, "Caption");
  EXPECT_EQ(s_boxes[0].second, "Text of the box");
  EXPECT_EQ(s_boxes[1].first, "");
  EXPECT_EQ(s_boxes[1].second, "");
}

TEST(MessageBox, WithoutHookOrDisplayWritesToStandardError) {
  struct Case {
    const char *display;
    const char *driver;
  } cases[] = {
      {nullptr, nullptr},  // no display at all
      {":0", "dummy"},     // SDL told to draw nowhere
      {":0", "offscreen"},
  };
  KSysTools::setMessageBoxHook(nullptr);
  for (const Case &c : cases) {
    ScopedEnv display("DISPLAY", c.display);
    // Cleared for each case; otherwise a developer's Wayland session could count as a display and
    // open a real box. The cases with ":0" show that a display variable alone is not enough when
    // the driver draws nowhere.
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    ::testing::internal::CaptureStderr();
    KSysTools::showMessageBox("Headless caption", "headless text");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Headless caption"), std::string::npos) << err;
    EXPECT_NE(err.find("headless text"), std::string::npos) << err;
  }
}

// ---------------------------------------------------------------------------
// wait
// ---------------------------------------------------------------------------

namespace {
int s_pumped = 0;
void countPump() { s_pumped++; }
}  // namespace

TEST(Wait, ZeroReturnsAfterOneMeasurementWithoutPumping) {
  KSysTools::setMessagePump(countPump);
  s_pumped = 0;
  KSysTools::wait(0, true);
  // A negative time behaves like zero: the pump is not called even though pumping is asked for.
  KSysTools::wait(-5, true);
  EXPECT_EQ(s_pumped, 0);
  KSysTools::setMessagePump(nullptr);
}

TEST(Wait, WaitsAtLeastTheTimeAndPumpsOnlyWhenAsked) {
  KSysTools::setMessagePump(countPump);
  s_pumped = 0;
  uint32_t start = KSysTools::getTimeMs();
  KSysTools::wait(20, true);
  // Only a lower bound is checked, since a busy machine may take longer. For the same reason the
  // pump count below is merely required to be above zero.
  EXPECT_GE(KSysTools::getTimeMs() - start, 20u);
  EXPECT_GT(s_pumped, 0);

  s_pumped = 0;
  start = KSysTools::getTimeMs();
  KSysTools::wait(10, false);
  EXPECT_GE(KSysTools::getTimeMs() - start, 10u);
  EXPECT_EQ(s_pumped, 0);
  KSysTools::setMessagePump(nullptr);

  // No pump installed: nothing to call, the wait still ends.
  KSysTools::wait(5, true);
}

// ---------------------------------------------------------------------------
// openUrl / openDocument: the opener is replaced by a small script that
// records the arguments it was given.
// ---------------------------------------------------------------------------

class OpenUrl : public ::testing::Test {
 protected:
  TempFolder m_temp;
  std::string m_script = m_temp / "opener";

  void SetUp() override {
    // The argument is written first, then the argument count goes into a temporary file that is
    // renamed. A rename shows up in one step, so once ".count" exists, both files are complete.
    // printf adds no newline, so ".arg" holds the exact text, while echo ends the count with one.
    std::string script =
        "#!/bin/sh\n"
        "printf '%s' \"$1\" > \"$0.arg\"\n"
        "echo $# > \"$0.tmp\" && mv \"$0.tmp\" \"$0.count\"\n";
    ASSERT_TRUE(testfiles::writeFile(m_script, script));
    ASSERT_EQ(chmod(m_script.c_str(), 0700), 0);
    kengine::platform::setLauncherProgram(m_script);
  }
  // Runs even after a failed assertion in the test body, so the script path does not stay behind
  // for LauncherArguments, which expects xdg-open.
  void TearDown() override { kengine::platform::setLauncherProgram(""); }

  // Waits (up to 5 s) for the opener to have run; false when it never did.
  bool waitForOpener() {
    // 500 rounds of 10 ms make the 5 seconds. Polling is needed because the opener is a process of
    // its own and may still be running when the call returns.
    for (int i = 0; i < 500; i++) {
      if (testfiles::exists(m_script + ".count")) return true;
      usleep(10 * 1000);
    }
    return false;
  }
};

TEST_F(OpenUrl, HandsTheTextUnchangedAsOneArgumentWithoutAShell) {
  std::string marker = m_temp / "touched";
  // Each part would show if a shell read the text: ";", "$(...)" and the backquotes would create
  // the marker file, the quotes would vanish and "*" could expand. Equal text and a missing marker
  // together prove that none of this happened.
  std::string url = "http://example.com/?a=1&b=2;touch " + marker + " | $(touch " + marker + ") `touch " + marker +
                    "` 'quoted' \"double\" *";
  KSysTools::openUrl(url.c_str(), true);
  ASSERT_TRUE(waitForOpener());
  EXPECT_EQ(testfiles::readFile(m_script + ".count"), "1\n");
  EXPECT_EQ(testfiles::readFile(m_script + ".arg"), url);
  EXPECT_FALSE(testfiles::exists(marker));
}

TEST_F(OpenUrl, OpenDocumentDoesTheSameAndLongTextsAreCut) {
  std::string path(3000, 'd');
  KSysTools::openDocument(path.c_str(), false);
  ASSERT_TRUE(waitForOpener());
  // Of the 3000 characters the first 2047 arrive and the rest is dropped without an error, so a
  // long path reaches the opener as a different path.
  EXPECT_EQ(testfiles::readFile(m_script + ".arg"), std::string(2047, 'd'));
}

TEST_F(OpenUrl, NullTextStartsNothing) {
  KSysTools::openUrl(nullptr, false);
  KSysTools::openDocument(nullptr, false);
  // Nothing to wait for: the absence of a start can only be watched for a while.
  usleep(100 * 1000);
  EXPECT_FALSE(testfiles::exists(m_script + ".count"));
}

TEST(LauncherArguments, AreTheOpenerAndTheText) {
  // The text stays one element despite its space; nothing is split or quoted.
  std::vector<std::string> expected = {"xdg-open", "file:///tmp/a b.pdf"};
  EXPECT_EQ(kengine::platform::launcherArguments("file:///tmp/a b.pdf"), expected);
}

// ---------------------------------------------------------------------------
// enumerateFiles
// ---------------------------------------------------------------------------

namespace {
std::vector<std::string> s_found;
int s_stopAfter = INT_MAX;
bool collect(const char *name, bool isFolder) {
  s_found.push_back(std::string(name) + (isFolder ? "/" : ""));
  // Returning false ends the listing. The name is stored before the test, so with a limit of 1 the
  // first call stores one name, finds 1 < 1 false and stops.
  return static_cast<int>(s_found.size()) < s_stopAfter;
}
std::vector<std::string> enumerate(const char *pattern, int stopAfter = INT_MAX) {
  // Both variables are set anew on each call, so a limit from an earlier test cannot leak into
  // this one.
  s_found.clear();
  s_stopAfter = stopAfter;
  KSysTools::enumerateFiles(pattern, collect);
  return s_found;
}
}  // namespace

class EnumerateFiles : public ::testing::Test {
 protected:
  TempFolder m_temp;
  void SetUp() override {
    // Each name covers one matching rule: "b.TXT" shows that case counts, "notes" has no dot, and
    // the hidden file shows that a leading dot does not exclude a name from "*".
    for (const char *name : {"a.txt", "b.TXT", "c.txt", "notes", ".hidden.txt"})
      ASSERT_TRUE(testfiles::writeFile(m_temp / name, "x"));
    ASSERT_TRUE(testfiles::makeFolder(m_temp / "dir.txt"));
    // The relative target is resolved from the link's own folder, so it points at the "dir.txt"
    // beside it. The listing expects "link/", which means the folder flag describes the target and
    // not the link.
    ASSERT_EQ(symlink("dir.txt", (m_temp / "link").c_str()), 0);
  }
};

TEST_F(EnumerateFiles, ListsMatchesWithTheirFolderFlag) {
  using List = std::vector<std::string>;
  std::string base = m_temp.path();
  std::string windowsBase = base;
  for (char &c : windowsBase)
    if (c == '/') c = '\\';
  struct Case {
    std::string pattern;
    List expected;
  } cases[] = {
      {base + "/*.txt", {".hidden.txt", "a.txt", "c.txt", "dir.txt/"}},
      {base + "\\*.txt", {".hidden.txt", "a.txt", "c.txt", "dir.txt/"}},  // a Windows separator before the name
      {windowsBase + "\\?.txt", {"a.txt", "c.txt"}},
      {base + "/*", {".hidden.txt", "a.txt", "b.TXT", "c.txt", "dir.txt/", "link/", "notes"}},
      {base + "/notes", {"notes"}},
      // "*.*" is every name, with a dot or not (folders too); a final ".*" may match nothing.
      {base + "/*.*", {".hidden.txt", "a.txt", "b.TXT", "c.txt", "dir.txt/", "link/", "notes"}},
      {windowsBase + "\\*.*", {".hidden.txt", "a.txt", "b.TXT", "c.txt", "dir.txt/", "link/", "notes"}},
      {base + "/not*.*", {"notes"}},
      {base + "/a.*", {"a.txt"}},
      {base + "/*.none", {}},
      {base + "/missing/*", {}},
      {base + "/", {}},
      {base + "/" + std::string(300, 'x') + "*", {}},
      {base + "/" + std::string(300, 'x') + "/*", {}},
  };
  // Vectors compare element by element, so the order counts too: names must arrive sorted by byte
  // value, with ".hidden.txt" before "a.txt" and "dir.txt" before "link".
  for (const Case &c : cases) EXPECT_EQ(enumerate(c.pattern.c_str()), c.expected) << c.pattern;
}

TEST_F(EnumerateFiles, APatternWithoutFolderSearchesTheWorkingDirectory) {
  testfiles::ScopedWorkingDirectory cwd(m_temp.path());
  ASSERT_TRUE(cwd.changed());
  EXPECT_EQ(enumerate("?.txt"), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST_F(EnumerateFiles, StopsWhenTheCallbackReturnsFalse) {
  EXPECT_EQ(enumerate((m_temp / "*").c_str(), 1).size(), 1u);
  // The folder holds seven entries, so a result of three can only come from the callback's stop.
  EXPECT_EQ(enumerate((m_temp / "*").c_str(), 3).size(), 3u);
}

TEST_F(EnumerateFiles, NullPatternOrCallbackDoesNothing) {
  // These calls bypass enumerate(), so names left by an earlier listing must be cleared by hand.
  s_found.clear();
  KSysTools::enumerateFiles(nullptr, collect);
  KSysTools::enumerateFiles((m_temp / "*").c_str(), nullptr);
  EXPECT_TRUE(s_found.empty());
}

// ---------------------------------------------------------------------------
// Byte order
// ---------------------------------------------------------------------------

TEST(ByteOrder, LittleEndianBytesGiveTheirValueOnThisHost) {
  // Lowest byte first: 78 56 34 12 reads as 0x12345678. The arrays fix the order in memory, so the
  // expected values do not depend on the byte order of the host.
  const unsigned char intBytes[4] = {0x78, 0x56, 0x34, 0x12};
  // fe ff ff ff is 0xFFFFFFFE, which is -2 as a signed 32-bit value; likewise the bytes 00 80
  // below form 0x8000, the smallest 16-bit value, -32768. Both check that the sign survives.
  const unsigned char negativeBytes[4] = {0xfe, 0xff, 0xff, 0xff};
  const unsigned char shortBytes[2] = {0x34, 0x12};
  const unsigned char negativeShort[2] = {0x00, 0x80};
  int32_t i;
  int16_t s;
  // memcpy moves the raw bytes into the integer; reading the array through an int pointer could
  // break alignment and aliasing rules.
  memcpy(&i, intBytes, 4);
  EXPECT_EQ(KSysTools::fromLittleInt(i), 0x12345678);
  memcpy(&i, negativeBytes, 4);
  EXPECT_EQ(KSysTools::fromLittleInt(i), -2);
  memcpy(&s, shortBytes, 2);
  EXPECT_EQ(KSysTools::fromLittleShort(s), 0x1234);
  memcpy(&s, negativeShort, 2);
  EXPECT_EQ(KSysTools::fromLittleShort(s), INT16_MIN);
}
