/*
 * Tests an AVL tree through a subclass that counts its insert and remove hooks. A randomized run
 * checks key order and height against a std::set model. Ascending inserts check that rebalancing
 * holds the height down. A small fixed tree checks the neighbour searches and the remembered
 * last-found node. Keys are read back in order by asking LowerBound for the key just above the
 * current one, so no tree iterator is needed.
 */
#include "workbook/avl_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// Counts NodeInserted and NodeRemoved calls so a test can check that their difference matches
// NodeCount.
class CountingTree : public TAVLTree {
public:
    int inserted = 0;
    int removed = 0;

protected:
    std::unique_ptr<TAVLNode> CreateNode(std::int32_t key) override {
        return std::make_unique<TAVLNode>(key);
    }
    void NodeInserted(TAVLNode&) override { ++inserted; }
    void NodeRemoved(TAVLNode&) override { ++removed; }
};

std::vector<int> keys_in_order(CountingTree& tree) {
    std::vector<int> keys;
    // LowerBound(Key + 1) yields the smallest key above the current one. For keys {3, 7} the walk
    // goes First() = 3, LowerBound(4) = 7, LowerBound(8) = null.
    for (TAVLNode* n = tree.First(); n; n = tree.LowerBound(n->Key + 1))
        keys.push_back(n->Key);
    return keys;
}

// An AVL tree of n nodes is at most about 1.44 log2(n + 2) levels high.
int height_limit(int n) {
    // Example: n = 100000 gives log2(100002) ≈ 16.61, and 1.4405 × 16.61 ≈ 23.93, which truncates
    // to 23, so the limit is 24.
    return static_cast<int>(1.4405 * std::log2(n + 2.0)) + 1;
}

}  // namespace

TEST(AvlTree, StaysOrderedAndBalancedUnderRandomInsertsAndRemovals) {
    CountingTree tree;
    std::set<int> model;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> key(0, 4000);
    for (int step = 0; step < 20000; ++step) {
        const int k = key(random);
        // About one step in three removes. Remove's result must match whether the model held the
        // key.
        if (random() % 3 == 0) {
            EXPECT_EQ(tree.Remove(k), model.erase(k) == 1);
        } else {
            // FindOrInsert returns the node with this key whether the key was new or already
            // present.
            EXPECT_EQ(tree.FindOrInsert(k)->Key, k);
            model.insert(k);
        }
        // The full key sequence and the height bound are checked at steps 0, 1000, 2000 and so on.
        if (step % 1000 == 0) {
            ASSERT_EQ(keys_in_order(tree), std::vector<int>(model.begin(), model.end()));
            ASSERT_LE(tree.Height(), height_limit(tree.NodeCount()));
        }
    }
    EXPECT_EQ(tree.NodeCount(), static_cast<int>(model.size()));
    // Every hook call counts, so a FindOrInsert on an existing key must not fire NodeInserted or
    // this difference drifts.
    EXPECT_EQ(tree.inserted - tree.removed, tree.NodeCount());
    // Removing everything in key order exercises the rotations on the way out too.
    for (int k : model)
        ASSERT_TRUE(tree.Remove(k));
    EXPECT_EQ(tree.NodeCount(), 0);
    EXPECT_EQ(tree.First(), nullptr);
}

TEST(AvlTree, AscendingKeysKeepLogarithmicHeight) {
    CountingTree tree;
    // Without rotations, ascending inserts would build a chain 100000 deep.
    for (int k = 0; k < 100000; ++k)
        tree.FindOrInsert(k);
    EXPECT_LE(tree.Height(), height_limit(100000));
    // Removes every even key, leaving the 50000 odd keys 1 to 99999.
    for (int k = 0; k < 100000; k += 2)
        tree.Remove(k);
    EXPECT_LE(tree.Height(), height_limit(50000));
    EXPECT_EQ(tree.First()->Key, 1);
    EXPECT_EQ(tree.Last()->Key, 99999);
}

TEST(AvlTree, NeighbourSearchesAndTheCache) {
    CountingTree tree;
    for (int k : {10, 20, 30})
        tree.FindOrInsert(k);
    // LowerBound finds the smallest key at or above its argument and gives null past the largest
    // key.
    EXPECT_EQ(tree.LowerBound(11)->Key, 20);
    EXPECT_EQ(tree.LowerBound(20)->Key, 20);
    EXPECT_EQ(tree.LowerBound(31), nullptr);
    // UpperBoundBelow(29) finds 20. UpperBoundBelow(9) finds nothing, since 10 is the smallest
    // key.
    EXPECT_EQ(tree.UpperBoundBelow(29)->Key, 20);
    EXPECT_EQ(tree.UpperBoundBelow(9), nullptr);

    // The node found last is remembered; removing it must not leave a dangling cache entry.
    ASSERT_NE(tree.Find(20), nullptr);
    EXPECT_TRUE(tree.Remove(20));
    EXPECT_EQ(tree.Find(20), nullptr);
    EXPECT_FALSE(tree.Remove(20));
    // Reinserting the removed key makes a fresh node, bringing the count back to 3.
    EXPECT_EQ(tree.FindOrInsert(20)->Key, 20);
    EXPECT_EQ(tree.NodeCount(), 3);
}
