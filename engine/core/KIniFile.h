// KIniFile: reads INI-style text ("[section]" headers, "key=value" lines)
// through the file access layer (so from registered archives too). The whole
// text is kept in memory and every lookup searches it directly: names are
// case-sensitive substrings, nothing is trimmed, there are no comments.
#pragma once

#include "KEngineExport.h"

class KENGINE_API KIniFile {
 public:
  KIniFile();
  ~KIniFile();
  KIniFile(const KIniFile &) = delete;
  KIniFile &operator=(const KIniFile &) = delete;

  // Reads the whole file; true when a non-empty file was read.
  bool load(const char *fileName);
  // Copies length bytes of text; false only when memory runs out.
  bool loadFromMemory(const char *text, int length);
  // True and the value (cut to bufferSize - 1 characters) when the key is in the section.
  bool getString(const char *section, const char *key, char *buffer, int bufferSize);
  // The value as a decimal integer; defaultValue when the key is missing, 0 when nothing is loaded.
  int getInt(const char *section, const char *key, int defaultValue);
  // Frees the text.
  void release();

 private:
  char *m_text;  // NUL-terminated, null when nothing is loaded
  int m_length;  // bytes of text, 0 when nothing is loaded
};
