// The scanning primitives of the mesh text formats. They do not parse the
// formats' structure: they search the text for keywords and pull numbers out
// of what follows. Every search and every read stays inside [0, length) of
// the text, which needs no terminator; a keyword, element or number that is
// not there comes back as not found, never as a position outside the text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kengine::mesh {

struct ScanText {
  const char *data;
  size_t length;
};

constexpr size_t kNotFound = SIZE_MAX;

// The first position p with start <= p < length - strlen(keyword) where the
// text holds the keyword's bytes; kNotFound otherwise (also for a start that
// is kNotFound). A space that ends a keyword (of more than one byte) matches
// any white space: space, tab, CR, LF, vertical tab, form feed. A text
// exactly as long as the keyword shows "Missing chunk".
size_t find(const ScanText &text, const char *keyword, size_t start);

// The count written after a keyword: from the keyword's end, the first '-' or
// digit starts a value that runs to the next space (cut at a line end, at
// most 259 characters), read by the atoi rule. -1 when the keyword or a
// digit is missing.
int readCount(const ScanText &text, const char *keyword, size_t start);

// From position, skips to the first '-' or digit; the run of '.', '-' and
// digits there gives the number by the atof rule (readNumber) or the atoi
// rule (readIndex). *next is the first byte after the run. False when there
// is no run, or the run reaches the end of the text.
bool readNumber(const ScanText &text, size_t position, float *value, size_t *next);
bool readIndex(const ScanText &text, size_t position, int *value, size_t *next);

// The atoi and atof rules on [begin, end): the leading number, 0 when there
// is none; atoi clamps to the int range, atof gives an infinity for a number
// too large and 0 for one too small.
int parseInt(const char *begin, const char *end);
double parseDecimal(const char *begin, const char *end);

// What the C library gives for a number [begin, end) (sign, digits, point,
// exponent) outside the range of its type: an infinity with the number's
// sign when it is too large, a zero when it is too small.
double outOfRangeValue(const char *begin, const char *end);

// A double as a float; values beyond the float range become infinities.
float toFloat(double value);

}  // namespace kengine::mesh
