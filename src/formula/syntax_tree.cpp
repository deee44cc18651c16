#include "formula/syntax_tree.h"

int SyntaxTree::Add(const TXLSSyntaxItem& item, std::u16string_view text) {
    items_.push_back(item);
    TXLSSyntaxItem& added = items_.back();
    added.text_begin = static_cast<std::uint32_t>(texts_.size());
    added.text_size = static_cast<std::uint32_t>(text.size());
    texts_ += text;
    return Count() - 1;
}

void SyntaxTree::Adopt(int parent, const int* children, int count) {
    TXLSSyntaxItem& p = Item(parent);
    p.child_count = static_cast<std::uint16_t>(count);
    p.first_child = count > 0 ? children[0] : -1;
    for (int i = 0; i + 1 < count; ++i)
        Item(children[i]).next_sibling = children[i + 1];
    if (count > 0) Item(children[count - 1]).next_sibling = -1;
}

int SyntaxTree::Child(int parent, int n) const {
    int child = Item(parent).first_child;
    for (; child >= 0 && n > 0; --n)
        child = Item(child).next_sibling;
    return child;
}

void SyntaxTree::Clear() {
    items_.clear();
    texts_.clear();
    root_ = -1;
}
