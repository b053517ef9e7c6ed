// TArray: a sparse array of T in blocks of 64 elements, the blocks kept in an AVL tree keyed
// by the index of their first element. Elements never move, so a reference to one stays valid
// while its block exists. Reading an element creates its block and extends the count, as
// writing does.
#pragma once

#include <algorithm>

#include "applet/framework/object.h"

namespace zorvex::applet {

inline constexpr int kBlockSize = 64;

template <typename T>
class TTreeNode : public CObject {
 public:
  explicit TTreeNode(int k) : key(k) {}

  TTreeNode* larger = nullptr;   // child with larger keys
  TTreeNode* smaller = nullptr;  // child with smaller keys
  int key;                       // index of the block's first element, a multiple of 64
  int balance = 0;               // -1 smaller side deeper, 0, +1 larger side deeper
  T block[kBlockSize]{};
};

template <typename T>
class TTree : public CObject {
 public:
  using Node = TTreeNode<T>;

  TTree() = default;
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;
  ~TTree() override { Clear(); }

  // The block that holds key, inserted when missing.
  T* FindOrInsert(int key) {
    bool grew = false;
    return Insert(root_, key, &grew);
  }
  // The block that holds key, or null.
  T* Find(int key) const {
    for (Node* n = root_; n;) {
      if (key < n->key) {
        n = n->smaller;
      } else if (key >= n->key + kBlockSize) {
        n = n->larger;
      } else {
        return n->block;
      }
    }
    return nullptr;
  }
  void Clear() {
    Destroy(root_);
    root_ = nullptr;
  }
  const Node* root() const { return root_; }
  // Levels of the tree (0 when empty).
  int Depth() const { return DepthOf(root_); }

 private:
  static void Destroy(Node* n) {
    if (!n) return;
    Destroy(n->larger);
    Destroy(n->smaller);
    delete n;
  }
  static int DepthOf(const Node* n) {
    return n ? 1 + std::max(DepthOf(n->smaller), DepthOf(n->larger)) : 0;
  }

  // Find-or-insert below link; *grew tells whether the subtree became one level deeper.
  static T* Insert(Node*& link, int key, bool* grew) {
    if (!link) {
      link = new Node(key - key % kBlockSize);
      *grew = true;
      return link->block;
    }
    Node* n = link;
    if (key >= n->key && key < n->key + kBlockSize) {
      *grew = false;
      return n->block;
    }
    T* found;
    if (key < n->key) {
      found = Insert(n->smaller, key, grew);
      if (*grew) {
        if (n->balance == -1) {
          RebalanceSmaller(link);
          *grew = false;
        } else {
          --n->balance;
          *grew = n->balance != 0;
        }
      }
    } else {
      found = Insert(n->larger, key, grew);
      if (*grew) {
        if (n->balance == 1) {
          RebalanceLarger(link);
          *grew = false;
        } else {
          ++n->balance;
          *grew = n->balance != 0;
        }
      }
    }
    return found;
  }

  // The smaller side is two levels deeper.
  static void RebalanceSmaller(Node*& link) {
    Node* p = link;
    Node* a = p->smaller;
    if (a->balance == -1) {
      p->smaller = a->larger;
      a->larger = p;
      p->balance = a->balance = 0;
      link = a;
      return;
    }
    Node* b = a->larger;
    a->larger = b->smaller;
    b->smaller = a;
    p->smaller = b->larger;
    b->larger = p;
    p->balance = b->balance == -1 ? 1 : 0;
    a->balance = b->balance == 1 ? -1 : 0;
    b->balance = 0;
    link = b;
  }

  static void RebalanceLarger(Node*& link) {
    Node* p = link;
    Node* a = p->larger;
    if (a->balance == 1) {
      p->larger = a->smaller;
      a->smaller = p;
      p->balance = a->balance = 0;
      link = a;
      return;
    }
    Node* b = a->smaller;
    a->smaller = b->larger;
    b->larger = a;
    p->larger = b->smaller;
    b->smaller = p;
    p->balance = b->balance == 1 ? -1 : 0;
    a->balance = b->balance == -1 ? 1 : 0;
    b->balance = 0;
    link = b;
  }

  Node* root_ = nullptr;
};

template <typename T>
class TArray : public CObject {
 public:
  TArray() = default;
  TArray(const TArray&) = delete;
  TArray& operator=(const TArray&) = delete;

  // Element i (0 <= i), its block created when needed; the count grows to i + 1.
  T& operator[](int i) {
    T* block = tree_.FindOrInsert(i - i % kBlockSize);
    count_ = std::max(count_, i + 1);
    return block[i % kBlockSize];
  }
  // Whether element i has a block (does not create one).
  bool HasBlock(int i) const { return tree_.Find(i - i % kBlockSize) != nullptr; }
  int Count() const { return count_; }
  void Clear() {
    tree_.Clear();
    count_ = 0;
  }
  // n = 0 also deletes the blocks; other values keep them.
  void SetCount(int n) {
    if (n == 0) tree_.Clear();
    count_ = n;
  }
  const TTree<T>& tree() const { return tree_; }

 private:
  int count_ = 0;
  TTree<T> tree_;
};

}  // namespace zorvex::applet
