#include "ArchiveRegistry.h"

#include <new>

#include "KListNode.h"

namespace kengine::archives {

namespace {

// A circular list around a sentinel. The list lives in static storage that
// is never destroyed, so it can be used by code running before main or
// during the program's end, and making it never fails for want of memory.
struct ArchiveList {
  KListNode node;
  KListNode *sentinel;
  int count;

  ArchiveList() : sentinel(&node), count(0) { sentinel->makeSentinel(); }
};

ArchiveList &list() {
  alignas(ArchiveList) static unsigned char storage[sizeof(ArchiveList)];
  static ArchiveList *archives = new (storage) ArchiveList();
  return *archives;
}

// At the program's end the archives are closed and deleted.
struct ArchiveCleanup {
  ~ArchiveCleanup() { clear(); }
} s_archiveCleanup;

}  // namespace

void add(KListNode *archive) {
  archive->insertBefore(list().sentinel);
  list().count++;
}

KListNode *first() { return next(list().sentinel); }

KListNode *next(KListNode *archive) {
  KListNode *node = archive->getNext();
  return node == list().sentinel ? nullptr : node;
}

void clear() {
  ArchiveList &archives = list();
  while (archives.sentinel->getPrevious() != archives.sentinel) {
    KListNode *node = archives.sentinel->getPrevious();
    node->unlink();
    delete node;
  }
  archives.count = 0;
}

int count() { return list().count; }

}  // namespace kengine::archives
