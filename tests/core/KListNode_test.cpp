/*
 * Checks a doubly linked ring whose nodes carry their own links and whose sentinel closes the
 * circle. Each test prepares a sentinel first, links nodes by inserting before it, which appends
 * them, and compares the walk through getNext() with the expected addresses. linksAgree() repeats
 * the walk through getPrevious(), so a change that repairs only one of the two directions is
 * noticed.
 */
#include "KListNode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stops at 100 nodes, so a ring that no longer leads back to the sentinel gives a wrong list
// instead of an endless loop.
std::vector<KListNode *> members(KListNode &sentinel) {
  std::vector<KListNode *> found;
  for (KListNode *n = sentinel.getNext(); n != &sentinel && found.size() < 100; n = n->getNext()) found.push_back(n);
  return found;
}

// Walking backwards gives the same members in reverse order.
bool linksAgree(KListNode &sentinel) {
  std::vector<KListNode *> forward = members(sentinel);
  std::vector<KListNode *> backward;
  for (KListNode *n = sentinel.getPrevious(); n != &sentinel && backward.size() < 100; n = n->getPrevious())
    backward.push_back(n);
  return std::vector<KListNode *>(backward.rbegin(), backward.rend()) == forward;
}

}  // namespace

TEST(ListNode, KeepsInsertionOrderAndUnlinksFromAnyPlace) {
  KListNode sentinel;
  sentinel.makeSentinel();
  KListNode a, b, c;
  EXPECT_FALSE(a.isLinked());
  EXPECT_EQ(a.getNext(), nullptr);
  EXPECT_EQ(a.getPrevious(), nullptr);

  a.insertBefore(&sentinel);
  b.insertBefore(&sentinel);
  c.insertBefore(&sentinel);
  EXPECT_EQ(members(sentinel), (std::vector<KListNode *>{&a, &b, &c}));
  EXPECT_TRUE(linksAgree(sentinel));

  b.unlink();
  EXPECT_FALSE(b.isLinked());
  EXPECT_EQ(members(sentinel), (std::vector<KListNode *>{&a, &c}));
  b.unlink();  // in no list: nothing happens
  // Any linked node can be the position, not just the sentinel: inserting b before c puts it back
  // between a and c.
  b.insertBefore(&c);
  EXPECT_EQ(members(sentinel), (std::vector<KListNode *>{&a, &b, &c}));
  EXPECT_TRUE(linksAgree(sentinel));

  a.unlink();
  c.unlink();
  b.unlink();
  EXPECT_TRUE(members(sentinel).empty());
  EXPECT_EQ(sentinel.getNext(), &sentinel);
}

TEST(ListNode, RefusesBadInsertions) {
  KListNode sentinel, loose, a;
  sentinel.makeSentinel();
  a.insertBefore(&loose);  // loose is in no list
  EXPECT_FALSE(a.isLinked());
  a.insertBefore(nullptr);
  EXPECT_FALSE(a.isLinked());
  a.insertBefore(&sentinel);
  KListNode other;
  other.makeSentinel();
  a.insertBefore(&other);  // already in a list: stays where it is
  EXPECT_EQ(members(sentinel), (std::vector<KListNode *>{&a}));
  EXPECT_TRUE(members(other).empty());
  a.unlink();
}

TEST(ListNode, ADeletedNodeLeavesItsList) {
  KListNode sentinel;
  sentinel.makeSentinel();
  KListNode first;
  first.insertBefore(&sentinel);
  {
    KListNode temporary;
    temporary.insertBefore(&sentinel);
    EXPECT_EQ(members(sentinel).size(), 2u);
  }
  // The destructor of temporary has to join first and the sentinel again, or this walk would
  // follow a pointer to a dead object.
  EXPECT_EQ(members(sentinel), (std::vector<KListNode *>{&first}));
  EXPECT_TRUE(linksAgree(sentinel));
  first.unlink();
}
