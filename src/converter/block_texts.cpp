#include "converter/block_texts.h"

void BlockTexts::start(const TextBlock& block) {
    clear();
    block_ = block;
    if (block.rows() <= 0 || block.cols() <= 0) return;
    const auto cells = static_cast<unsigned long long>(block.rows()) *
                       static_cast<unsigned long long>(block.cols());
    if (cells > budget_ / sizeof(std::uint32_t)) return;
    cells_ = static_cast<std::size_t>(cells);
    ends_.reserve(cells_);
    // The texts may take what the offsets leave of the budget. Reserving it all at once spares
    // the copies of a growing buffer; pages the texts never reach are never touched.
    bytes_.reserve(budget_ - cells_ * sizeof(std::uint32_t));
    keeping_ = true;
}

void BlockTexts::add(std::string_view text) {
    if (!keeping_) return;
    if (ends_.size() == cells_ ||
        text.size() > budget_ - cells_ * sizeof(std::uint32_t) - bytes_.size()) {
        clear();
        return;
    }
    bytes_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

void BlockTexts::add_all(const BlockTexts& other) {
    if (!other.complete_) {
        clear();
        return;
    }
    std::size_t begin = 0;
    for (const std::uint32_t end : other.ends_) {
        add(std::string_view(other.bytes_).substr(begin, end - begin));
        begin = end;
    }
}

void BlockTexts::finish() {
    complete_ = keeping_ && ends_.size() == cells_;
    keeping_ = false;
}

void BlockTexts::clear() {
    keeping_ = false;
    complete_ = false;
    cells_ = 0;
    bytes_.clear();
    bytes_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
}

std::string_view BlockTexts::text(long long row, long long col) const {
    const auto index = static_cast<std::size_t>((col - block_.first_col) * block_.rows() +
                                                (row - block_.first_row));
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}
