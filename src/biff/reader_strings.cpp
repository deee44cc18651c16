#include "biff/reader_strings.h"

#include <algorithm>
#include <bit>
#include <span>

#include "biff/xls_blob.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "workbook/string_table.h"

namespace {

// A read position in a record group: a chunk and an offset in it. Moving on past the end of a
// chunk goes on in the next chunk at the overshoot.
class GroupCursor {
public:
    explicit GroupCursor(const TXLSBlobList& group) : group_(group) { load_chunk(); }

    bool at_end() const { return index_ >= group_.count(); }
    std::span<const std::uint8_t> chunk() const { return chunk_; }
    std::size_t index() const { return index_; }
    std::size_t offset() const { return offset_; }
    std::size_t left() const {
        std::size_t size = chunk().size();
        return offset_ < size ? size - offset_ : 0;
    }

    void seek(std::size_t offset) {
        index_ = 0;
        load_chunk();
        offset_ = offset;
        settle();
    }
    // Moves on by n bytes, into later chunks when the current one ends first.
    void skip(std::size_t n) {
        offset_ += n;
        settle();
    }
    // The option byte at the start of a chunk that goes on with characters; the characters
    // follow it in the same chunk.
    std::uint8_t option_byte() {
        offset_ = 1;
        return chunk()[0];
    }
    // The start of the next chunk that holds bytes.
    void next_chunk() {
        ++index_;
        load_chunk();
        offset_ = 0;
        while (!at_end() && chunk().empty()) {
            ++index_;
            load_chunk();
        }
    }
    // Reads n bytes as one little-endian value, across chunk ends when needed. The cursor stays
    // just past the last byte, also at the end of a chunk: characters that follow there start
    // in the next chunk with an option byte.
    bool value(std::size_t n, std::uint32_t& out) {
        out = 0;
        for (std::size_t i = 0; i < n; ++i) {
            settle();
            if (at_end()) return false;
            out |= static_cast<std::uint32_t>(chunk()[offset_]) << (8 * i);
            ++offset_;
        }
        return true;
    }
    // Appends up to `count` characters of the current chunk to `text`; the number taken.
    std::size_t take(std::size_t count, bool wide, int code_page, std::u16string& text) {
        std::span<const std::uint8_t> bytes = chunk().subspan(std::min(offset_, chunk().size()));
        std::size_t n = std::min(count, wide ? bytes.size() / 2 : bytes.size());
        if (wide) {
            for (std::size_t i = 0; i < n; ++i)
                text.push_back(static_cast<char16_t>(le::get_u16(bytes, 2 * i)));
        } else if (n > 0) {
            const auto chars = bytes.first(n);
            if (std::ranges::all_of(chars, [](std::uint8_t b) { return b < 0x80; }))
                text.append(chars.begin(), chars.end());  // ASCII reads the same in every code page
            else
                text += CodePage::to_utf16(std::string(chars.begin(), chars.end()), code_page);
        }
        offset_ += wide ? 2 * n : n;
        return n;
    }

private:
    void settle() {
        while (!at_end() && offset_ >= chunk().size()) {
            offset_ -= chunk().size();
            ++index_;
            load_chunk();
        }
    }
    void load_chunk() {
        const TXLSBlob* c = group_.chunk(index_);
        chunk_ = c ? c->bytes() : std::span<const std::uint8_t>{};
    }

    const TXLSBlobList& group_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
    std::span<const std::uint8_t> chunk_;  // the bytes of chunk index_ (none past the end)
};

// Reads `count` characters that start at the cursor; where a chunk ends first, the next chunk
// begins with an option byte when `has_flags` (bit 0: UTF-16), else goes on in the same width.
void read_characters(GroupCursor& at, std::size_t count, bool wide, bool has_flags, int code_page,
                     std::u16string& text) {
    std::size_t missing = count;
    for (;;) {
        missing -= at.take(missing, wide, code_page, text);
        if (missing == 0) return;
        at.next_chunk();
        if (at.at_end()) return;  // the group ends inside the string: keep what there is
        if (has_flags) wide = (at.option_byte() & 0x01) != 0;
    }
}

}  // namespace

void SharedStrings::read(const TXLSBlobList& group, int code_page) {
    bytes_.clear();
    entries_.clear();
    decoded_.clear();
    const TXLSBlob* first = group.chunk(0);
    if (!first || first->length() < 8) return;
    // The unique count at offset 4 sizes the index, as far as the bytes can hold that many
    // strings (three bytes at least each).
    entries_.reserve(std::min<std::size_t>(le::get_u32(first->bytes(), 4), group.total() / 3));
    std::vector<std::size_t> starts;
    bytes_.reserve(group.total());
    for (std::size_t i = 0; i < group.count(); ++i) {
        starts.push_back(bytes_.size());
        if (const TXLSBlob* chunk = group.chunk(i))
            bytes_.insert(bytes_.end(), chunk->bytes().begin(), chunk->bytes().end());
    }
    GroupCursor at(group);
    at.seek(8);
    while (!at.at_end()) {
        std::uint32_t count = 0, options = 0, runs = 0, extension = 0;
        if (!at.value(2, count) || !at.value(1, options)) break;
        if ((options & 0x08) && !at.value(2, runs)) break;
        if ((options & 0x04) && !at.value(4, extension)) break;
        const bool wide = (options & 0x01) != 0;
        const std::size_t size = wide ? 2 * std::size_t{count} : count;
        if (at.left() >= size) {
            // The characters lie in one record: keep where they are, or decode them now when
            // their code page has to.
            const std::span<const std::uint8_t> chars = at.chunk().subspan(at.offset(), size);
            const std::size_t offset = starts[at.index()] + at.offset();
            const auto units = static_cast<std::uint16_t>(count);  // read from two bytes
            std::uint32_t hash = 0;
            if (wide) {
                for (std::size_t i = 0; i < count; ++i)
                    hash = TXLSStringTable::HashStep(
                        hash, static_cast<char16_t>(le::get_u16(chars, 2 * i)));
                entries_.push_back({offset, TXLSStringTable::HashEnd(hash), units, Form::Utf16});
            } else {
                std::uint8_t high = 0;  // the bits of all characters together
                for (std::uint8_t b : chars) {
                    hash = TXLSStringTable::HashStep(hash, b);
                    high |= b;
                }
                if (high < 0x80) {
                    entries_.push_back(
                        {offset, TXLSStringTable::HashEnd(hash), units, Form::Ascii});
                } else {
                    add_decoded(
                        CodePage::to_utf16(std::string(chars.begin(), chars.end()), code_page));
                }
            }
            at.skip(size + std::size_t{4} * runs + extension);
        } else {
            std::u16string text;
            read_characters(at, count, wide, true, code_page, text);
            add_decoded(std::move(text));
            at.skip(std::size_t{4} * runs + extension);
        }
    }
}

void SharedStrings::add_decoded(std::u16string text) {
    entries_.push_back({decoded_.size(), TXLSStringTable::Hash(text), 0, Form::Decoded});
    decoded_.push_back(std::move(text));
}

void SharedStrings::append(std::size_t index, std::u16string& text) const {
    if (index >= entries_.size()) return;
    const Entry& e = entries_[index];
    if (e.form == Form::Decoded) {
        text += decoded_[e.at];
        return;
    }
    const std::size_t start = text.size();
    text.resize(start + e.count);
    char16_t* out = text.data() + start;
    const std::span<const std::uint8_t> in(
        bytes_.data() + e.at, e.form == Form::Ascii ? e.count : 2 * std::size_t{e.count});
    if (e.form == Form::Ascii) {
        for (std::size_t i = 0; i < e.count; ++i)
            out[i] = in[i];
    } else {
        for (std::size_t i = 0; i < e.count; ++i)
            out[i] = static_cast<char16_t>(le::get_u16(in, 2 * i));
    }
}

std::u16string read_continued_string(const TXLSBlobList& group, bool has_flags, int code_page) {
    GroupCursor at(group);
    at.seek(0);
    std::uint32_t count = 0, options = 0;
    if (!at.value(2, count) || (has_flags && !at.value(1, options))) return {};
    std::u16string text;
    // A string of no characters may end its record with its header.
    if (count > 0) read_characters(at, count, (options & 0x01) != 0, has_flags, code_page, text);
    std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
}

double decode_rk(std::uint32_t rk) {
    double value = (rk & 0x02) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                               : std::bit_cast<double>(static_cast<std::uint64_t>(rk & ~3U) << 32);
    return (rk & 0x01) ? value / 100 : value;
}
