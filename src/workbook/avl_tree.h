// TAVLTree: the balanced search tree under the cell store, keyed by a 32-bit integer, with a
// one-entry cache of the node found last so that runs of lookups of one key skip the descent.
#pragma once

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
