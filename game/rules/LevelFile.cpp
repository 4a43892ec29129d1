/*
 * Loads a level's text, indexes its headers and keys once, and answers section and key lookups
 * from that index. load checks the size and reads the file, then hands the text to loadFromMemory,
 * which cuts it at the first NUL and runs buildIndex. getString finds the header, then the first
 * matching key from there on, and uses m_nextSection to reject a key lying in a later section;
 * getInt parses what getString returns. Names the index does not hold are searched for in m_text,
 * so both ways must give the same answer.
 */
#include "LevelFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "KDataFile.h"

// Names longer than these are looked up by searching the text, as KIniFile does.
static const size_t kMaxName = 64;
static const size_t kMaxKey = 16;

// FNV-1a over a part of the text.
static uint64_t hashOf(const char *text, size_t length) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < length; i++) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
  return hash;
}

static bool isKeyStop(char c) { return c == '\r' || c == '\n' || c == '=' || c == '[' || c == ']'; }

LevelFile::LoadResult LevelFile::load(const char *path) {
  // Drops the text and index of an earlier load, so a failing return below leaves nothing loaded.
  // The empty text itself counts as loaded, hence the reset on the next line.
  loadFromMemory(nullptr, 0);
  m_loaded = false;
  KDataFile file;
  int opened = file.open(path, K_FILE_READMODE);
  if (opened == K_FILE_NOMEMORY) return NO_MEMORY;
  if (opened != K_FILE_OK) return NOT_FOUND;
  int size = 0;
  if (file.seek(0, 2) != K_FILE_OK || file.tell(&size) != K_FILE_OK || size < 0) return READ_ERROR;
  if (size == 0) return NOT_FOUND;
  if (static_cast<size_t>(size) > kMaxBytes) return TOO_LARGE;
  std::string text;
  try {
    text.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc &) {
    return NO_MEMORY;
  }
  if (file.seek(0, 0) != K_FILE_OK || file.read(&text[0], size) != K_FILE_OK) return READ_ERROR;
  return loadFromMemory(text.data(), text.size()) ? LOADED : NO_MEMORY;
}

bool LevelFile::loadFromMemory(const char *text, size_t length) {
  m_headers.clear();
  m_keys.clear();
  m_nextSection.clear();
  try {
    m_text.assign(text ? text : "", text ? length : 0);
    size_t nul = m_text.find('\0');
    if (nul != std::string::npos) m_text.resize(nul);
    m_loaded = true;
    buildIndex();
    return true;
  } catch (const std::bad_alloc &) {
    m_text.clear();
    m_headers.clear();
    m_keys.clear();
    m_nextSection.clear();
    m_loaded = false;
    return false;
  }
}

void LevelFile::buildIndex() {
  const std::string &t = m_text;
  const long n = static_cast<long>(t.size());

  // The extra entry past the end holds n, meaning no further section; no key lies beyond n + 1, so
  // getString then accepts the key.
  m_nextSection.assign(static_cast<size_t>(n) + 1, n);
  for (long i = n - 1; i >= 0; i--) {
    bool breakBeforeHeader = (t[static_cast<size_t>(i)] == '\r' || t[static_cast<size_t>(i)] == '\n') && i + 1 < n &&
                             t[static_cast<size_t>(i) + 1] == '[';
    m_nextSection[static_cast<size_t>(i)] = breakBeforeHeader ? i : m_nextSection[static_cast<size_t>(i) + 1];
  }

  // Headers: every '[' up to the next ']' names a header found there.
  long close = -1;  // the first ']' after the current position
  std::vector<long> nextClose(static_cast<size_t>(n) + 1, -1);
  for (long i = n - 1; i >= 0; i--) {
    nextClose[static_cast<size_t>(i)] = close;
    if (t[static_cast<size_t>(i)] == ']') close = i;
  }
  for (long i = 0; i < n; i++) {
    if (t[static_cast<size_t>(i)] != '[') continue;
    long end = nextClose[static_cast<size_t>(i)];
    // The name runs to the nearest ']' and may hold '[' itself: "[[a]" gives both "[a" and "a".
    if (end < 0 || static_cast<size_t>(end - i - 1) > kMaxName) continue;
    m_headers.push_back({hashOf(t.data() + i + 1, static_cast<size_t>(end - i - 1)), i});
  }
  std::sort(m_headers.begin(), m_headers.end());

  // Keys: before every '=', each run of key characters ending there.
  long runStart = 0;
  for (long e = 0; e < n; e++) {
    char c = t[static_cast<size_t>(e)];
    if (c == '=') {
      // Stores each ending of the run up to kMaxKey long, because keys match as substrings:
      // "max=5" gives "x", "ax" and "max", so a lookup of "x" finds it too.
      for (long start = e - 1; start >= runStart && static_cast<size_t>(e - start) <= kMaxKey; start--)
        m_keys.push_back({hashOf(t.data() + start, static_cast<size_t>(e - start)), start});
    }
    if (isKeyStop(c)) runStart = e + 1;
  }
  std::sort(m_keys.begin(), m_keys.end());
}

long LevelFile::firstMatch(const std::vector<Entry> &entries, uint64_t hash, long from,
                           const std::string &match) const {
  // Entries of one hash are ordered by place, so the scan starts at the first one not before from,
  // and the first whose text agrees is the earliest.
  for (auto at = std::lower_bound(entries.begin(), entries.end(), Entry{hash, from});
       at != entries.end() && at->hash == hash; ++at)
    if (m_text.compare(static_cast<size_t>(at->at), match.size(), match) == 0) return at->at;
  return -1;
}

long LevelFile::findHeader(const std::string &header, const std::string &name) const {
  if (name.size() <= kMaxName && name.find(']') == std::string::npos)
    return firstMatch(m_headers, hashOf(name.data(), name.size()), 0, header);
  size_t at = m_text.find(header);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

long LevelFile::findKey(const std::string &pattern, const std::string &key, long from) const {
  // The index holds no empty key and none with a stop character, so these go to the plain text
  // search.
  bool indexed = !key.empty() && key.size() <= kMaxKey;
  for (char c : key)
    if (isKeyStop(c)) indexed = false;
  if (indexed) return firstMatch(m_keys, hashOf(key.data(), key.size()), from, pattern);
  size_t at = m_text.find(pattern, static_cast<size_t>(from));
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

bool LevelFile::getString(const char *section, const char *key, char *buffer, int bufferSize) const {
  if (bufferSize <= 1 || !buffer) return false;
  // Cleared before the lookup, so a failed one leaves an empty string.
  memset(buffer, 0, static_cast<size_t>(bufferSize));
  if (!m_loaded || !section || !key) return false;

  const std::string name = section;
  long header = findHeader("[" + name + "]", name);
  if (header < 0) return false;
  const std::string keyName = key;
  // Only the first match after the header counts. In "[a]\nx=1\n[b]\ny=2", asking section a for y
  // finds place 12, but the break before [b] is at 7, and 7 + 1 < 12 makes the lookup fail.
  long at = findKey(keyName + "=", keyName, header);
  if (at < 0) return false;
  // A line starting with '[' between the header and the key opens a later section.
  if (m_nextSection[static_cast<size_t>(header)] + 1 < at) return false;

  // The value ends at the first CR or LF, or at the end of the text.
  size_t value = static_cast<size_t>(at) + keyName.size() + 1;
  size_t length = 0;
  while (value + length < m_text.size() && length < static_cast<size_t>(bufferSize) - 1 &&
         m_text[value + length] != '\r' && m_text[value + length] != '\n')
    length++;
  memcpy(buffer, m_text.data() + value, length);
  buffer[length] = 0;
  return true;
}

int LevelFile::getInt(const char *section, const char *key, int defaultValue) const {
  if (!m_loaded) return 0;
  char value[256];
  if (!getString(section, key, value, sizeof(value))) return defaultValue;
  // As atoi, with numbers beyond the int range held at its ends.
  const char *p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long number = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    number = number * 10 + (*p - '0');
    // Held at 2147483648 after each digit, so a long run of digits cannot overflow; negated it is
    // INT_MIN, and a positive one is lowered to INT_MAX below.
    if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(number);
}
