#include "converter/block_texts.h"

#include <utility>

void BlockTexts::start(const TextBlock& block) {
    clear();
    block_ = block;
    if (block.rows() <= 0 || block.cols() <= 0) return;
    const auto cells = static_cast<unsigned long long>(block.rows()) *
                       static_cast<unsigned long long>(block.cols());
    if (cells > budget_ / sizeof(std::uint32_t)) return;
    cells_ = static_cast<std::size_t>(cells);
    Part& part = parts_.emplace_back();
    part.ends.reserve(cells_);
    // The texts may take what the offsets leave of the budget. Reserving it all at once spares
    // the copies of a growing buffer; pages the texts never reach are never touched.
    part.bytes.reserve(room());
    keeping_ = true;
}

void BlockTexts::add(std::string_view text) {
    if (!keeping_) return;
    if (kept_cells_ == cells_ || text.size() > room()) {
        clear();
        return;
    }
    Part& part = parts_.back();
    part.bytes.append(text);
    part.ends.push_back(static_cast<std::uint32_t>(part.bytes.size()));
    text_bytes_ += text.size();
    ++kept_cells_;
}

void BlockTexts::add_all(BlockTexts&& other) {
    const bool fits = keeping_ && other.complete_ && other.kept_cells_ <= cells_ - kept_cells_ &&
                      other.text_bytes_ <= room();
    if (!fits) {
        other.clear();
        clear();
        return;
    }
    for (Part& part : other.parts_) {
        part.first_cell += kept_cells_;
        parts_.push_back(std::move(part));
    }
    kept_cells_ += other.kept_cells_;
    text_bytes_ += other.text_bytes_;
    other.clear();
    // Later texts go on in a part of their own: the one taken over has no room reserved.
    parts_.emplace_back().first_cell = kept_cells_;
}

void BlockTexts::finish() {
    complete_ = keeping_ && kept_cells_ == cells_;
    keeping_ = false;
}

void BlockTexts::clear() {
    keeping_ = false;
    complete_ = false;
    cells_ = 0;
    kept_cells_ = 0;
    text_bytes_ = 0;
    parts_.clear();
    parts_.shrink_to_fit();
}

std::string_view BlockTexts::text(long long row, long long col) const {
    auto index = static_cast<std::size_t>((col - block_.first_col) * block_.rows() +
                                          (row - block_.first_row));
    auto part = parts_.rbegin();
    while (part->first_cell > index)
        ++part;
    index -= part->first_cell;
    const std::size_t begin = index == 0 ? 0 : part->ends[index - 1];
    return std::string_view(part->bytes).substr(begin, part->ends[index] - begin);
}
