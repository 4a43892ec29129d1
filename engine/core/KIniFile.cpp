#include "KIniFile.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "KDataFile.h"

// No INI file is anywhere near this long; a larger file is refused before
// anything is read, instead of being held whole in memory.
static const int kLargestFile = 8 << 20;

KIniFile::KIniFile() : m_text(nullptr), m_length(0) {}

KIniFile::~KIniFile() { release(); }

void KIniFile::release() {
  delete[] m_text;
  m_text = nullptr;
  m_length = 0;
}

bool KIniFile::load(const char *fileName) {
  release();
  KDataFile file;
  if (file.open(fileName, K_FILE_READMODE) != K_FILE_OK) return false;
  int size = 0;
  if (file.seek(0, 2) != K_FILE_OK || file.tell(&size) != K_FILE_OK || size <= 0 || size > kLargestFile) return false;
  file.seek(0, 0);
  // Zeroed, so that a read that stops short leaves a shorter text, never
  // bytes nobody wrote.
  char *text = new (std::nothrow) char[static_cast<size_t>(size) + 1]();
  if (!text) return false;
  file.read(text, size);
  text[size] = 0;
  m_text = text;
  m_length = size;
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

bool KIniFile::getString(const char *section, const char *key, char *buffer, int bufferSize) {
  if (bufferSize <= 1 || !buffer) return false;
  memset(buffer, 0, static_cast<size_t>(bufferSize));
  if (!m_text || !section || !key) return false;

  std::string header = std::string("[") + section + "]";
  const char *headerStart = strstr(m_text, header.c_str());
  if (!headerStart) return false;

  std::string pattern = std::string(key) + "=";
  const char *patternStart = strstr(headerStart, pattern.c_str());
  if (!patternStart) return false;

  // A '[' at the start of a line between the two opens a later section.
  for (const char *p = headerStart; p + 1 < patternStart; p++)
    if ((p[0] == '\r' || p[0] == '\n') && p[1] == '[') return false;

  // The value ends at the first CR or LF, or at the end of the text.
  const char *value = patternStart + pattern.size();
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
