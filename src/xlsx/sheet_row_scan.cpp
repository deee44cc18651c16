/*
 * Recognizes one complete row element at the start of a buffer of sheet XML, with its cells and
 * their v, f and is children, without a general XML reader. scan() resets all state, then read_row
 * descends through read_cell, read_text_element and read_inline, each consuming from at_ and
 * returning false on anything outside this narrow form. When the false comes from the input ending
 * (more, literal, start_name and the value and text searches set short_), the result is NeedMore
 * and a longer buffer may succeed; any other refusal is Other and leaves the row to the pull
 * reader. Names, values and plain texts are views into the scanned bytes; texts with references
 * are decoded into decoded_.
 */
#include "xlsx/sheet_row_scan.h"

#include <algorithm>

#include "xlsx/xml_scanner.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

SheetRowScan::Result SheetRowScan::scan(std::string_view bytes) {
    in_ = bytes;
    at_ = 0;
    short_ = false;
    row_ = {};
    cells_.clear();
    attributes_.clear();
    decoded_.clear();
    if (read_row()) return Result::Row;
    // On failure at_ returns to 0 so the same bytes can be scanned again from the row's start or
    // handed on; short_ tells which result applies.
    at_ = 0;
    return short_ ? Result::NeedMore : Result::Other;
}

bool SheetRowScan::more(std::size_t n) {
    if (in_.size() - at_ >= n) return true;
    short_ = true;
    return false;
}

// The exact bytes; what the input holds of them must match before their end counts as short.
bool SheetRowScan::literal(std::string_view s) {
    // Example: in end_tag, literal("row") with only "ro" left matches what is there and counts as
    // short, while "rx" mismatches and simply refuses the row.
    const std::size_t n = std::min(s.size(), in_.size() - at_);
    if (in_.substr(at_, n) != s.substr(0, n)) return false;
    if (n < s.size()) {
        short_ = true;
        return false;
    }
    at_ += n;
    return true;
}

void SheetRowScan::skip_blanks() {
    while (at_ < in_.size() && is_blank(in_[at_]))
        ++at_;
}

// "<" and a name, read up to the character after it.
bool SheetRowScan::start_name(std::string_view& name) {
    if (!more(2) || in_[at_] != '<' || !is_name_start(in_[at_ + 1])) return false;
    std::size_t i = at_ + 2;
    while (i < in_.size() && is_name_char(in_[i]))
        ++i;
    // A name running to the end of the input may continue in later bytes, so it counts as short
    // rather than as a complete name.
    if (i == in_.size()) {
        short_ = true;
        return false;
    }
    name = in_.substr(at_ + 1, i - at_ - 1);
    at_ = i;
    return true;
}

// After "</": the name, blanks and ">".
bool SheetRowScan::end_tag(std::string_view name) {
    if (!literal(name)) return false;
    skip_blanks();
    if (!more(1) || in_[at_] != '>') return false;
    ++at_;
    return true;
}

// After an element's name: name="value" pairs, each after blanks, up to ">" (`content` true) or
// "/>".
bool SheetRowScan::read_attributes(Element& element, bool& content) {
    element.first = static_cast<std::uint32_t>(attributes_.size());
    element.count = 0;
    for (;;) {
        const std::size_t before = at_;
        skip_blanks();
        if (!more(1)) return false;
        const char c = in_[at_];
        if (c == '>' || c == '/') {
            if (c == '/' && (!more(2) || in_[at_ + 1] != '>')) return false;
            content = c == '>';
            at_ += content ? 1 : 2;
            return true;
        }
        // at_ == before means no blank came before this attribute, which XML requires after the
        // name and between attributes; reaching kMaxAttributes also refuses the element.
        if (at_ == before || !is_name_start(c) || element.count == kMaxAttributes) return false;
        std::size_t i = at_ + 1;
        while (i < in_.size() && is_name_char(in_[i]))
            ++i;
        // Needs both the character after the name and the quote after that; a name ending at or
        // just before the input's end is short.
        if (i + 1 >= in_.size()) {
            short_ = true;
            return false;
        }
        const char quote = in_[i + 1];
        // Blanks around "=" are not accepted, so such a tag is left to the pull reader.
        if (in_[i] != '=' || (quote != '"' && quote != '\'')) return false;
        // Values are short: one loop finds the closing quote and refuses what the pull reader
        // would decode (references, line ends).
        std::size_t close = i + 2;
        while (close < in_.size() && in_[close] != quote) {
            if (in_[close] == '&' || in_[close] == '\r') return false;
            ++close;
        }
        if (close == in_.size()) {
            short_ = true;
            return false;
        }
        const std::string_view value = in_.substr(i + 2, close - i - 2);
        attributes_.push_back({in_.substr(at_, i - at_), value});
        ++element.count;
        at_ = close + 1;
    }
}

// The text up to the next "<", references replaced. A CR (line ends to normalize) or a reference
// that names nothing is left to the pull reader.
bool SheetRowScan::read_text(Text& text) {
    // Cell texts are short: one loop finds the end and whether references follow.
    std::size_t end = at_;
    std::size_t amp = std::string_view::npos;
    for (; end < in_.size() && in_[end] != '<'; ++end) {
        if (in_[end] == '\r') return false;
        if (in_[end] == '&' && amp == std::string_view::npos) amp = end - at_;
    }
    if (end == in_.size()) {
        short_ = true;
        return false;
    }
    const std::string_view raw = in_.substr(at_, end - at_);
    if (amp == std::string_view::npos) {
        text = Text{at_, raw.size(), false};
        at_ = end;
        return true;
    }
    // A decoded text is located by offset into decoded_, not by view, because later appends may
    // move its storage.
    text = Text{decoded_.size(), 0, true};
    std::size_t i = 0;
    while (amp != std::string_view::npos) {
        decoded_.append(raw.substr(i, amp - i));
        // Example: in "1 &amp; 2" amp is 2 and the ";" is at 6, so decoded_ gets "1 ", then what
        // append_xml_reference makes of "amp", then " 2". A ";" missing, or more than
        // kMaxXmlReferenceLength bytes after the "&", refuses the text.
        const std::size_t limit = std::min(raw.size(), amp + 1 + kMaxXmlReferenceLength);
        const std::size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos || semi >= limit) return false;
        if (!append_xml_reference(raw.substr(amp + 1, semi - amp - 1), decoded_)) return false;
        i = semi + 1;
        amp = raw.find('&', i);
    }
    decoded_.append(raw.substr(i));
    text.size = decoded_.size() - text.offset;
    at_ = end;
    return true;
}

// After the name of an element holding only text: its attributes, text and end tag.
bool SheetRowScan::read_text_element(std::string_view name, Element& element, Text& text) {
    bool content = false;
    if (!read_attributes(element, content)) return false;
    text = Text{at_, 0, false};
    if (!content) return true;
    return read_text(text) && literal("</") && end_tag(name);
}

// After "<is": blanks and at most one plain "t" element.
bool SheetRowScan::read_inline(Text& text) {
    Element ignored;
    bool content = false;
    if (!read_attributes(ignored, content)) return false;
    text = Text{at_, 0, false};
    if (!content) return true;
    // Any child other than a single "t", such as a rich-text "r" run, leaves the inline string to
    // the pull reader.
    bool seen = false;
    for (;;) {
        skip_blanks();
        if (!more(2)) return false;
        if (in_[at_] == '<' && in_[at_ + 1] == '/') {
            at_ += 2;
            return end_tag("is");
        }
        std::string_view name;
        if (seen || !start_name(name) || name != "t") return false;
        seen = true;
        if (!read_text_element("t", ignored, text)) return false;
    }
}

// After "<c": its attributes and children.
bool SheetRowScan::read_cell(Cell& cell) {
    bool content = false;
    if (!read_attributes(cell.tag, content)) return false;
    if (!content) return true;
    Element ignored;
    for (;;) {
        skip_blanks();
        if (!more(2)) return false;
        if (in_[at_] == '<' && in_[at_ + 1] == '/') {
            at_ += 2;
            return end_tag("c");
        }
        std::string_view name;
        if (!start_name(name)) return false;
        // Each of v, f and is is taken at most once; a repeat or any other child refuses the whole
        // row.
        if (name == "v" && !cell.has_value) {
            cell.has_value = true;
            if (!read_text_element("v", ignored, cell.value)) return false;
        } else if (name == "f" && !cell.has_formula) {
            cell.has_formula = true;
            // The formula's attributes are kept in cell.formula, while those of v go to a
            // throwaway element.
            if (!read_text_element("f", cell.formula, cell.formula_text)) return false;
        } else if (name == "is" && !cell.has_inline) {
            cell.has_inline = true;
            if (!read_inline(cell.inline_text)) return false;
        } else {
            return false;
        }
    }
}

bool SheetRowScan::read_row() {
    std::string_view name;
    if (!start_name(name) || name != "row") return false;
    bool content = false;
    if (!read_attributes(row_, content)) return false;
    if (!content) return true;
    for (;;) {
        skip_blanks();
        if (!more(2)) return false;
        if (in_[at_] == '<' && in_[at_ + 1] == '/') {
            at_ += 2;
            return end_tag("row");
        }
        if (!start_name(name) || name != "c") return false;
        // The cell is appended before it is read, so read_cell fills it in place; its attribute
        // indices point into attributes_.
        if (!read_cell(cells_.emplace_back())) return false;
    }
}
