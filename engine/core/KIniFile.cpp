#include "KIniFile.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "KDataFile.h"
#include "core/FileRead.h"

// No INI file is anywhere near this long; a larger file is refused before
// anything is read, instead of being held whole in memory.
static const size_t kLargestFile = 8 << 20;

KIniFile::KIniFile() : m_text(nullptr), m_length(0) {}

KIniFile::~KIniFile() { release(); }

void KIniFile::release() {
  delete[] m_text;
  m_text = nullptr;
  m_length = 0;
}

bool KIniFile::load(const char *fileName) {
  release();
  std::vector<unsigned char> bytes;
  kengine::core::ReadFailure failure = kengine::core::readWholeFile(fileName, kLargestFile, &bytes);
  // A text of its own, NUL-terminated; a failed read holds no text at all
  // (a part of a file is never taken for the whole).
  char *text = nullptr;
  if (failure == kengine::core::ReadFailure::None) {
    text = new (std::nothrow) char[bytes.size() + 1];
    if (!text) failure = kengine::core::ReadFailure::NoMemory;
  }
  if (failure != kengine::core::ReadFailure::None) {
    kengine::core::logRefusedLoad("INI file", fileName, kengine::core::readFailureText(failure));
    return false;
  }
  memcpy(text, bytes.data(), bytes.size());
  text[bytes.size()] = 0;
  m_text = text;
  m_length = static_cast<int>(bytes.size());
  return true;
}

bool KIniFile::loadFromMemory(const char *text, int length) {
  release();
  if (length < 0 || (!text && length > 0)) return false;
  char *copy = new (std::nothrow) char[static_cast<size_t>(length) + 1];
  if (!copy) return false;
  if (length > 0) memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = 0;
  m_text = copy;
  m_length = length;
  return true;
}

// The first "[section]" in the text, found without building the string, so
// that a lookup never needs memory.
static const char *findHeader(const char *text, const char *section) {
  size_t length = strlen(section);
  for (const char *p = strchr(text, '['); p; p = strchr(p + 1, '['))
    if (strncmp(p + 1, section, length) == 0 && p[1 + length] == ']') return p;
  return nullptr;
}

// The first "key=" at or after from.
static const char *findKey(const char *from, const char *key) {
  size_t length = strlen(key);
  for (const char *p = from; (p = strstr(p, key)) != nullptr; p++) {
    if (p[length] == '=') return p;
    if (!*p) break;
  }
  return nullptr;
}

bool KIniFile::getString(const char *section, const char *key, char *buffer, int bufferSize) {
  if (bufferSize <= 1 || !buffer) return false;
  memset(buffer, 0, static_cast<size_t>(bufferSize));
  if (!m_text || !section || !key) return false;

  const char *headerStart = findHeader(m_text, section);
  if (!headerStart) return false;

  const char *patternStart = findKey(headerStart, key);
  if (!patternStart) return false;

  // A '[' at the start of a line between the two opens a later section.
  for (const char *p = headerStart; p + 1 < patternStart; p++)
    if ((p[0] == '\r' || p[0] == '\n') && p[1] == '[') return false;

  // The value ends at the first CR or LF, or at the end of the text.
  const char *value = patternStart + strlen(key) + 1;
  size_t valueLength = strcspn(value, "\r\n");
  if (valueLength > static_cast<size_t>(bufferSize) - 1) valueLength = static_cast<size_t>(bufferSize) - 1;
  memcpy(buffer, value, valueLength);
  buffer[valueLength] = 0;
  return true;
}

int KIniFile::getInt(const char *section, const char *key, int defaultValue) {
  if (!m_text) return 0;
  char value[256];
  if (!getString(section, key, value, sizeof(value))) return defaultValue;

  // As atoi: leading white space, an optional sign, decimal digits. Numbers
  // beyond the int range are held at its ends instead of overflowing.
  const char *p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long number = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    number = number * 10 + (*p - '0');
    if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(number);
}
