#include "KTarArchive.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

// A TAR archive is a run of 512-byte header blocks, each followed by the
// entry's data rounded up to 512 bytes, and ends with a block of zeros. A
// header holds the name (100 bytes at 0, NUL-terminated unless full), the
// size in octal (12 bytes at 124) and the type (1 byte at 156: 0 or '0' for
// a regular file). Longer names (ustar prefix, GNU 'L' entries, pax) are not
// read: only the 100-byte name field is compared. Sizes are trusted only as
// far as the archive reaches: an entry that would run past its end stops the
// search, so that a damaged header never makes a reader allocate gigabytes.

namespace {

const int kBlockSize = 512;
const int kNameSize = 100;
const int kSizeOffset = 124;
const int kSizeLength = 12;
const int kChecksumOffset = 148;
const int kChecksumLength = 8;
const int kTypeOffset = 156;

// The size field read as strtoul with base 8 does (leading spaces, then
// octal digits), limited to the field's own 12 bytes.
unsigned long long entrySize(const unsigned char *block) {
  char field[kSizeLength + 1];
  memcpy(field, block + kSizeOffset, kSizeLength);
  field[kSizeLength] = 0;
  return strtoull(field, nullptr, 8);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name field equals the lookup name, ignoring case.
bool nameMatches(const unsigned char *block, const std::string &name) {
  size_t fieldLength = strnlen(reinterpret_cast<const char *>(block), kNameSize);
  if (name.size() != fieldLength) return false;
  for (size_t i = 0; i < fieldLength; i++)
    if (lowerAscii(static_cast<char>(block[i])) != lowerAscii(name[i])) return false;
  return true;
}

bool isZeroBlock(const unsigned char *block) {
  for (int i = 0; i < kBlockSize; i++)
    if (block[i]) return false;
  return true;
}

// The checksum field (octal, ended by NUL or space) equals the sum of the
// header's bytes counted with the field itself as eight spaces. Old writers
// summed signed bytes; both sums are accepted.
bool checksumMatches(const unsigned char *block) {
  char field[kChecksumLength + 1];
  memcpy(field, block + kChecksumOffset, kChecksumLength);
  field[kChecksumLength] = 0;
  char *end = nullptr;
  unsigned long stored = strtoul(field, &end, 8);
  if (end == field) return false;
  long unsignedSum = 0, signedSum = 0;
  for (int i = 0; i < kBlockSize; i++) {
    bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumLength;
    unsignedSum += inField ? ' ' : block[i];
    signedSum += inField ? ' ' : static_cast<signed char>(block[i]);
  }
  return static_cast<long>(stored) == unsignedSum || static_cast<long>(stored) == signedSum;
}

}  // namespace

KTarArchive::KTarArchive() {}

KTarArchive::~KTarArchive() {}

long long KTarArchive::archiveLength() {
  if (m_state != K_FILE_READMODE || !m_handle) return -1;
  if (m_borrowed) return m_length;
  struct stat info;
  if (fstat(fileno(m_handle), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

bool KTarArchive::startsWithHeader() {
  if (archiveLength() < kBlockSize || seek(0, 0) != K_FILE_OK) return false;
  unsigned char block[kBlockSize];
  bool header = read(block, kBlockSize) == K_FILE_OK && !isZeroBlock(block) && checksumMatches(block);
  seek(0, 0);
  return header;
}

int KTarArchive::findEntry(const char *name, KDataFile *target) {
  if (!name || !target) return K_FILE_PARAM;
  std::string lookupName = name;
  for (char &c : lookupName)
    if (c == '\\') c = '/';

  int result = seek(0, 0);
  if (result != K_FILE_OK) return result;
  long long length = archiveLength();
  if (length < 0) return K_FILE_READ;
  // Offset of the next header from the archive's start.
  unsigned long long offset = 0;
  for (;;) {
    // An archive that ends without its end block ends the search here, also
    // inside another archive, whose following bytes are no part of this one.
    if (offset + kBlockSize > static_cast<unsigned long long>(length)) return K_FILE_READ;
    unsigned char block[kBlockSize];
    result = read(block, kBlockSize);
    if (result != K_FILE_OK) return result;
    if (isZeroBlock(block)) return K_FILE_NOTFOUND;

    unsigned long long size = entrySize(block);
    unsigned long long dataStart = offset + kBlockSize;
    if (size > static_cast<unsigned long long>(length) - dataStart) return K_FILE_READ;
    char type = static_cast<char>(block[kTypeOffset]);
    if ((type == 0 || type == '0') && size <= INT32_MAX && nameMatches(block, lookupName))
      return target->openEntry(this, static_cast<int>(size));

    // Skip the data, rounded up to whole blocks.
    offset = dataStart + (size + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (fseeko(m_handle, static_cast<off_t>(m_base) + static_cast<off_t>(offset), SEEK_SET) != 0) return K_FILE_READ;
  }
}
