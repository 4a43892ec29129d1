// The scanning primitives of the mesh text formats: keyword search with its
// end rule, counts, numbers and indices, and what they give when the text
// runs out.
#include "mesh/MeshScanner.h"

#include <cmath>
#include <string>

#include "mesh/MeshTestSupport.h"

using namespace kengine::mesh;
using meshtest::MessageLog;

namespace {

ScanText view(const std::string &s) { return ScanText{s.data(), s.size()}; }

}  // namespace

TEST(MeshScanner, FindStopsOneShortOfTheEnd) {
  MessageLog log;
  struct Case {
    std::string text;
    const char *keyword;
    size_t start;
    size_t expected;
  } cases[] = {
      {"ab*KEYcd", "*KEY", 0, 2},
      {"ab*KEYcd", "*KEY", 2, 2},
      {"ab*KEYcd", "*KEY", 3, kNotFound},
      {"*KEY*KEY!", "*KEY", 1, 4},
      {"*key!", "*KEY", 0, kNotFound},              // byte-exact, case-sensitive
      {"abc*KEY", "*KEY", 0, kNotFound},            // the keyword's last byte is the text's last byte
      {"abc*KEY ", "*KEY", 0, 3},                   // one byte more and it is found
      {"ab", "*KEY", 0, kNotFound},                 // text shorter than the keyword
      {"ab*KEYcd", "*KEY", kNotFound, kNotFound},   // searching on from "not found" finds nothing
      {std::string("a\0*KEY\0", 7), "*KEY", 0, 2},  // NUL bytes are ordinary bytes
      // A trailing space matches any white space, and only white space.
      {"*KEY_LIST *KEY\t1", "*KEY ", 0, 10},
      {"*KEY\r\n1", "*KEY ", 0, 0},
      {"*KEY\n1", "*KEY ", 0, 0},
      {"*KEY_1 *KEY", "*KEY ", 0, kNotFound},  // the last keyword has nothing after it
  };
  for (const Case &c : cases) EXPECT_EQ(find(view(c.text), c.keyword, c.start), c.expected) << c.text;
  EXPECT_TRUE(log.all().empty()) << log.joined();
}

TEST(MeshScanner, TextAsLongAsTheKeywordShowsMissingChunk) {
  MessageLog log;
  EXPECT_EQ(find(view("*KEY"), "*KEY", 0), kNotFound);
  EXPECT_EQ(log.all(), std::vector<std::string>{"Missing chunk|*KEY"});
}

TEST(MeshScanner, ReadCount) {
  MessageLog log;
  struct Case {
    std::string text;
    const char *keyword;
    int expected;
  } cases[] = {
      {"*MESH_NUMVERTEX 8\r\n\t\t*MESH_NUMFACES 12", "*MESH_NUMVERTEX", 8},  // cut at the line end
      {"*MESH_NUMFACES 12\r\n", "*MESH_NUMFACES ", 12},
      {"*MESH_NUMFACES\t12\r\n", "*MESH_NUMFACES ", 12},  // a keyword's trailing space is any white space
      {"*MESH_NUMFACES12 4", "*MESH_NUMFACES ", -1},
      {"*N 42 7", "*N", 42},   // runs to the next space
      {"*N 42", "*N", 42},     // or to the end of the text
      {"*N =-5;", "*N", -5},   // skips to the first '-' or digit
      {"*N abc 7x", "*N", 7},  // atoi stops at the first non-digit
      {"*N 2.9 ", "*N", 2},
      {"*N no digits", "*N", -1},
      {"*N 99999999999 ", "*N", 2147483647},  // clamped, never overflowed
      {"*N -99999999999 ", "*N", -2147483647 - 1},
      {"nothing here", "*N", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(readCount(view(c.text), c.keyword, 0), c.expected) << c.text;
}

TEST(MeshScanner, ReadNumberAndIndex) {
  struct Case {
    std::string text;
    size_t position;
    bool found;
    float number;
    int index;
    size_t next;
  } cases[] = {
      {"\t-10.5000\t", 0, true, -10.5f, -10, 9},
      {"A:    12 B", 0, true, 12.0f, 12, 8},
      {"x 2.5 ", 0, true, 2.5f, 2, 5},     // an index by the atoi rule
      {"1.5e-3 ", 0, true, 1.5f, 1, 3},    // no exponents: the run stops at 'e'
      {"1.5e-3 ", 3, true, -3.0f, -3, 6},  // and the next value starts at the -3
      {"1-2 ", 0, true, 1.0f, 1, 3},       // a run of digits and '-' reads its leading number
      {"-. ", 0, true, 0.0f, 0, 2},        // a run that holds no number reads 0
      {".5 ", 0, true, 5.0f, 5, 2},        // a run starts at a '-' or a digit
      {"  7", 0, false, 0, 0, 0},          // the run reaches the end of the text
      {"abc", 0, false, 0, 0, 0},
      {"", 0, false, 0, 0, 0},
      {"12 ", 5, false, 0, 0, 0},  // a position past the end
  };
  for (const Case &c : cases) {
    float number = -99;
    int index = -99;
    size_t next = 0, nextIndex = 0;
    EXPECT_EQ(readNumber(view(c.text), c.position, &number, &next), c.found) << c.text;
    EXPECT_EQ(readIndex(view(c.text), c.position, &index, &nextIndex), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(index, c.index) << c.text;
    EXPECT_EQ(next, c.next) << c.text;
    EXPECT_EQ(nextIndex, c.next) << c.text;
  }
}

TEST(MeshScanner, NumbersTooLargeForAFloatAreInfinite) {
  std::string huge = std::string(400, '9') + " ";
  float value = 0;
  size_t next;
  ASSERT_TRUE(readNumber(view(huge), 0, &value, &next));
  EXPECT_TRUE(std::isinf(value));
  ASSERT_TRUE(readNumber(view("-1" + huge), 0, &value, &next));
  EXPECT_TRUE(std::isinf(value) && value < 0);
  ASSERT_TRUE(readNumber(view("0." + std::string(400, '0') + "1 "), 0, &value, &next));
  EXPECT_EQ(value, 0.0f);
}
