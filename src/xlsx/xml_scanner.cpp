/*
 * Splits UTF-8 XML, read block by block from a ByteStream, into tokens for the reader: content
 * tokens from next_content_token, tag parts from next_tag_token, and fast paths that take a whole
 * name, attribute or closing mark when it already lies in the buffer. fill drops the bytes before
 * the token being read, counting their line feeds for error positions, then appends a block. Any
 * position kept across a fill is therefore saved as an offset from mark_ and rebuilt afterwards.
 * Token text is a view into the buffer unless it holds a CR or an entity reference; such text is
 * rewritten into builder_. The file also holds the shared helpers for whitespace, hex digits,
 * references and UTF-8 decoding.
 */
#include "xlsx/xml_scanner.h"

#include <string.h>  // memmem, memrchr
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "xlsx/result_codes.h"

namespace {

// token_type_name indexes this by the enum's value, so the order has to follow the enum's.
constexpr std::array<std::string_view, 15> kTokenNames = {
    "ttNone",       "ttName",     "ttValue",       "ttEqual",     "ttSpace",
    "ttText",       "ttOpenPI",   "ttClosePI",     "ttComment",   "ttOpenTag",
    "ttOpenEndTag", "ttCloseTag", "ttOpenDoctype", "ttOpenCDATA", "ttCloseTagNoContent"};

// These are bit flags, combined in one table entry per byte.
constexpr std::uint8_t kSpaceClass = 1;
constexpr std::uint8_t kNameStartClass = 2;
constexpr std::uint8_t kNameClass = 4;

// Only ASCII bytes are classed; every byte from 0x80 up is neither a name start nor a name byte,
// so such a byte in a tag raises an unexpected symbol.
constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> t{};
    for (int c : {' ', '\t', '\r', '\n'})
        t[static_cast<std::size_t>(c)] = kSpaceClass;
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Example: "a1" and "_x.y" are names, while "1a" is not, since digits, "-" and "." may not
        // start one.
        if (letter || c == '_' || c == ':')
            t[static_cast<std::size_t>(c)] |= kNameStartClass | kNameClass;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            t[static_cast<std::size_t>(c)] |= kNameClass;
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

inline bool is_space(std::uint8_t c) {
    return kClasses[c] & kSpaceClass;
}
inline bool is_name_start(std::uint8_t c) {
    return kClasses[c] & kNameStartClass;
}
inline bool is_name_char(std::uint8_t c) {
    return kClasses[c] & kNameClass;
}

// Writes the 1-to-4-byte UTF-8 form of cp. Example: U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 to UTF-16 appended to a string; a byte that starts no valid sequence becomes U+FFFD.
void decode_utf8_append(std::string_view in, std::u16string& out) {
    const std::size_t start = out.size();
    // Each unit needs at least one byte: 1 byte gives 1 unit, 4 bytes give 2 units, and a bad byte
    // gives 1 unit. The string is trimmed to the units written at the end.
    out.resize(start + in.size());  // never more code units than bytes
    char16_t* o = out.data() + start;
    const auto* s = reinterpret_cast<const std::uint8_t*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            *o++ = c;
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 and above start no sequence here, so len stays 0 and the
        // byte is replaced.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1Fu, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0Fu, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07u, min = 0x10000;
        }
        // A sequence cut off by the end of the input counts as invalid.
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            // On failure only the lead byte is replaced and decoding resumes at the next byte.
            // Example: "\xC3A" gives U+FFFD followed by "A".
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
        // surrogate code points.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            *o++ = u'\uFFFD';
            ++i;
            continue;
        }
        i += len;
        // Example: U+1F600 less 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// Line feeds in a byte range; workbook parts hold few, so memchr skips most of the range.
std::uint64_t count_line_feeds(const std::uint8_t* b, std::size_t n) {
    std::uint64_t count = 0;
    const std::uint8_t* end = b + n;
    while (b < end) {
        const void* hit = std::memchr(b, '\n', static_cast<std::size_t>(end - b));
        if (hit == nullptr) break;
        ++count;
        b = static_cast<const std::uint8_t*>(hit) + 1;
    }
    return count;
}

// True when text holds a CR (line ends to normalize) or, where entities count, an ampersand.
bool needs_rewriting(const std::uint8_t* b, std::size_t n, bool entities) {
    // Long texts use memchr; short ones, such as cell values, use a plain loop.
    if (n > 32)
        return std::memchr(b, '\r', n) != nullptr ||
               (entities && std::memchr(b, '&', n) != nullptr);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] == '\r' || (entities && b[i] == '&')) return true;
    return false;
}

std::string printable(std::string_view bytes) {
    std::string out(bytes);
    // Control and non-ASCII bytes become "." so that the error message stays printable.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
    return out;
}

std::string place_text(std::uint64_t line, std::uint64_t column) {
    return std::to_string(line) + ":" + std::to_string(column);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a's letters are folded, so b must be given in lowercase: "AMP" matches "amp".
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

// Only space, tab, CR and LF count as XML whitespace here.
std::string_view trim_xml_space(std::string_view s) {
    while (!s.empty() && is_space(static_cast<std::uint8_t>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && is_space(static_cast<std::uint8_t>(s.back())))
        s.remove_suffix(1);
    return s;
}

int xml_hex_digit(std::uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// body is the text between "&" and ";". Example: "#x41" and "#65" both append "A"; "#x" has no
// digits and fails; "#X41" is read as decimal because only a lowercase "x" marks hex, so it fails
// too.
bool append_xml_reference(std::string_view body, std::string& out) {
    if (body.empty()) return false;
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        char32_t cp = 0;
        for (char d : digits) {
            const int v = hex ? xml_hex_digit(static_cast<unsigned char>(d))
                              : (d >= '0' && d <= '9' ? d - '0' : -1);
            if (v < 0) return false;
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
            // The check after every digit keeps cp from overflowing and stops long digit runs
            // early.
            if (cp > 0x10FFFF) return false;
        }
        // Character 0 and surrogate code points are refused.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        append_utf8(out, cp);
    } else if (equals_ignoring_case(body, "amp")) {
        out += '&';
    } else if (equals_ignoring_case(body, "lt")) {
        out += '<';
    } else if (equals_ignoring_case(body, "gt")) {
        out += '>';
    } else if (equals_ignoring_case(body, "apos")) {
        out += '\'';
    } else if (equals_ignoring_case(body, "quot")) {
        out += '"';
    } else {
        return false;
    }
    return true;
}

void append_utf8_as_utf16(std::string_view utf8, std::u16string& out) {
    decode_utf8_append(utf8, out);
}

std::string_view token_type_name(XmlTokenType type) {
    return kTokenNames[static_cast<std::size_t>(type)];
}

// ---------------------------------------------------------------------------------------------
// TXMLScaner

TXMLScaner::TXMLScaner(ByteStream& stream) : stream_(stream) {
    // Starts with one block of room; fill grows the buffer as needed.
    buf_.resize(kBlockSize);
}

bool TXMLScaner::fill() {
    // eof_ stays set once a read returns nothing, so the stream is not read again.
    if (eof_) return false;
    // Drop what lies before the token being read; count its line feeds for error positions.
    const std::size_t drop = std::min(mark_, pos_);
    if (drop > 0) {
        const std::uint8_t* b = buf_.data();
        const std::uint64_t lf = count_line_feeds(b, drop);
        if (lf > 0) {
            lines_before_ += lf;
            // line_start_ becomes the absolute offset just past the last dropped LF, which columns
            // are measured from.
            const auto* last = static_cast<const std::uint8_t*>(::memrchr(b, '\n', drop));
            line_start_ = base_ + static_cast<std::uint64_t>(last - b) + 1;
        }
        // Every buffer index shifts down by drop; base_ keeps the absolute offset of buf_[0].
        std::memmove(buf_.data(), buf_.data() + drop, end_ - drop);
        end_ -= drop;
        pos_ -= drop;
        mark_ -= drop;
        tok_ -= drop;
        base_ += drop;
    }
    // What lies from mark_ on cannot be dropped, so a single token longer than kMaxTokenBytes
    // raises kTokenTooLong instead of growing the buffer further.
    if (end_ - mark_ > kMaxTokenBytes)
        throw XlsxError(xlsx_codes::kTokenTooLong,
                        (part_name_.empty() ? std::string("XML") : "Part " + part_name_) +
                            " holds a text or tag longer than " +
                            std::to_string(kMaxTokenBytes >> 20) + " MB at line " +
                            std::to_string(token_place().line));
    // Keeps room for one full block after end_.
    if (buf_.size() < end_ + kBlockSize) buf_.resize(end_ + kBlockSize);
    const std::size_t n = stream_.read(std::span(buf_.data() + end_, kBlockSize));
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool TXMLScaner::ensure(std::size_t n) {
    // One fill may add fewer than n bytes, so it loops; false means the input ended first.
    while (end_ - pos_ < n)
        if (!fill()) return false;
    return true;
}

bool TXMLScaner::starts_with(std::string_view marker) {
    // False also when the input ends before marker.size() bytes are available.
    return ensure(marker.size()) &&
           std::memcmp(buf_.data() + pos_, marker.data(), marker.size()) == 0;
}

TXMLScaner::Place TXMLScaner::place_of(std::uint64_t absolute) const {
    const std::uint64_t clamped = std::clamp<std::uint64_t>(absolute, base_, base_ + end_);
    const auto upto = static_cast<std::size_t>(clamped - base_);
    const std::uint8_t* b = buf_.data();
    const std::uint64_t lf = count_line_feeds(b, upto);
    std::uint64_t line_start = line_start_;
    if (lf > 0) {
        const auto* last = static_cast<const std::uint8_t*>(::memrchr(b, '\n', upto));
        line_start = base_ + static_cast<std::uint64_t>(last - b) + 1;
    }
    return Place{1 + lines_before_ + lf, clamped - line_start};
}

void TXMLScaner::unexpected_end(XmlTokenType token) const {
    const Place t = token_place();
    const Place c = current_place();
    throw XlsxError(xlsx_codes::kUnexpectedEndOfFile,
                    "Unexpected end of file! token position: " + place_text(t.line, t.column) +
                        " token type: " + std::string(token_type_name(token)) +
                        " current position: " + place_text(c.line, c.column));
}

void TXMLScaner::unexpected_symbol() const {
    // With no byte left to show, this is reported as an unexpected end.
    if (pos_ >= end_) unexpected_end(XmlTokenType::ttNone);
    const std::uint8_t c = buf_[pos_];
    std::string symbol;
    // Printable ASCII is shown as is; any other byte, space included, as hex such as 0x20.
    if (c > 0x20 && c < 0x7F) {
        symbol = std::string(1, static_cast<char>(c));
    } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        symbol = std::string("0x") + kHex[c >> 4] + kHex[c & 15];
    }
    // Up to 20 bytes on each side are shown as context.
    const std::size_t from = pos_ > 20 ? pos_ - 20 : 0;
    const std::size_t to = std::min(end_, pos_ + 20);
    const Place p = current_place();
    throw XlsxError(xlsx_codes::kUnexpectedSymbol,
                    "Unexpected symbol " + symbol + " at line " + std::to_string(p.line) +
                        " at position " + std::to_string(p.column) + " context: " +
                        printable(std::string_view(
                            reinterpret_cast<const char*>(buf_.data()) + from, to - from)));
}

void TXMLScaner::check_encoding() {
    // started_ makes the check run once, before the first token; unread and read_more report
    // nothing until then.
    started_ = true;
    ensure(4);  // a shorter document is checked with what there is
    const std::size_t avail = end_ - pos_;
    const std::uint8_t* b = buf_.data() + pos_;
    // A UTF-8 byte order mark is skipped.
    if (avail >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        pos_ += 3;
        return;
    }
    // A UTF-16 byte order mark, or "<" as a UTF-16 code unit without one.
    const bool utf16 = (avail >= 1 && (b[0] == 0xFE || b[0] == 0xFF)) ||
                       (avail >= 2 && ((b[0] == 0 && b[1] == '<') || (b[0] == '<' && b[1] == 0)));
    // Raises kUtf16NotSupported for a UTF-16 byte order mark or a NUL byte beside "<".
    if (utf16) throw XlsxError(xlsx_codes::kUtf16NotSupported, "UTF-16 encoding is not supported!");
}

void TXMLScaner::take_text(std::size_t from, std::size_t to, bool entities) {
    const std::uint8_t* b = buf_.data() + from;
    const std::size_t n = to - from;
    // Plain text stays a view into the buffer; its offset is counted from mark_ so that the reader
    // can rebuild the view after fills.
    if (!needs_rewriting(b, n, entities)) {
        text_ = std::string_view(reinterpret_cast<const char*>(b), n);
        text_offset_ = from - mark_;
        text_in_builder_ = false;
        return;
    }
    // builder_ is shared, so this text lasts only until the next rewritten token.
    decode_into_builder(from, to, entities);
    text_ = builder_;
    text_in_builder_ = true;
}

// XML line-end handling (CR LF and a lone CR become LF) and, where asked, entity references.
void TXMLScaner::decode_into_builder(std::size_t from, std::size_t to, bool entities) {
    builder_.clear();
    const std::uint8_t* b = buf_.data();
    std::size_t i = from;
    while (i < to) {
        const std::uint8_t c = b[i];
        if (c == '\r') {
            builder_ += '\n';
            ++i;
            // Example: "a\r\nb\rc" becomes "a\nb\nc".
            if (i < to && b[i] == '\n') ++i;
            continue;
        }
        if (c == '&' && entities) {
            // The search for ";" is bounded by kMaxXmlReferenceLength. Example "&amp;": ";" is
            // four bytes on, and the body is "amp".
            const std::size_t limit = std::min(to, i + 1 + kMaxXmlReferenceLength);
            std::size_t semi = i + 1;
            while (semi < limit && b[semi] != ';')
                ++semi;
            const auto invalid = [this, i]() {
                const Place p = place_of(base_ + i);
                throw XlsxError(xlsx_codes::kInvalidEntity,
                                "Invalid entity at line " + std::to_string(p.line) + " position " +
                                    std::to_string(p.column));
            };
            // A bare "&", or one with no ";" within the limit, raises kInvalidEntity; unknown
            // names and bad numbers raise it below.
            if (semi >= limit) invalid();
            std::string_view body(reinterpret_cast<const char*>(b) + i + 1, semi - i - 1);
            if (!append_xml_reference(body, builder_)) invalid();
            i = semi + 1;
            continue;
        }
        // Copies the run up to the next CR, or the next "&" when entities apply, in one append.
        std::size_t j = i + 1;
        while (j < to && b[j] != '\r' && !(entities && b[j] == '&'))
            ++j;
        builder_.append(reinterpret_cast<const char*>(b) + i, j - i);
        i = j;
    }
}

std::size_t TXMLScaner::name_end(std::size_t from) const {
    while (from < end_ && is_name_char(buf_[from]))
        ++from;
    return from;
}

void TXMLScaner::scan_name() {
    std::size_t i = pos_ + 1;
    for (;;) {
        i = name_end(i);
        // A name reaching the buffer end may go on in the next block. i is saved as an offset from
        // mark_ because fill moves the bytes.
        if (i < end_) break;
        const std::size_t offset = i - mark_;
        const bool more = fill();
        i = mark_ + offset;
        // The end of the input also ends the name.
        if (!more) break;
    }
    text_ = std::string_view(reinterpret_cast<const char*>(buf_.data()) + tok_, i - tok_);
    text_offset_ = tok_ - mark_;
    text_in_builder_ = false;
    pos_ = i;
}

// Moves pos_ to the next `stop` byte. At the end of the input: pos_ = end_ when `eof_ends`,
// otherwise the unexpected-end error for `token`.
void TXMLScaner::scan_until_byte(std::uint8_t stop, XmlTokenType token, bool eof_ends) {
    std::size_t i = pos_;
    for (;;) {
        // The search starts at i, so bytes already searched are not searched again after a fill.
        const void* hit = std::memchr(buf_.data() + i, stop, end_ - i);
        if (hit != nullptr) {
            pos_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buf_.data());
            return;
        }
        // Text that is being passed over need not stay in the buffer.
        if (!collect_ && token == XmlTokenType::ttText) mark_ = tok_ = pos_ = end_;
        // Resumes at the old end_, not at pos_, once fill has moved the bytes.
        const std::size_t offset = end_ - mark_;
        const bool more = fill();
        i = mark_ + offset;
        if (!more) {
            pos_ = end_;
            // Text may run to the end of the input; a quoted value may not.
            if (eof_ends) return;
            unexpected_end(token);
        }
    }
}

// Moves pos_ past the next `marker`; returns the buffer index where the marker starts.
std::size_t TXMLScaner::scan_until_marker(std::string_view marker, XmlTokenType token) {
    std::size_t i = pos_;
    for (;;) {
        const void* hit = memmem(buf_.data() + i, end_ - i, marker.data(), marker.size());
        if (hit != nullptr) {
            const auto at =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buf_.data());
            pos_ = at + marker.size();
            return at;
        }
        // The marker may be split by the block end: search again from its possible start.
        const std::size_t resume = std::max(i, end_ - std::min(end_, marker.size() - 1));
        const std::size_t offset = resume - mark_;
        const bool more = fill();
        i = mark_ + offset;
        if (!more) {
            pos_ = end_;
            unexpected_end(token);
        }
    }
}

// Nested angle brackets are counted, so in "<!DOCTYPE a [<!ELEMENT a ANY>]>" the inner ">" brings
// level back to 1 and only the last one ends the DOCTYPE.
void TXMLScaner::scan_doctype() {
    std::size_t i = pos_;
    std::size_t level = 1;
    for (;;) {
        // When the scanned bytes run out, it fills and keeps i as an offset from mark_.
        if (i == end_) {
            const std::size_t offset = i - mark_;
            const bool more = fill();
            i = mark_ + offset;
            if (!more) {
                pos_ = end_;
                unexpected_end(XmlTokenType::ttOpenDoctype);
            }
        }
        const std::uint8_t c = buf_[i++];
        if (c == '<') {
            ++level;
        } else if (c == '>' && --level == 0) {
            break;
        }
    }
    pos_ = i;
    take_text(tok_ + 9, i - 1, false);  // after "<!DOCTYPE", before the closing ">"
}

XmlTokenType TXMLScaner::next_content_token() {
    // The encoding is checked once, before the first token.
    if (!started_) check_encoding();
    begin_token();
    text_ = {};
    // No byte left at all is the normal end of the input.
    if (!ensure(1)) return XmlTokenType::ttNone;
    if (buf_[pos_] != '<') {
        // Text runs up to the next "<" or to the end of the input.
        scan_until_byte('<', XmlTokenType::ttText, true);
        // When not collecting (Skip), there is no whitespace test and no decoding, and text_ stays
        // empty.
        if (!collect_) return XmlTokenType::ttText;
        std::size_t i = tok_;
        while (i < pos_ && is_space(buf_[i]))
            ++i;
        // Whitespace-only text is ttSpace unless keep_space_ is set.
        if (i == pos_ && !keep_space_) return XmlTokenType::ttSpace;
        take_text(tok_, pos_, true);
        return XmlTokenType::ttText;
    }
    // A "<" as the very last byte is an unexpected end.
    if (!ensure(2)) {
        pos_ = end_;
        unexpected_end(XmlTokenType::ttOpenTag);
    }
    switch (buf_[pos_ + 1]) {
        case '/':
            pos_ += 2;
            return XmlTokenType::ttOpenEndTag;
        case '?':
            pos_ += 2;
            return XmlTokenType::ttOpenPI;
        case '!': {
            if (starts_with("<!--")) {
                pos_ += 4;
                scan_until_marker("-->", XmlTokenType::ttComment);
                take_text(tok_, pos_, false);  // the whole comment, delimiters included
                return XmlTokenType::ttComment;
            }
            if (starts_with("<![CDATA[")) {
                pos_ += 9;
                // The CDATA text lies between "<![CDATA[" and "]]>". Entities are not decoded, but
                // CR line ends are still normalized.
                const std::size_t at = scan_until_marker("]]>", XmlTokenType::ttOpenCDATA);
                take_text(tok_ + 9, at, false);
                return XmlTokenType::ttOpenCDATA;
            }
            if (starts_with("<!DOCTYPE")) {
                pos_ += 9;
                scan_doctype();
                return XmlTokenType::ttOpenDoctype;
            }
            // The input may have ended inside one of the markers.
            for (std::string_view marker : {"<!--", "<![CDATA[", "<!DOCTYPE"}) {
                const std::size_t left = end_ - pos_;
                if (left < marker.size() &&
                    std::memcmp(buf_.data() + pos_, marker.data(), left) == 0) {
                    pos_ = end_;
                    unexpected_end(XmlTokenType::ttNone);
                }
            }
            // With "!" followed by anything else, the reported symbol is the "!".
            pos_ += 1;
            unexpected_symbol();
        }
        default:
            pos_ += 1;
            // Any other byte after "<" is taken as a start tag; the tag reader then checks the
            // name.
            return XmlTokenType::ttOpenTag;
    }
}

void TXMLScaner::skip_spaces() {
    for (;;) {
        while (pos_ < end_ && is_space(buf_[pos_]))
            ++pos_;
        // Spaces are passed over across blocks until a non-space byte or the end of the input.
        if (pos_ < end_ || !fill()) return;
    }
}

XmlTokenType TXMLScaner::next_tag_token() {
    begin_token();
    text_ = {};
    // Inside a tag, the end of the input is always an error.
    if (!ensure(1)) unexpected_end(XmlTokenType::ttNone);
    const std::uint8_t c = buf_[pos_];
    if (is_name_start(c)) {
        scan_name();
        return XmlTokenType::ttName;
    }
    if (is_space(c)) {
        skip_spaces();
        return XmlTokenType::ttSpace;
    }
    switch (c) {
        case '=':
            ++pos_;
            return XmlTokenType::ttEqual;
        case '"':
        case '\'': {
            ++pos_;
            // Only the same quote ends the value, so the other kind may appear inside, as in
            // "it's" between double quotes.
            scan_until_byte(c, XmlTokenType::ttValue, false);
            // Entities and CR are rewritten only while collecting; otherwise text_ stays empty.
            if (collect_) take_text(tok_ + 1, pos_, true);
            // Steps past the closing quote.
            ++pos_;
            return XmlTokenType::ttValue;
        }
        case '>':
            ++pos_;
            return XmlTokenType::ttCloseTag;
        case '/':
        case '?': {
            const XmlTokenType closing =
                c == '/' ? XmlTokenType::ttCloseTagNoContent : XmlTokenType::ttClosePI;
            if (!ensure(2)) {
                pos_ = end_;
                unexpected_end(closing);
            }
            ++pos_;
            // "/" or "?" must be directly followed by ">", so "/ >" raises.
            if (buf_[pos_] != '>') unexpected_symbol();
            ++pos_;
            return closing;
        }
        default:
            unexpected_symbol();
    }
}

// Returns false with pos_ unchanged unless the buffer holds whitespace, a name, "=" directly after
// it and a quoted value. Example: ` r="A1"` is taken; ` r = "A1"` falls back to tokens.
bool TXMLScaner::next_attribute_fast(std::size_t& name_offset, std::size_t& name_size) {
    const std::uint8_t* b = buf_.data();
    std::size_t i = pos_;
    if (i >= end_ || !is_space(b[i])) return false;
    do {
        ++i;
    } while (i < end_ && is_space(b[i]));
    if (i >= end_ || !is_name_start(b[i])) return false;
    const std::size_t name_start = i;
    i = name_end(i + 1);
    // i + 1 < end_ ensures the quote byte after "=" is in the buffer.
    if (i + 1 >= end_ || b[i] != '=') return false;
    const std::size_t name_end = i;
    const std::uint8_t quote = b[i + 1];
    if (quote != '"' && quote != '\'') return false;
    const std::size_t value_start = i + 2;
    const void* close = std::memchr(b + value_start, quote, end_ - value_start);
    if (close == nullptr) return false;
    const auto value_end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - b);
    // The value is the last token, as when the attribute is read token by token.
    tok_ = value_start - 1;
    token_start_ = base_ + tok_;
    name_offset = name_start - mark_;
    name_size = name_end - name_start;
    pos_ = value_end + 1;
    text_ = {};
    if (collect_) take_text(value_start, value_end, true);
    return true;
}

bool TXMLScaner::name_fast(std::size_t& name_offset, std::size_t& name_size) {
    const std::uint8_t* b = buf_.data();
    std::size_t i = pos_;
    // Returns false without moving when the name does not start here, or when it reaches the
    // buffer end and might continue in the next block.
    if (i >= end_ || !is_name_start(b[i])) return false;
    i = name_end(i + 1);
    if (i >= end_) return false;
    tok_ = pos_;
    token_start_ = base_ + pos_;
    name_offset = pos_ - mark_;
    name_size = i - pos_;
    pos_ = i;
    return true;
}

std::string_view TXMLScaner::unread() const {
    // Nothing is reported before the first content token.
    if (!started_) return {};
    return std::string_view(reinterpret_cast<const char*>(buf_.data()) + pos_, end_ - pos_);
}

bool TXMLScaner::read_more() {
    if (!started_) return false;
    begin_token();
    // At least a whole block more, however short the stream's reads, and twice what is held:
    // the caller reads its run again from the start each time, so a long run costs it a few
    // readings, not one per block.
    const std::size_t before = end_ - pos_;
    // Example: with three blocks unread, it fills until at least six blocks are unread or the
    // input ends.
    while (end_ - pos_ < before + std::max(before, kBlockSize))
        if (!fill()) break;
    // True only when at least one byte was added.
    return end_ - pos_ > before;
}

void TXMLScaner::skip_unread(std::size_t n) {
    // n is clamped to the unread bytes, so pos_ never passes end_.
    pos_ += std::min(n, end_ - pos_);
}

XmlTokenType TXMLScaner::close_fast(bool empty_allowed) {
    if (pos_ < end_ && buf_[pos_] == '>') {
        ++pos_;
        return XmlTokenType::ttCloseTag;
    }
    // "/>" is taken only where allowed, in start tags; end tags pass false.
    if (empty_allowed && pos_ + 1 < end_ && buf_[pos_] == '/' && buf_[pos_ + 1] == '>') {
        pos_ += 2;
        return XmlTokenType::ttCloseTagNoContent;
    }
    // ttNone means the buffer did not decide, and the caller reads tokens.
    return XmlTokenType::ttNone;
}

bool TXMLScaner::read_pi_content() {
    begin_token();
    text_ = {};
    if (!ensure(1)) unexpected_end(XmlTokenType::ttOpenPI);
    const std::uint8_t c = buf_[pos_];
    // "<?a?>": the target is followed directly by "?>", and the content is empty.
    if (c == '?') {
        if (!ensure(2)) {
            pos_ = end_;
            unexpected_end(XmlTokenType::ttClosePI);
        }
        if (buf_[pos_ + 1] != '>') return false;
        pos_ += 2;
        return true;
    }
    // Anything but whitespace or "?" after the target makes the caller raise.
    if (!is_space(c)) return false;
    skip_spaces();
    begin_token();
    // The content runs from the first non-space up to "?>"; trailing spaces are kept.
    const std::size_t at = scan_until_marker("?>", XmlTokenType::ttOpenPI);
    take_text(tok_, at, false);
    return true;
}
