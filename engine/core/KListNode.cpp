/*
 * Splices nodes into and out of circular rings, where null links mark a node in no list.
 */
#include "KListNode.h"

KListNode::KListNode() : m_next(nullptr), m_previous(nullptr) {}

KListNode::~KListNode() { unlink(); }

void KListNode::makeSentinel() {
  unlink();
  m_next = this;
  m_previous = this;
}

void KListNode::insertBefore(KListNode *node) {
  // A node already in a list stays where it is; unlink it first to move it.
  if (!node || !node->m_next || m_next) return;
  m_next = node;
  m_previous = node->m_previous;
  m_previous->m_next = this;
  node->m_previous = this;
}

void KListNode::unlink() {
  if (!m_next) return;
  m_previous->m_next = m_next;
  m_next->m_previous = m_previous;
  m_next = nullptr;
  m_previous = nullptr;
}
