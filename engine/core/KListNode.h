/// \file
/// KListNode: a node of a circular doubly linked list, the base of the file
/// access layer's list of registered archives.
#pragma once

#include "KEngineExport.h"

/// A node of a circular doubly linked list. A list is a sentinel node linked
/// to itself; its members sit between it and itself, in order.
/// \code
/// KListNode list;
/// list.makeSentinel();
/// Item a, b;              // Item derives from KListNode
/// a.insertBefore(&list);  // at the end of the list
/// b.insertBefore(&list);
/// for (KListNode *n = list.getNext(); n != &list; n = n->getNext()) visit(static_cast<Item *>(n));
/// \endcode
class KENGINE_API KListNode {
 public:
  /// A node in no list.
  KListNode();
  /// Leaves its list, so that no list keeps a pointer to a deleted node.
  virtual ~KListNode();
  /// A node's place in a list is not copied.
  KListNode(const KListNode &) = delete;
  /// Not assignable, for the same reason.
  KListNode &operator=(const KListNode &) = delete;

  /// Makes this node an empty list: a sentinel linked to itself (leaving any
  /// list it was in).
  void makeSentinel();
  /// Inserts this node just before `node`; before the sentinel means at the
  /// end of the list. Does nothing when this node is already in a list, or
  /// `node` is null or in none.
  void insertBefore(KListNode *node);
  /// Takes this node out of its list; nothing happens when it is in none.
  void unlink();
  /// True while the node is in a list (a sentinel counts).
  bool isLinked() const { return m_next != nullptr; }

  /// The next node; null while in no list.
  KListNode *getNext() const { return m_next; }
  /// The previous node; null while in no list.
  KListNode *getPrevious() const { return m_previous; }

 private:
  KListNode *m_next;      // null while the node is in no list
  KListNode *m_previous;  // null while the node is in no list
};
