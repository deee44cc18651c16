// Strings of the workbook reader that run on over the CONTINUE records of their group: the shared
// string table (SST) and the string result of a formula (STRING). A CONTINUE record that goes on
// with the characters of a string starts with a new option byte, so the continuation may switch
// between 8-bit and UTF-16 characters; formatting runs and extension data that spill over carry
// no such byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TXLSBlobList;

// The shared string table as the reader keeps it: a copy of the SST bytes and, per string, where
// its characters lie. Strings that need decoding (8-bit text beyond ASCII, strings split over
// CONTINUE records) are decoded once, when the table is read; the others are copied out on use.
class SharedStrings {
public:
    // Reads the table of an SST group (one chunk per record body): every string from offset 8 to
    // the end of the group, whatever the counts at 0 and 4 say (some writers leave them 0, and a
    // damaged file may claim billions). 8-bit characters are decoded in `code_page`. Runs and
    // extension data are skipped. Never reads past the group.
    void read(const TXLSBlobList& group, int code_page);

    std::size_t size() const { return entries_.size(); }
    // Appends the text of string `index` (0-based); nothing for an index out of range.
    void append(std::size_t index, std::u16string& text) const;
    std::u16string text(std::size_t index) const {
        std::u16string out;
        append(index, out);
        return out;
    }
    // TXLSStringTable::Hash of the text of string `index`, worked out when the table is read;
    // that of the empty text for an index out of range.
    std::uint32_t hash(std::size_t index) const {
        return index < entries_.size() ? entries_[index].hash : 0;
    }

private:
    enum class Form : std::uint8_t { Ascii, Utf16, Decoded };
    struct Entry {
        std::size_t at;  // offset in bytes_, or index in decoded_
        std::uint32_t hash;
        std::uint16_t count;  // characters at `at` (a 16-bit count in the file)
        Form form;
    };
    void add_decoded(std::u16string text);

    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
    std::vector<std::u16string> decoded_;
};

// Reads a string with a 16-bit character count at the start of the group, an option byte when
// `has_flags` (else 8-bit characters), going on over the group's CONTINUE bodies. The text is cut
// at its first NUL.
std::u16string read_continued_string(const TXLSBlobList& group, bool has_flags, int code_page);

// The number an RK value holds: bit 1 set, an integer in the upper 30 bits; clear, the upper 30
// bits of an IEEE double; bit 0 set, divided by 100.
double decode_rk(std::uint32_t rk);
