#include "KIniFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/TestFiles.h"

namespace {

// A level-style file with CR LF line ends and the reader's known quirks.
const char kLevel[] =
    "[GENERAL]\r\n"
    "name=Desert One\r\n"
    "worms=3\r\n"
    "empty=\r\n"
    "next=7\r\n"
    "spaced = 4\r\n"
    ";commented=9\r\n"
    "xpos=11\r\n"
    "pos=12\r\n"
    "number= -12abc\r\n"
    "plus=+7\r\n"
    "word=abc\r\n"
    "huge=99999999999\r\n"
    "tiny=-99999999999\r\n"
    "[1_WORM]\r\n"
    "speed=5\r\n"
    "[11_WORM]\r\n"
    "speed=6\r\n"
    "onlyhere=1\r\n"
    "[GENERAL]\r\n"
    "late=1\r\n"
    "[END]\r\n"
    "last=tail";

std::string lookup(KIniFile &ini, const char *section, const char *key, bool *found) {
  char buffer[64];
  *found = ini.getString(section, key, buffer, sizeof(buffer));
  return buffer;
}

}  // namespace

class IniLevel : public ::testing::Test {
 protected:
  KIniFile m_ini;
  void SetUp() override { ASSERT_TRUE(m_ini.loadFromMemory(kLevel, static_cast<int>(strlen(kLevel)))); }
};

TEST_F(IniLevel, GetStringFollowsTheSubstringRules) {
  struct Case {
    const char *section;
    const char *key;
    bool found;
    const char *value;
  } cases[] = {
      {"GENERAL", "name", true, "Desert One"},
      {"GENERAL", "empty", true, ""},    // the next line is not part of it
      {"GENERAL", "spaced", false, ""},  // nothing is trimmed
      {"GENERAL", "spaced ", true, " 4"},
      {"GENERAL", ";commented", true, "9"},
      {"GENERAL", "commented", true, "9"},  // no comment syntax
      {"GENERAL", "pos", true, "11"},       // found at the end of xpos, which comes first
      {"1_WORM", "speed", true, "5"},       // not inside the header [11_WORM]
      {"11_WORM", "speed", true, "6"},
      {"GENERAL", "onlyhere", false, ""},  // in a later section
      {"1_WORM", "onlyhere", false, ""},
      {"GENERAL", "late", false, ""},  // only the first header is searched
      {"END", "last", true, "tail"},   // up to the end of the text
      {"MISSING", "name", false, ""},
      {"general", "name", false, ""},  // case-sensitive
      {"GENERAL", "NAME", false, ""},
      {"GENERAL", "", true, "Desert One"},  // the empty key finds the first '='
      {"", "name", false, ""},
  };
  for (const Case &c : cases) {
    bool found;
    std::string value = lookup(m_ini, c.section, c.key, &found);
    EXPECT_EQ(found, c.found) << c.section << "/" << c.key;
    EXPECT_EQ(value, c.value) << c.section << "/" << c.key;
  }
}

TEST_F(IniLevel, GetIntReadsLikeAtoi) {
  struct Case {
    const char *key;
    int defaultValue;
    int expected;
  } cases[] = {
      {"worms", 5, 3}, {"empty", 5, 0},      {"missing", 5, 5},    {"number", 5, -12}, {"plus", 5, 7},
      {"word", 5, 0},  {"huge", 5, INT_MAX}, {"tiny", 5, INT_MIN}, {"name", 5, 0},     {"pos", 5, 11},
  };
  for (const Case &c : cases) EXPECT_EQ(m_ini.getInt("GENERAL", c.key, c.defaultValue), c.expected) << c.key;
  EXPECT_EQ(m_ini.getInt("NOSECTION", "worms", -3), -3);
}

TEST_F(IniLevel, ValuesAreCutToTheBuffer) {
  char buffer[8];
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_TRUE(m_ini.getString("GENERAL", "name", buffer, 4));
  EXPECT_STREQ(buffer, "Des");
  EXPECT_EQ(buffer[4], 'x');  // nothing written past bufferSize

  // The whole buffer is cleared before the lookup.
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_TRUE(m_ini.getString("GENERAL", "worms", buffer, sizeof(buffer)));
  for (size_t i = 1; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], 0) << i;

  // A buffer of 1 or less is left alone.
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_FALSE(m_ini.getString("GENERAL", "name", buffer, 1));
  EXPECT_FALSE(m_ini.getString("GENERAL", "name", buffer, 0));
  EXPECT_FALSE(m_ini.getString("GENERAL", "name", buffer, -4));
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_FALSE(m_ini.getString("GENERAL", "name", nullptr, 16));
}

TEST_F(IniLevel, NullNamesAreNotFound) {
  char buffer[16];
  EXPECT_FALSE(m_ini.getString(nullptr, "name", buffer, sizeof(buffer)));
  EXPECT_FALSE(m_ini.getString("GENERAL", nullptr, buffer, sizeof(buffer)));
  EXPECT_EQ(m_ini.getInt(nullptr, nullptr, 9), 9);
}

TEST(IniLineEnds, AValueEndsAtTheFirstCrOrLf) {
  struct Case {
    const char *text;
    const char *value;
    const char *other;
  } cases[] = {
      {"[a]\r\nk=v\r\nz=w\r\n", "v", "w"},  // CR LF
      {"[a]\nk=v\nz=w\n", "v", "w"},        // LF alone
      {"[a]\rk=v\rz=w", "v", "w"},          // CR alone
      {"[a]\nk=\nz=w", "", "w"},
  };
  for (const Case &c : cases) {
    KIniFile ini;
    ASSERT_TRUE(ini.loadFromMemory(c.text, static_cast<int>(strlen(c.text))));
    char buffer[32];
    EXPECT_TRUE(ini.getString("a", "k", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, c.value);
    EXPECT_TRUE(ini.getString("a", "z", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, c.other);
  }
  // With LF line ends a later section still ends the earlier one.
  KIniFile ini;
  const char text[] = "[a]\nx=1\n[b]\nk=2\n";
  ASSERT_TRUE(ini.loadFromMemory(text, static_cast<int>(strlen(text))));
  EXPECT_EQ(ini.getInt("a", "k", -1), -1);
  EXPECT_EQ(ini.getInt("b", "k", -1), 2);
}

TEST(IniNames, LongSectionAndKeyNamesAreHeldWhole) {
  std::string section(300, 's');
  std::string key(400, 'k');
  std::string text = "[" + section + "]\r\n" + key + "=42\r\n";
  KIniFile ini;
  ASSERT_TRUE(ini.loadFromMemory(text.c_str(), static_cast<int>(text.size())));
  EXPECT_EQ(ini.getInt(section.c_str(), key.c_str(), 0), 42);
  // A name that differs only after character 255 is another name.
  std::string otherKey = key.substr(0, 300) + "x";
  EXPECT_EQ(ini.getInt(section.c_str(), otherKey.c_str(), -1), -1);
}

TEST(IniLoad, NothingLoadedGivesFalseAndZero) {
  KIniFile ini;
  char buffer[16];
  EXPECT_FALSE(ini.getString("a", "k", buffer, sizeof(buffer)));
  EXPECT_EQ(ini.getInt("a", "k", 5), 0);  // 0, not the default
}

TEST(IniLoad, FromMemoryCopiesExactlyLengthBytes) {
  const char text[] = "[a]\r\nk=value and more";
  KIniFile ini;
  ASSERT_TRUE(ini.loadFromMemory(text, 10));  // "[a]\r\nk=val"
  char buffer[32];
  EXPECT_TRUE(ini.getString("a", "k", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "val");

  EXPECT_TRUE(ini.loadFromMemory("", 0));  // an empty text is loaded, and holds nothing
  EXPECT_FALSE(ini.getString("a", "k", buffer, sizeof(buffer)));
  EXPECT_EQ(ini.getInt("a", "k", 5), 5);

  EXPECT_FALSE(ini.loadFromMemory(nullptr, 5));
  EXPECT_FALSE(ini.loadFromMemory(text, -1));
  EXPECT_EQ(ini.getInt("a", "k", 5), 0);

  ASSERT_TRUE(ini.loadFromMemory(text, static_cast<int>(strlen(text))));
  ini.release();
  EXPECT_EQ(ini.getInt("a", "k", 5), 0);
  ini.release();
}

class IniFiles : public ::testing::Test {
 protected:
  testfiles::TempFolder m_temp;
};

TEST_F(IniFiles, LoadsAFileFromDisk) {
  ASSERT_TRUE(testfiles::writeFile(m_temp / "map1.ini", kLevel));
  KIniFile ini;
  ASSERT_TRUE(ini.load((m_temp / "map1.ini").c_str()));
  EXPECT_EQ(ini.getInt("GENERAL", "worms", 0), 3);
  EXPECT_EQ(ini.getInt("END", "last", 0), 0);
  char buffer[16];
  EXPECT_TRUE(ini.getString("END", "last", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "tail");
}

TEST_F(IniFiles, AFailedLoadDropsTheOldText) {
  ASSERT_TRUE(testfiles::writeFile(m_temp / "empty.ini", ""));
  ASSERT_TRUE(testfiles::makeFolder(m_temp / "folder.ini"));
  for (std::string name : {m_temp / "missing.ini", m_temp / "empty.ini", m_temp / "folder.ini"}) {
    KIniFile ini;
    ASSERT_TRUE(ini.loadFromMemory(kLevel, static_cast<int>(strlen(kLevel))));
    EXPECT_FALSE(ini.load(name.c_str())) << name;
    EXPECT_EQ(ini.getInt("GENERAL", "worms", 5), 0) << name;
  }
  KIniFile ini;
  EXPECT_FALSE(ini.load(nullptr));
}

TEST_F(IniFiles, ABinaryFileGivesDefaultsAndNothingWorse) {
  // Bytes of every value, brackets and equals signs included, no line ends at the end.
  std::string bytes;
  unsigned state = 12345;
  for (int i = 0; i < 4096; i++) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  bytes += "[GENERAL]k=";
  ASSERT_TRUE(testfiles::writeFile(m_temp / "binary.ini", bytes));
  KIniFile ini;
  ASSERT_TRUE(ini.load((m_temp / "binary.ini").c_str()));
  char buffer[64];
  EXPECT_FALSE(ini.getString("GENERAL", "name", buffer, sizeof(buffer)));
  EXPECT_EQ(ini.getInt("GENERAL", "worms", 5), 5);
  // The text ends at its first NUL byte, as for any C string.
  std::string noZero = bytes;
  for (char &c : noZero)
    if (!c) c = 1;
  ASSERT_TRUE(ini.loadFromMemory(noZero.c_str(), static_cast<int>(noZero.size())));
  EXPECT_TRUE(ini.getString("GENERAL", "k", buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "");
}
