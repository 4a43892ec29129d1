#include "KTarArchive.h"

#include <cstdlib>
#include <cstring>
#include <string>

// A TAR archive is a run of 512-byte header blocks, each followed by the
// entry's data rounded up to 512 bytes, and ends with a block of zeros. A
// header holds the name (100 bytes at 0, NUL-terminated unless full), the
// size in octal (12 bytes at 124) and the type (1 byte at 156: 0 or '0' for
// a regular file). Longer names (ustar prefix, GNU 'L' entries, pax) are not
// read: only the 100-byte name field is compared.

namespace {

const int kBlockSize = 512;
const int kNameSize = 100;
const int kSizeOffset = 124;
const int kSizeLength = 12;
const int kTypeOffset = 156;
// Twelve octal digits give at most 2^36 - 1; a larger number is no size.
const unsigned long long kLargestSize = (1ull << 36) - 1;

// The size field read as strtoul with base 8 does (leading spaces, then
// octal digits), limited to the field's own 12 bytes.
unsigned long long entrySize(const unsigned char *block) {
  char field[kSizeLength + 1];
  memcpy(field, block + kSizeOffset, kSizeLength);
  field[kSizeLength] = 0;
  return strtoull(field, nullptr, 8);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// The name field equals the lookup name, ignoring case.
bool nameMatches(const unsigned char *block, const std::string &name) {
  size_t fieldLength = strnlen((const char *)block, kNameSize);
  if (name.size() != fieldLength) return false;
  for (size_t i = 0; i < fieldLength; i++)
    if (lowerAscii((char)block[i]) != lowerAscii(name[i])) return false;
  return true;
}

bool isZeroBlock(const unsigned char *block) {
  for (int i = 0; i < kBlockSize; i++)
    if (block[i]) return false;
  return true;
}

}  // namespace

KTarArchive::KTarArchive() {}

KTarArchive::~KTarArchive() {}

int KTarArchive::findEntry(const char *name, KDataFile *target) {
  if (!name || !target) return K_FILE_PARAM;
  std::string lookupName = name;
  for (char &c : lookupName)
    if (c == '\\') c = '/';

  int result = seek(0, 0);
  if (result != K_FILE_OK) return result;
  for (;;) {
    unsigned char block[kBlockSize];
    result = read(block, kBlockSize);
    if (result != K_FILE_OK) return result;
    if (isZeroBlock(block)) return K_FILE_NOTFOUND;

    unsigned long long size = entrySize(block);
    char type = (char)block[kTypeOffset];
    if ((type == 0 || type == '0') && size <= INT32_MAX && nameMatches(block, lookupName))
      return target->openEntry(this, (int)size);

    // Skip the data, rounded up to whole blocks. A size past the end of the
    // archive makes the next header read fail.
    if (size > kLargestSize) return K_FILE_READ;
    unsigned long long skip = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (fseeko(m_handle, (off_t)skip, SEEK_CUR) != 0) return K_FILE_READ;
  }
}
