// XML scanner for the parts of an .xlsx package: splits UTF-8 input into the tokens the pull
// reader (xml_reader.h) builds its nodes from, and the text helpers both share. Malformed input
// raises XlsxError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/byte_stream.h"

// Lexer tokens, in this order; their names appear in error messages.
enum class XmlTokenType {
    ttNone,
    ttName,
    ttValue,
    ttEqual,
    ttSpace,
    ttText,
    ttOpenPI,
    ttClosePI,
    ttComment,
    ttOpenTag,
    ttOpenEndTag,
    ttCloseTag,
    ttOpenDoctype,
    ttOpenCDATA,
    ttCloseTagNoContent,
};
std::string_view token_type_name(XmlTokenType type);

// Reads the stream in 40000-byte blocks. Token text is a view into the block buffer where the
// bytes are usable as they stand, otherwise into a reused builder (entities replaced, CR LF and
// lone CR turned into LF); either way it is valid until the next token is read.
class TXMLScaner {
public:
    static constexpr std::size_t kBlockSize = 40000;
    // The most bytes of one token (or one held tag) the buffer keeps before it reads another
    // block: a cell holds at most 32,767 characters, and even written as character references
    // with markup around them they stay well below this. A longer token is refused rather than
    // collected.
    static constexpr std::size_t kMaxTokenBytes = std::size_t{1} << 20;

    explicit TXMLScaner(ByteStream& stream);

    // Outside a tag: ttSpace, ttText, ttComment, ttOpenDoctype, ttOpenCDATA, ttOpenPI,
    // ttOpenEndTag, ttOpenTag, or ttNone at the end of the input.
    XmlTokenType next_content_token();
    // Inside a tag: ttSpace, ttName, ttEqual, ttValue, ttCloseTag, ttCloseTagNoContent or
    // ttClosePI. The input ending here raises the unexpected-end error.
    XmlTokenType next_tag_token();
    // Inside a start tag: whitespace, a name, "=" and a quoted value, read in one step when they
    // lie wholly in the buffer; the name's place goes to the arguments, the value becomes the
    // token text. False, with nothing consumed, for any other shape: next_tag_token reads it.
    bool next_attribute_fast(std::size_t& name_offset, std::size_t& name_size);
    // A name at the position that ends inside the buffer, read in one step; false, with nothing
    // consumed, otherwise.
    bool name_fast(std::size_t& name_offset, std::size_t& name_size);
    // ">" right at the position, or "/>" too where `empty_allowed` (a start tag), consumed:
    // ttCloseTag or ttCloseTagNoContent; ttNone, with nothing consumed, for anything else.
    XmlTokenType close_fast(bool empty_allowed);
    // Raw access for a caller that reads plain markup itself between two tokens: the bytes of the
    // buffer not read yet (empty before the first token); read_more appends a block or as much as
    // the buffer holds, whichever is more (false at the end of the input); skip_unread passes
    // over bytes the caller has read.
    std::string_view unread() const;
    bool read_more();
    void skip_unread(std::size_t n);
    // After a processing instruction's target: whitespace and the content up to "?>", or "?>"
    // directly; false when neither follows.
    bool read_pi_content();

    // Text of the last token: name, value, text, comment, CDATA, DOCTYPE or PI content.
    std::string_view text() const { return text_; }
    // Off: text runs and values are passed over without being decoded (for Skip).
    void set_collect_text(bool on) { collect_ = on; }
    // On: a run of whitespace up to "<" is a text token as well (while collecting text).
    void set_keep_space(bool on) { keep_space_ = on; }
    bool collect_text() const { return collect_; }
    // The package part being read, named in the messages of tokens that are too long.
    void set_part_name(std::string name) { part_name_ = std::move(name); }

    // While held, every byte from the current token on stays in the buffer (at moving
    // addresses), so that the names and values of a whole tag can be used as views once it is
    // read: text_offset() locates a token's text from held_start(), unless it is in the builder.
    void hold(bool on) { hold_ = on; }
    const char* held_start() const { return reinterpret_cast<const char*>(buf_.data()) + mark_; }
    std::size_t text_offset() const { return text_offset_; }
    bool text_in_builder() const { return text_in_builder_; }

    // Line (from 1) and column (from 0) of a byte position still in the buffer.
    struct Place {
        std::uint64_t line = 1;
        std::uint64_t column = 0;
    };
    Place token_place() const { return place_of(token_start_); }
    Place current_place() const { return place_of(base_ + pos_); }

    [[noreturn]] void unexpected_end(XmlTokenType token) const;
    [[noreturn]] void unexpected_symbol() const;

private:
    bool fill();
    bool ensure(std::size_t n);
    bool starts_with(std::string_view marker);
    void begin_token() {
        tok_ = pos_;
        if (!hold_) mark_ = pos_;
        token_start_ = base_ + pos_;
    }
    void check_encoding();
    // The buffer index past the name characters from `from` on, without refilling.
    std::size_t name_end(std::size_t from) const;
    void scan_name();
    void skip_spaces();
    void scan_until_byte(std::uint8_t stop, XmlTokenType token, bool eof_ends);
    std::size_t scan_until_marker(std::string_view marker, XmlTokenType token);
    void scan_doctype();
    void take_text(std::size_t from, std::size_t to, bool entities);
    void decode_into_builder(std::size_t from, std::size_t to, bool entities);
    Place place_of(std::uint64_t absolute) const;

    ByteStream& stream_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t mark_ = 0;    // start of what is kept when the buffer refills
    std::size_t tok_ = 0;     // start of the token being read
    std::uint64_t base_ = 0;  // stream offset of buf_[0]
    std::uint64_t token_start_ = 0;
    std::uint64_t lines_before_ = 0;  // line feeds in the bytes already dropped
    std::uint64_t line_start_ = 0;    // stream offset after the last dropped line feed
    bool eof_ = false;
    bool started_ = false;
    bool collect_ = true;
    bool keep_space_ = false;
    bool hold_ = false;
    std::string_view text_;
    std::size_t text_offset_ = 0;  // of a text_ in the buffer, from the held start
    bool text_in_builder_ = false;
    std::string builder_;
    std::string part_name_;
};

// Longest reference body ("#x0000000000010FFFF" and the like) looked at before giving up.
inline constexpr std::size_t kMaxXmlReferenceLength = 32;
// Appends what the body of a reference ("amp", "#x4E2D", between "&" and ";") stands for as
// UTF-8; false for a body that names nothing.
bool append_xml_reference(std::string_view body, std::string& out);
// Appends UTF-8 text as UTF-16; a byte that starts no valid sequence becomes U+FFFD.
void append_utf8_as_utf16(std::string_view utf8, std::u16string& out);
// The text without the XML whitespace around it.
std::string_view trim_xml_space(std::string_view s);
// The value of a hexadecimal digit, -1 for any other character.
int xml_hex_digit(std::uint32_t c);
