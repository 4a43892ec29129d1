/*
 * Finds keywords in a length-bounded text and turns the digits after them into numbers. Callers
 * pass each returned position into the next search or read, so a walk through a file moves forward
 * only. The readers work in two steps: they mark off the characters of a number, then hand that
 * range to parseInt or parseDecimal, which need no terminator. No state is kept between calls.
 */
#include "mesh/MeshScanner.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "KSysTools.h"

namespace kengine::mesh {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first '-' or digit at or after position, or kNotFound.
size_t skipToNumber(const ScanText &text, size_t position) {
  for (size_t p = position; p < text.length; ++p)
    if (text.data[p] == '-' || isDigit(text.data[p])) return p;
  return kNotFound;
}

// The end of the run of '.', '-' and digits that starts at position; kNotFound
// when the run reaches the end of the text.
size_t runEnd(const ScanText &text, size_t position) {
  // The character at position is already known to belong to the run, so the scan starts one
  // further on.
  size_t p = position + 1;
  while (p < text.length && (text.data[p] == '.' || text.data[p] == '-' || isDigit(text.data[p]))) ++p;
  return p < text.length ? p : kNotFound;
}

}  // namespace

size_t find(const ScanText &text, const char *keyword, size_t start) {
  size_t length = strlen(keyword);
  // Passing kNotFound through lets a caller chain searches and test only the last result.
  if (length == 0 || start == kNotFound) return kNotFound;
  if (text.length == length) {
    KSysTools::showMessageBox("Missing chunk", keyword);
    return kNotFound;
  }
  if (text.length < length) return kNotFound;
  // The bound is strict: with "xab" and "ab", last is 1, so only position 0 is tried and the match
  // at 1 is not reported. At least one byte therefore follows any match.
  size_t last = text.length - length;  // positions below this one may match
  // A keyword's trailing space stands for any white space: editors and map
  // compilers put a tab or a line end after a keyword where others put a space.
  bool anySpaceAfter = length > 1 && keyword[length - 1] == ' ';
  size_t exact = anySpaceAfter ? length - 1 : length;
  const char *data = text.data;
  for (size_t p = start; p < last;) {
    // memchr jumps to the next place where the first byte fits, and only there is the rest
    // compared.
    const void *hit = memchr(data + p, keyword[0], last - p);
    if (!hit) break;
    p = static_cast<size_t>(static_cast<const char *>(hit) - data);
    if (memcmp(data + p, keyword, exact) == 0 && (!anySpaceAfter || isSpace(data[p + exact]))) return p;
    ++p;
  }
  return kNotFound;
}

int readCount(const ScanText &text, const char *keyword, size_t start) {
  size_t p = find(text, keyword, start);
  if (p == kNotFound) return -1;
  size_t begin = skipToNumber(text, p + strlen(keyword));
  if (begin == kNotFound) return -1;
  // A one-byte keyword matches literally, so this stops at a space but not at a tab or line end;
  // the loop below handles line ends.
  size_t end = find(text, " ", begin);
  if (end == kNotFound) end = text.length;
  for (size_t q = begin; q < end; ++q)
    if (text.data[q] == '\r' || text.data[q] == '\n') {
      end = q;
      break;
    }
  if (end - begin > 259) end = begin + 259;
  return parseInt(text.data + begin, text.data + end);
}

bool readNumber(const ScanText &text, size_t position, float *value, size_t *next) {
  size_t begin = skipToNumber(text, position);
  if (begin == kNotFound) return false;
  size_t end = runEnd(text, begin);
  if (end == kNotFound) return false;
  *value = toFloat(parseDecimal(text.data + begin, text.data + end));
  *next = end;
  return true;
}

bool readIndex(const ScanText &text, size_t position, int *value, size_t *next) {
  // The whole run is consumed although parseInt stops at the point: "3.7" gives 3 and *next lies
  // after the 7. On failure neither output is written.
  size_t begin = skipToNumber(text, position);
  if (begin == kNotFound) return false;
  size_t end = runEnd(text, begin);
  if (end == kNotFound) return false;
  *value = parseInt(text.data + begin, text.data + end);
  *next = end;
  return true;
}

int parseInt(const char *begin, const char *end) {
  const char *p = begin;
  while (p < end && isSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  long long value = 0;
  for (; p < end && isDigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    // Clamping at every digit keeps the product within long long. The limit is INT_MAX + 1 so that
    // "-2147483648" still negates to INT_MIN, while the same digits without a sign become INT_MAX
    // below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

double parseDecimal(const char *begin, const char *end) {
  const char *p = begin;
  while (p < end && isSpace(*p)) ++p;
  if (p < end && *p == '+') ++p;  // from_chars takes '-' itself, never '+'
  double value = 0.0;
  std::from_chars_result r = std::from_chars(p, end, value);
  // from_chars leaves value untouched when out of range, but r.ptr still marks the number's end,
  // so the text itself decides between infinity and zero.
  if (r.ec == std::errc::result_out_of_range) return outOfRangeValue(p, r.ptr);
  if (r.ec != std::errc()) return 0.0;
  return value;
}

double outOfRangeValue(const char *begin, const char *end) {
  bool negative = begin < end && *begin == '-';
  bool exponent = false, negativeExponent = false, nonZeroWhole = false, inFraction = false;
  for (const char *q = begin; q < end; ++q) {
    if (*q == 'e' || *q == 'E') {
      exponent = true;
      negativeExponent = q + 1 < end && q[1] == '-';
      break;
    }
    if (*q == '.') inFraction = true;
    if (!inFraction && isDigit(*q) && *q != '0') nonZeroWhole = true;
  }
  // An exponent's sign decides first: "1e400" is large, "-1e-400" becomes -0.0. Without an
  // exponent, a nonzero digit before the point means large.
  bool large = exponent ? !negativeExponent : nonZeroWhole;
  double magnitude = large ? HUGE_VAL : 0.0;
  return negative ? -magnitude : magnitude;
}

float toFloat(double value) {
  // Converting a double beyond the float range is undefined in C++, so the limits are tested
  // before the cast.
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(value);
}

}  // namespace kengine::mesh
