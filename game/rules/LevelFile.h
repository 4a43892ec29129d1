// LevelFile: a level file's text with an index made in one pass over it, so
// that a lookup costs the same however long the file is. Lookups answer
// exactly what KIniFile answers for the same text (headers and keys found as
// substrings, the first one winning, a key belonging to the section until a
// line that starts with '['), which level authors rely on; KIniFile searches
// the whole text for every key, which makes a level of thousands of objects
// cost seconds. Reads through the file layer (KDataFile), so levels may come
// from archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LevelFile {
 public:
  // Texts longer than this are refused: a level of 20 000 objects takes about
  // half of it, and the index stays within a few times the text's size.
  static const size_t kMaxBytes = 1u << 20;

  LevelFile() = default;
  LevelFile(const LevelFile &) = delete;
  LevelFile &operator=(const LevelFile &) = delete;

  enum LoadResult { LOADED, NOT_FOUND, TOO_LARGE, READ_ERROR, NO_MEMORY };
  // Reads the whole file (as KIniFile: an empty file is not found). A read
  // that fails midway is READ_ERROR, never a shorter text; nothing is loaded
  // then.
  LoadResult load(const char *path);
  // False (nothing loaded) when memory runs out.
  bool loadFromMemory(const char *text, size_t length);

  // As KIniFile::getString: true and the value (cut to bufferSize - 1
  // characters) when the key is in the section.
  bool getString(const char *section, const char *key, char *buffer, int bufferSize) const;
  // As KIniFile::getInt: decimal, defaultValue when the key is missing, 0 when nothing is loaded.
  int getInt(const char *section, const char *key, int defaultValue) const;

 private:
  void buildIndex();
  long findHeader(const std::string &header, const std::string &name) const;
  long findKey(const std::string &pattern, const std::string &key, long from) const;

  // A name's hash and a place in the text, sorted by hash, then place.
  struct Entry {
    uint64_t hash;
    long at;
    bool operator<(const Entry &other) const { return hash != other.hash ? hash < other.hash : at < other.at; }
  };
  // The first place at or after `from` among the entries of this hash whose
  // text there is `match` (hashes may collide); -1 for none.
  long firstMatch(const std::vector<Entry> &entries, uint64_t hash, long from, const std::string &match) const;

  bool m_loaded = false;
  std::string m_text;  // up to the first NUL, as the C string searches see it
  // Where "[name]" occurs, for every name up to kMaxName characters without ']'.
  std::vector<Entry> m_headers;
  // Where "key=" occurs, for every key up to kMaxKey characters without CR,
  // LF, '=', '[' or ']'.
  std::vector<Entry> m_keys;
  // For each position, the first line break at or after it that is followed by '['.
  std::vector<long> m_nextSection;
};
