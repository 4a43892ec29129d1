// KListNode: a node of a circular doubly linked list. A list is a sentinel
// node linked to itself; members sit between it and itself. Used by the
// file access layer's list of registered archives.
#pragma once

#include "KEngineExport.h"

class KENGINE_API KListNode {
 public:
  KListNode();
  // Leaves its list, so that no list keeps a pointer to a deleted node.
  virtual ~KListNode();
  KListNode(const KListNode &) = delete;
  KListNode &operator=(const KListNode &) = delete;

  // Makes this node an empty list: a sentinel linked to itself.
  void makeSentinel();
  // Inserts this node (in no list) just before the given one; before the
  // sentinel means at the end of the list.
  void insertBefore(KListNode *node);
  // Takes this node out of its list; nothing happens when it is in none.
  void unlink();
  bool isLinked() const { return m_next != nullptr; }

  KListNode *getNext() const { return m_next; }
  KListNode *getPrevious() const { return m_previous; }

 private:
  KListNode *m_next;      // null while the node is in no list
  KListNode *m_previous;  // null while the node is in no list
};
