// The archives KDataFile::open searches before the disk: one process-wide
// list, in registration order, of list nodes it owns. It knows nothing of
// files: the data file walks it and asks each archive for an entry, and the
// archive kinds (KTarArchive) add what they open, so the dependencies run
// one way: list node, registry, data file, archive.
#pragma once

class KListNode;

namespace kengine::archives {

// Appends an archive; the list owns it from then on.
void add(KListNode *archive);
// The first archive, or null; the one after an archive, or null.
KListNode *first();
KListNode *next(KListNode *archive);
// Unlinks and deletes every archive, the last registered first (later ones
// may read through earlier ones).
void clear();
int count();

}  // namespace kengine::archives
