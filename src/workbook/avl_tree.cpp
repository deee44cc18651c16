#include "workbook/avl_tree.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Rotations keep every balance factor right for any balances before the rotation.
void rotate_left(std::unique_ptr<TAVLNode>& slot) {
    std::unique_ptr<TAVLNode> x = std::move(slot);
    std::unique_ptr<TAVLNode> y = std::move(x->Right);
    x->Right = std::move(y->Left);
    x->Balance = static_cast<std::int8_t>(x->Balance - 1 - std::max<int>(y->Balance, 0));
    y->Balance = static_cast<std::int8_t>(y->Balance - 1 + std::min<int>(x->Balance, 0));
    y->Left = std::move(x);
    slot = std::move(y);
}

void rotate_right(std::unique_ptr<TAVLNode>& slot) {
    std::unique_ptr<TAVLNode> x = std::move(slot);
    std::unique_ptr<TAVLNode> y = std::move(x->Left);
    x->Left = std::move(y->Right);
    x->Balance = static_cast<std::int8_t>(x->Balance + 1 - std::min<int>(y->Balance, 0));
    y->Balance = static_cast<std::int8_t>(y->Balance + 1 + std::max<int>(x->Balance, 0));
    y->Right = std::move(x);
    slot = std::move(y);
}

// Restores a node whose balance reached +2 or -2 with single or double rotations.
void rebalance(std::unique_ptr<TAVLNode>& slot) {
    if (slot->Balance > 1) {
        if (slot->Right->Balance < 0) rotate_right(slot->Right);
        rotate_left(slot);
    } else if (slot->Balance < -1) {
        if (slot->Left->Balance > 0) rotate_left(slot->Left);
        rotate_right(slot);
    }
}

// After a subtree of `slot` lost one level: adjusts the balance (delta +1 when the left side
// shrank, -1 for the right) and tells whether `slot` itself lost a level.
bool after_shrink(std::unique_ptr<TAVLNode>& slot, int delta) {
    slot->Balance = static_cast<std::int8_t>(slot->Balance + delta);
    if (slot->Balance == 0) return true;
    if (slot->Balance == 1 || slot->Balance == -1) return false;
    rebalance(slot);
    return slot->Balance == 0;
}

// Detaches the leftmost node of a non-empty subtree; true when the subtree lost a level.
bool detach_min(std::unique_ptr<TAVLNode>& slot, std::unique_ptr<TAVLNode>& out) {
    if (!slot->Left) {
        out = std::move(slot);
        slot = std::move(out->Right);
        return true;
    }
    if (!detach_min(slot->Left, out)) return false;
    return after_shrink(slot, +1);
}

int height_of(const TAVLNode* node) {
    if (!node) return 0;
    return 1 + std::max(height_of(node->Left.get()), height_of(node->Right.get()));
}

}  // namespace

TAVLNode* TAVLTree::Find(std::int32_t key) {
    if (LastNode_ && key == LastKey_) return LastNode_;
    TAVLNode* node = Root_.get();
    while (node && node->Key != key)
        node = key < node->Key ? node->Left.get() : node->Right.get();
    if (node) remember(key, node);
    return node;
}

TAVLNode* TAVLTree::FindOrInsert(std::int32_t key) {
    if (LastNode_ && key == LastKey_) return LastNode_;
    // The descent remembers the slots it passed; an AVL tree of any size that fits in memory is
    // far less than kMaxHeight levels deep.
    constexpr int kMaxHeight = 64;
    std::array<std::unique_ptr<TAVLNode>*, kMaxHeight> path;
    int depth = 0;
    std::unique_ptr<TAVLNode>* slot = &Root_;
    while (*slot) {
        TAVLNode& node = **slot;
        if (key == node.Key) {
            remember(key, &node);
            return &node;
        }
        path[static_cast<std::size_t>(depth++)] = slot;
        slot = key < node.Key ? &node.Left : &node.Right;
    }
    *slot = CreateNode(key);
    TAVLNode* found = slot->get();
    ++NodeCount_;
    NodeInserted(*found);
    // Back up the path: each subtree grew by a level until one absorbs the growth, either by
    // becoming balanced or by a rotation, which leaves the subtree its old height.
    while (depth > 0) {
        std::unique_ptr<TAVLNode>& above = *path[static_cast<std::size_t>(--depth)];
        above->Balance = static_cast<std::int8_t>(above->Balance + (key < above->Key ? -1 : 1));
        if (above->Balance == 0) break;
        if (above->Balance == 2 || above->Balance == -2) {
            rebalance(above);
            break;
        }
    }
    remember(key, found);
    return found;
}

bool TAVLTree::Remove(std::int32_t key) {
    std::unique_ptr<TAVLNode> removed;
    remove(Root_, key, removed);
    if (!removed) return false;
    if (LastNode_ == removed.get()) {
        LastKey_ = -1;
        LastNode_ = nullptr;
    }
    --NodeCount_;
    NodeRemoved(*removed);
    return true;
}

bool TAVLTree::remove(std::unique_ptr<TAVLNode>& slot, std::int32_t key,
                      std::unique_ptr<TAVLNode>& removed) {
    if (!slot) return false;
    TAVLNode& node = *slot;
    if (key < node.Key) return remove(node.Left, key, removed) && after_shrink(slot, +1);
    if (key > node.Key) return remove(node.Right, key, removed) && after_shrink(slot, -1);
    if (!node.Left || !node.Right) {
        std::unique_ptr<TAVLNode> child = std::move(node.Left ? node.Left : node.Right);
        removed = std::move(slot);
        slot = std::move(child);
        return true;
    }
    // Two children: the smallest node of the right subtree takes this node's place.
    std::unique_ptr<TAVLNode> successor;
    const bool right_shrank = detach_min(node.Right, successor);
    successor->Left = std::move(node.Left);
    successor->Right = std::move(node.Right);
    successor->Balance = node.Balance;
    removed = std::move(slot);
    slot = std::move(successor);
    return right_shrank && after_shrink(slot, -1);
}

TAVLNode* TAVLTree::nearest(std::int32_t key, bool above) {
    if (LastNode_ && key == LastKey_) return LastNode_;
    TAVLNode* best = nullptr;
    TAVLNode* node = Root_.get();
    while (node && node->Key != key) {
        // A node on the wanted side of the key is a candidate; look for a closer one.
        const bool candidate = above ? node->Key > key : node->Key < key;
        if (candidate) best = node;
        node = (node->Key > key) ? node->Left.get() : node->Right.get();
    }
    if (node) best = node;
    if (best) remember(best->Key, best);
    return best;
}

TAVLNode* TAVLTree::LowerBound(std::int32_t key) {
    return nearest(key, true);
}

TAVLNode* TAVLTree::UpperBoundBelow(std::int32_t key) {
    return nearest(key, false);
}

TAVLNode* TAVLTree::First() const {
    TAVLNode* node = Root_.get();
    while (node && node->Left)
        node = node->Left.get();
    return node;
}

TAVLNode* TAVLTree::Last() const {
    TAVLNode* node = Root_.get();
    while (node && node->Right)
        node = node->Right.get();
    return node;
}

int TAVLTree::Height() const {
    return height_of(Root_.get());
}

void TAVLTree::Clear() {
    Root_.reset();
    NodeCount_ = 0;
    LastKey_ = -1;
    LastNode_ = nullptr;
}
