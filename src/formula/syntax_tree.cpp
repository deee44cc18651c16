/*
 * The builder appends nodes to a vector and their texts to one pool, noting where each text
 * starts. Adopt links children by index once they exist. Build copies the nodes into one shared
 * block, so the builder can be cleared and reused while the tree lives on.
 */
#include "formula/syntax_tree.h"

#include <algorithm>

int SyntaxTree::Child(int parent, int n) const {
    int child = Item(parent).first_child;
    for (; child >= 0 && n > 0; --n)
        child = Item(child).next_sibling;
    return child;
}

int SyntaxTreeBuilder::Add(const TXLSSyntaxItem& item, std::u16string_view text) {
    items_.push_back(item);
    TXLSSyntaxItem& added = items_.back();
    added.text_begin = static_cast<std::uint32_t>(texts_.size());
    added.text_size = static_cast<std::uint32_t>(text.size());
    texts_ += text;
    return static_cast<int>(items_.size()) - 1;
}

void SyntaxTreeBuilder::Adopt(int parent, const int* children, int count) {
    TXLSSyntaxItem& p = Item(parent);
    p.child_count = static_cast<std::uint16_t>(count);
    p.first_child = count > 0 ? children[0] : -1;
    for (int i = 0; i + 1 < count; ++i)
        Item(children[i]).next_sibling = children[i + 1];
    // The last child's -1 ends the sibling chain even if that node was linked elsewhere before.
    if (count > 0) Item(children[count - 1]).next_sibling = -1;
}

void SyntaxTreeBuilder::Clear() {
    items_.clear();
    texts_.clear();
}

SyntaxTree SyntaxTreeBuilder::Build(int root) const {
    SyntaxTree tree;
    auto items = std::make_shared<TXLSSyntaxItem[]>(items_.size());
    std::copy(items_.begin(), items_.end(), items.get());
    tree.items_ = std::move(items);
    // With no texts no pool is made, and Text then gives empty views.
    if (!texts_.empty()) tree.texts_ = std::make_shared<const std::u16string>(texts_);
    tree.count_ = static_cast<int>(items_.size());
    tree.root_ = root;
    return tree;
}
