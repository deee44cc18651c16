// TAVLTree: the balanced search tree under the cell store, keyed by a 32-bit integer, with a
// one-entry cache of the node found last so that runs of lookups of one key skip the descent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct TAVLNode {
    explicit TAVLNode(std::int32_t key) : Key(key) {}
    virtual ~TAVLNode() = default;
    TAVLNode(const TAVLNode&) = delete;
    TAVLNode& operator=(const TAVLNode&) = delete;

    std::int32_t Key;
    std::int8_t Balance = 0;  // height of the right subtree minus that of the left: -1, 0, +1
    std::unique_ptr<TAVLNode> Left;
    std::unique_ptr<TAVLNode> Right;
};

class TAVLTree {
public:
    TAVLTree() = default;
    virtual ~TAVLTree() = default;
    TAVLTree(const TAVLTree&) = delete;
    TAVLTree& operator=(const TAVLTree&) = delete;

    // The node with the key, or nothing.
    TAVLNode* Find(std::int32_t key);
    // The node with the key, inserted through CreateNode when absent.
    TAVLNode* FindOrInsert(std::int32_t key);
    // Removes and frees the node with the key; false when there is none.
    bool Remove(std::int32_t key);
    // The node with the smallest key not below `key`, or nothing. Like Find, the searches
    // remember the node they return.
    TAVLNode* LowerBound(std::int32_t key);
    // The node with the largest key not above `key`, or nothing.
    TAVLNode* UpperBoundBelow(std::int32_t key);
    TAVLNode* First() const;
    TAVLNode* Last() const;

    int NodeCount() const { return NodeCount_; }
    const TAVLNode* Root() const { return Root_.get(); }
    // Levels from the root to the deepest leaf (0 when empty); at most about 1.44 log2(n + 2).
    int Height() const;
    // Frees every node.
    void Clear();

protected:
    virtual std::unique_ptr<TAVLNode> CreateNode(std::int32_t key) = 0;
    virtual void NodeInserted(TAVLNode&) {}
    virtual void NodeRemoved(TAVLNode&) {}

private:
    // The node with the key, else the closest one above (or below) it.
    TAVLNode* nearest(std::int32_t key, bool above);
    bool remove(std::unique_ptr<TAVLNode>& slot, std::int32_t key,
                std::unique_ptr<TAVLNode>& removed);
    void remember(std::int32_t key, TAVLNode* node) {
        LastKey_ = key;
        LastNode_ = node;
    }

    std::int32_t LastKey_ = -1;
    TAVLNode* LastNode_ = nullptr;
    int NodeCount_ = 0;
    std::unique_ptr<TAVLNode> Root_;
};

// Walks a tree's nodes in key order from a given key on. It remembers nothing in the tree, so
// that walkers on several threads may share a tree nobody changes meanwhile. Any change to the
// tree invalidates it.
class TAVLCursor {
public:
    // Positioned at the node with the smallest key not below `key`.
    TAVLCursor(const TAVLTree& tree, std::int32_t key) : tree_(tree) { Seek(key); }

    // The node the cursor is at; nothing past the last one.
    TAVLNode* Node() const {
        return depth_ ? const_cast<TAVLNode*>(path_[static_cast<std::size_t>(depth_ - 1)])
                      : nullptr;
    }
    // Moves to the node with the next larger key.
    void Next() {
        const TAVLNode* node = path_[static_cast<std::size_t>(--depth_)];
        for (const TAVLNode* n = node->Right.get(); n; n = n->Left.get())
            path_[static_cast<std::size_t>(depth_++)] = n;
    }
    // Moves to the node with the smallest key not below `key`: one descent from the root.
    void Seek(std::int32_t key) {
        // Keeps the nodes still to visit, the next one last: those where the descent went left.
        depth_ = 0;
        for (const TAVLNode* node = tree_.Root(); node;) {
            if (node->Key < key) {
                node = node->Right.get();
            } else {
                path_[static_cast<std::size_t>(depth_++)] = node;
                node = node->Left.get();
            }
        }
    }

private:
    // An AVL tree of any size that fits in memory is far less than 64 levels deep.
    const TAVLTree& tree_;
    std::array<const TAVLNode*, 64> path_{};
    int depth_ = 0;
};
