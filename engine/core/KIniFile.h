/// \file
/// KIniFile: reads INI-style text ("[section]" headers, "key=value" lines)
/// through the file access layer, so from registered archives too. No
/// renderer needed.
#pragma once

#include "KEngineExport.h"

/// INI text held in memory and searched directly at every lookup.
///
/// The rules are plain substring rules, which file authors rely on: section
/// and key names are case-sensitive and found as substrings (the first
/// "[section]" anywhere in the text, then the first "key=" after it, unless
/// a line starting with '[' comes between the two); nothing is trimmed (a
/// space before '=' means the key does not match; a value keeps its spaces);
/// there are no comments; a value runs to the end of its line (CR or LF).
/// Lookups cost time proportional to the text's length.
/// \code
/// KIniFile level;
/// if (!level.load("map1.ini")) return false;
/// char name[64];
/// if (level.getString("LEVEL", "name", name, sizeof(name))) setTitle(name);
/// int worms = level.getInt("WORMS", "count", 3);  // 3 when the key is missing
/// \endcode
class KENGINE_API KIniFile {
 public:
  /// An object with no text.
  KIniFile();
  /// Frees the text.
  ~KIniFile();
  /// The object owns its text: it is never copied.
  KIniFile(const KIniFile &) = delete;
  /// Not assignable, for the same reason.
  KIniFile &operator=(const KIniFile &) = delete;

  /// Drops the old text and reads the whole file (from a registered archive
  /// first, then the disk).
  /// \return true when a non-empty file was read whole; false when it
  ///   cannot be opened, is empty, is larger than 8 MiB, a read fails
  ///   midway, or memory runs out (the object then holds no text, and the
  ///   reason goes to the engine's log: see KLogger).
  bool load(const char *fileName);
  /// Drops the old text and copies `length` bytes of `text` (a NUL is added).
  /// \return false only for a negative length, a null text with a positive
  ///   length, or when memory runs out.
  bool loadFromMemory(const char *text, int length);
  /// Looks a key up in a section.
  /// \param section the name between the brackets.
  /// \param key the name before '='.
  /// \param buffer receives the value, cut to bufferSize - 1 characters and
  ///   NUL-terminated; zeroed whenever bufferSize is above 1.
  /// \param bufferSize bytes in the buffer; 1 or less fails at once.
  /// \return true when the key is in the section (an empty value too).
  bool getString(const char *section, const char *key, char *buffer, int bufferSize);
  /// The value read as a decimal integer, as atoi reads it (leading white
  /// space, an optional sign, digits up to the first other character; no
  /// digits give 0; numbers beyond the int range are held at its ends).
  /// \return the number; `defaultValue` when the key is missing; 0 when
  ///   nothing is loaded, whatever the default.
  int getInt(const char *section, const char *key, int defaultValue);
  /// Frees the text; the object holds nothing afterwards.
  void release();

 private:
  char *m_text;  // NUL-terminated, null when nothing is loaded
  int m_length;  // bytes of text, 0 when nothing is loaded
};
