#include "KTarArchive.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ArchiveRegistry.h"
#include "core/FileRead.h"

// A TAR archive is a run of 512-byte header blocks, each followed by its
// member's data rounded up to 512 bytes, and ends with a block of zeros. A
// header holds the name (100 bytes at 0), the size (12 bytes at 124), the
// type (1 byte at 156) and a link target (100 bytes at 157); ustar headers
// ("ustar\0" at 257) add a prefix to the name (155 bytes at 345).
//
// Writers extend that in members of their own, which apply to the member
// that follows: GNU tar's ././@LongLink members (type 'L' for a long name,
// 'K' for a long link target) and POSIX pax headers (type 'x', records
// "length key=value\n", of which path, linkpath and size are read; global
// 'g' headers are skipped). Numbers are octal text, or base-256 (the first
// byte's top bit set) for sizes of 8 GiB and more. Old GNU sparse members
// ('S', and pax members carrying GNU.sparse records) are skipped with their
// extension blocks, as are folders and devices.
//
// A name is found ignoring case, '\' read as '/', and leading "./" dropped.
// Hard links ('1') name another member of the archive; symbolic links ('2')
// a path relative to their own folder. Opening a link opens its target's
// data; a link that leaves the archive (an absolute path, ".." above the
// top, a name no member has) is not found, and a chain of links that loops
// is refused. Sizes are trusted only as far as the archive reaches: a
// member that would run past its end stops the search, so that a damaged
// header never makes a reader allocate gigabytes.

namespace {

const int kBlockSize = 512;
const int kNameSize = 100;
const int kSizeOffset = 124;
const int kSizeLength = 12;
const int kChecksumOffset = 148;
const int kChecksumLength = 8;
const int kTypeOffset = 156;
const int kLinkOffset = 157;
const int kMagicOffset = 257;
const int kPrefixOffset = 345;
const int kPrefixSize = 155;
const int kSparseExtendedOffset = 482;       // old GNU sparse header: more map blocks follow
const int kSparseBlockExtendedOffset = 504;  // the same flag in each of those blocks
// Links followed before a chain counts as a loop.
const int kMostLinks = 32;
// The most bytes of a long name or of a pax header that are read.
const unsigned long long kMostExtendedBytes = 1 << 20;

// A numeric field: octal text (leading spaces, ended by a space, NUL or the
// field's end), or base-256 when the first byte's top bit is set. False for
// negative or oversized base-256 values.
bool readNumber(const unsigned char *field, int length, unsigned long long *value) {
  *value = 0;
  if (field[0] & 0x80) {
    if (field[0] != 0x80) return false;  // 0xFF: negative
    for (int i = 1; i < length; i++) {
      if (*value >> 55) return false;
      *value = *value << 8 | field[i];
    }
    return *value <= static_cast<unsigned long long>(INT64_MAX);
  }
  int i = 0;
  while (i < length && field[i] == ' ') i++;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; i++) *value = *value << 3 | (field[i] - '0');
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

std::string field(const unsigned char *block, int offset, int length) {
  const char *text = reinterpret_cast<const char *>(block + offset);
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

// '\' as '/', leading "./" (and lone leading '/') repeated away.
std::string normalised(std::string name) {
  for (char &c : name)
    if (c == '\\') c = '/';
  size_t start = 0;
  while (name.compare(start, 2, "./") == 0) start += 2;
  return name.substr(start);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// A symbolic link's target as a member name: relative to the link's own
// folder, "." and ".." worked out. False when it leaves the archive.
bool resolveSymlink(const std::string &linkName, const std::string &target, std::string *out) {
  if (target.empty() || target[0] == '/') return false;
  std::vector<std::string> parts;
  size_t slash = linkName.rfind('/');
  std::string path = (slash == std::string::npos ? std::string() : linkName.substr(0, slash + 1)) + target;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(begin, end - begin);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    begin = end + 1;
  }
  out->clear();
  for (size_t i = 0; i < parts.size(); i++) *out += (i ? "/" : "") + parts[i];
  return !out->empty();
}

// The records of a pax header that concern us. False for a header that is
// not a run of well-formed records.
struct PaxRecords {
  bool hasPath = false, hasLink = false, hasSize = false, sparse = false;
  std::string path, link;
  unsigned long long size = 0;
};

bool parsePax(const std::string &data, PaxRecords *records) {
  size_t pos = 0;
  while (pos < data.size()) {
    if (data[pos] == '\0') break;  // padding
    size_t space = data.find(' ', pos);
    if (space == std::string::npos || space == pos) return false;
    unsigned long long length = 0;
    for (size_t i = pos; i < space; i++) {
      if (data[i] < '0' || data[i] > '9' || length > data.size()) return false;
      length = length * 10 + static_cast<unsigned>(data[i] - '0');
    }
    if (length > data.size() - pos || length < space - pos + 3 || data[pos + length - 1] != '\n') return false;
    std::string record = data.substr(space + 1, pos + length - 1 - (space + 1));
    size_t equals = record.find('=');
    if (equals == std::string::npos) return false;
    std::string key = record.substr(0, equals), value = record.substr(equals + 1);
    if (key == "path") {
      records->hasPath = true;
      records->path = value;
    } else if (key == "linkpath") {
      records->hasLink = true;
      records->link = value;
    } else if (key == "size") {
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
      records->hasSize = true;
      records->size = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key.compare(0, 11, "GNU.sparse.") == 0) {
      records->sparse = true;
    }
    pos += length;
  }
  return true;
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

bool KTarArchive::seekTo(unsigned long long offset) {
  return fseeko(m_handle, static_cast<off_t>(m_base) + static_cast<off_t>(offset), SEEK_SET) == 0;
}

struct KTarArchive::Member {
  char type = 0;  // '0' a file, '1' a hard link, '2' a symbolic link
  std::string name, link;
  unsigned long long dataOffset = 0, size = 0;
};

int KTarArchive::findMember(const std::string &name, Member *member) {
  int result = seek(0, 0);
  if (result != K_FILE_OK) return result;
  long long length = archiveLength();
  if (length < 0) return K_FILE_READ;
  unsigned long long end = static_cast<unsigned long long>(length);
  // Offset of the next header from the archive's start.
  unsigned long long offset = 0;
  // What extension members said about the member that follows them.
  std::string longName, longLink;
  bool hasLongName = false, hasLongLink = false;
  PaxRecords pax;
  for (;;) {
    // An archive that ends without its end block ends the search here, also
    // inside another archive, whose following bytes are no part of this one.
    if (offset + kBlockSize > end) return K_FILE_READ;
    unsigned char block[kBlockSize];
    result = read(block, kBlockSize);
    if (result != K_FILE_OK) return result;
    if (isZeroBlock(block)) return K_FILE_NOTFOUND;
    unsigned long long dataStart = offset + kBlockSize;
    char type = static_cast<char>(block[kTypeOffset]);

    // Old GNU sparse members carry further map blocks before their data.
    if (type == 'S' && block[kSparseExtendedOffset]) {
      unsigned char map[kBlockSize];
      do {
        if (dataStart + kBlockSize > end) return K_FILE_READ;
        result = read(map, kBlockSize);
        if (result != K_FILE_OK) return result;
        dataStart += kBlockSize;
      } while (map[kSparseBlockExtendedOffset]);
    }

    unsigned long long size = 0;
    if (!readNumber(block + kSizeOffset, kSizeLength, &size)) return K_FILE_READ;
    if (pax.hasSize && type != 'x' && type != 'g' && type != 'L' && type != 'K') size = pax.size;
    if (size > end - dataStart) return K_FILE_READ;
    unsigned long long next = dataStart + (size + kBlockSize - 1) / kBlockSize * kBlockSize;

    if (type == 'L' || type == 'K' || type == 'x') {
      // Extended data for the next member.
      if (size > kMostExtendedBytes) return K_FILE_READ;
      std::string data;
      try {
        data.assign(static_cast<size_t>(size), '\0');
      } catch (const std::bad_alloc &) {
        return K_FILE_NOMEMORY;
      }
      if (size > 0 && (!seekTo(dataStart) || read(&data[0], static_cast<int>(size)) != K_FILE_OK)) return K_FILE_READ;
      if (type == 'x') {
        if (!parsePax(data, &pax)) return K_FILE_READ;
      } else {
        data.resize(strnlen(data.c_str(), data.size()));
        (type == 'L' ? longName : longLink) = data;
        (type == 'L' ? hasLongName : hasLongLink) = true;
      }
    } else if (type != 'g') {
      // A member: its full name as the extensions or the ustar prefix give it.
      std::string memberName;
      if (pax.hasPath)
        memberName = pax.path;
      else if (hasLongName)
        memberName = longName;
      else {
        memberName = field(block, 0, kNameSize);
        std::string prefix =
            memcmp(block + kMagicOffset, "ustar", 6) == 0 ? field(block, kPrefixOffset, kPrefixSize) : std::string();
        if (!prefix.empty()) memberName = prefix + "/" + memberName;
      }
      std::string link = pax.hasLink ? pax.link : hasLongLink ? longLink : field(block, kLinkOffset, kNameSize);
      bool sparse = pax.sparse || type == 'S';
      memberName = normalised(memberName);
      bool isFile = (type == '0' || type == '\0' || type == '7') && !sparse && !memberName.empty() &&
                    memberName.back() != '/';  // old archives mark folders by a trailing '/'
      if ((isFile || type == '1' || type == '2') && sameName(memberName, name)) {
        member->type = isFile ? '0' : type;
        member->name = memberName;
        member->link = normalised(link);
        member->dataOffset = dataStart;
        member->size = size;
        return K_FILE_OK;
      }
      hasLongName = hasLongLink = false;
      pax = PaxRecords();
    }
    offset = next;
    if (!seekTo(offset)) return K_FILE_READ;
  }
}

int KTarArchive::findEntry(const char *name, KDataFile *target) {
  if (!name || !target) return K_FILE_PARAM;
  try {
    std::string lookupName = normalised(name);
    for (int links = 0; links <= kMostLinks; links++) {
      Member member;
      int result = findMember(lookupName, &member);
      if (result != K_FILE_OK) return result;
      if (member.type == '0') {
        if (!seekTo(member.dataOffset)) return K_FILE_READ;
        return target->openEntry(this, static_cast<int64_t>(member.size));
      }
      if (member.type == '1') {
        lookupName = member.link;  // a hard link names the member itself
      } else if (!resolveSymlink(member.name, member.link, &lookupName)) {
        return K_FILE_NOTFOUND;
      }
    }
    // A chain of links this long is a loop.
    kengine::core::logRefusedLoad("archive member", name, "its links go round in a loop");
    return K_FILE_READ;
  } catch (const std::bad_alloc &) {
    return K_FILE_NOMEMORY;
  }
}

int KDataFile::registerArchive(const char *path) {
  KTarArchive *archive = new (std::nothrow) KTarArchive();
  int result = archive ? archive->open(path, K_FILE_READMODE) : K_FILE_NOMEMORY;
  if (result == K_FILE_OK && !archive->startsWithHeader()) result = K_FILE_READ;
  if (result != K_FILE_OK) {
    delete archive;
    kengine::core::logRefusedLoad("archive", path,
                                  result == K_FILE_NOMEMORY ? "no memory"
                                  : result == K_FILE_READ   ? "not a TAR archive (or a read error)"
                                  : result == K_FILE_PARAM  ? "no name"
                                                            : "not found");
    return result;
  }
  kengine::archives::add(archive);
  return K_FILE_OK;
}
