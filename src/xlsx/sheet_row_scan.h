// Worksheet rows in their common shape read straight from the part's bytes: a "row" element whose
// "c" elements hold at most one "v", one "f" and one "is" (with one plain "t"), with plain
// attributes and text. Anything it cannot prove it reads exactly as the pull reader does (other
// elements, prefixes, comments, CDATA, a CR, a reference in an attribute, a lone "&") it leaves to
// that reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ScannedAttribute {
    std::string_view name;
    std::string_view value;  // as written: it holds no reference
};

class SheetRowScan {
public:
    enum class Result {
        Row,       // one row read; size() bytes taken
        NeedMore,  // the bytes end inside what may still be such a row
        Other,     // not a row of the common shape: nothing taken
    };
    // The attributes of one element, as a range of attributes().
    struct Element {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    // A text: a range of the input, or of the decoded texts when it held references.
    struct Text {
        std::size_t offset = 0;
        std::size_t size = 0;
        bool decoded = false;
    };
    struct Cell {
        Element tag;
        bool has_value = false;
        bool has_inline = false;
        bool has_formula = false;
        Text value;
        Text inline_text;
        Element formula;
        Text formula_text;
    };

    // Reads one row element from the start of `bytes`, which must stay valid while the results
    // are used.
    Result scan(std::string_view bytes);

    std::size_t size() const { return at_; }
    const Element& row() const { return row_; }
    std::span<const Cell> cells() const { return cells_; }
    std::span<const ScannedAttribute> attributes(const Element& element) const {
        return std::span<const ScannedAttribute>(attributes_).subspan(element.first, element.count);
    }
    std::string_view text(const Text& text) const {
        return (text.decoded ? std::string_view(decoded_) : in_).substr(text.offset, text.size);
    }

    // The most attributes one element may have here; the pull reader takes more.
    static constexpr std::uint32_t kMaxAttributes = 64;

private:
    bool more(std::size_t n);
    bool literal(std::string_view s);
    void skip_blanks();
    bool start_name(std::string_view& name);
    bool end_tag(std::string_view name);
    bool read_attributes(Element& element, bool& content);
    bool read_text(Text& text);
    bool read_text_element(std::string_view name, Element& element, Text& text);
    bool read_inline(Text& text);
    bool read_cell(Cell& cell);
    bool read_row();

    std::string_view in_;
    std::size_t at_ = 0;
    bool short_ = false;  // a check failed only because the bytes ended
    Element row_;
    std::vector<Cell> cells_;
    std::vector<ScannedAttribute> attributes_;
    std::string decoded_;
};
