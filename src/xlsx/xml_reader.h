// XML pull reader for the parts of an .xlsx package: TXMLReader delivers one node per Read with
// its type, name, value, depth and attributes, from the tokens of TXMLScaner (xml_scanner.h). A
// small, forgiving reader: no namespaces, no DTD. Malformed input raises XlsxError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/byte_stream.h"
#include "xlsx/xml_scanner.h"

// Node types; the values are those the reader reports.
enum class XmlNodeType {
    Attribute = 0,
    Comment = 1,
    DocumentType = 2,
    CData = 3,
    StartElement = 4,
    EndElement = 5,
    None = 6,
    Text = 7,
    XmlDeclaration = 8,
    ProcessingInstruction = 10,
};

// Limits on untrusted documents: real workbook parts stay far below both.
inline constexpr int kMaxXmlDepth = 1024;
inline constexpr int kMaxXmlAttributes = 1024;

// The conversions of attribute and element texts. Numbers: the whole text (XML whitespace around
// it allowed, an optional "+") in decimal with "." as the separator, whatever the locale; false
// for anything else, for a value out of range and for a float that is not finite.
bool parse_xml_integer(std::string_view text, int& value);
bool parse_xml_double(std::string_view text, double& value);
// "1" and "true" (XML whitespace around them allowed) are true; everything else is false.
bool xml_boolean(std::string_view text);

class TXMLAttribute {
public:
    std::string_view name() const { return name_; }
    // The value as UTF-16, decoded on first use.
    const std::u16string& value() const;
    // The value's UTF-8 bytes (entities replaced).
    std::string_view value_utf8() const { return value_; }
    // Decimal text with "." as the separator whatever the locale; raises kNotAFloat.
    double as_float() const;
    // Decimal integer text (optional sign) in the 32-bit range; raises kNotAnInteger.
    int as_integer() const;
    // An XML Schema Boolean: "1" and "true" are true; "0", "false" and any other text false.
    bool as_boolean() const { return xml_boolean(value_); }

private:
    friend class TXMLReader;
    // Views into the reader's block buffer, or value_ into owned_value_ when the value needed
    // rewriting; the offsets locate them while the tag is still being read.
    std::string_view name_;
    std::string_view value_;
    std::size_t name_offset_ = 0;
    std::size_t name_size_ = 0;
    std::size_t value_offset_ = 0;
    std::size_t value_size_ = 0;
    bool value_owned_ = false;
    std::string owned_value_;
    mutable std::u16string wide_;
    mutable bool decoded_ = false;
};

class TXMLReader {
public:
    // Reads the stream, which stays the caller's and must outlive the reader.
    explicit TXMLReader(ByteStream& stream);
    // Reads the stream and frees it with the reader.
    explicit TXMLReader(std::unique_ptr<ByteStream> stream);
    // Reads bytes in memory, which must outlive the reader.
    explicit TXMLReader(std::span<const std::uint8_t> bytes);
    // Reads a file; raises kCantOpenFile when it cannot be opened.
    static std::unique_ptr<TXMLReader> open_file(const std::filesystem::path& path);
    TXMLReader(const TXMLReader&) = delete;
    TXMLReader& operator=(const TXMLReader&) = delete;

    // Moves to the next node; false at the end of the input at depth 0. Malformed input raises
    // XlsxError (kUtf16NotSupported, kUnexpectedSymbol, kUnexpectedEndOfFile, kInvalidEntity,
    // kUnexpectedToken, kNestedTooDeeply, kTooManyAttributes).
    bool Read();
    // On a start element with content: passes over its subtree without decoding text, then reads
    // one node more and returns that read's result. Elsewhere the same as Read.
    bool Skip();
    // While set, text made only of whitespace is delivered as a text node as well, instead of
    // being passed over; for the inside of elements whose text may be nothing but blanks.
    void SetKeepWhitespace(bool keep) { scanner_.set_keep_space(keep); }
    // The package part read, for messages.
    void SetPartName(std::string name) { scanner_.set_part_name(std::move(name)); }

    // For a caller that reads a run of plain, balanced markup itself (worksheet rows) while the
    // reader stands between two nodes: after a start element with content, an end element or a
    // text. The bytes not read yet that the buffer holds; ReadMoreBytes appends the next block
    // (false at the end of the input); SkipBytes passes over what the caller has read. The current
    // node's names and values are not valid after either.
    std::string_view UnreadBytes() const { return scanner_.unread(); }
    bool ReadMoreBytes() { return scanner_.read_more(); }
    void SkipBytes(std::size_t n) { scanner_.skip_unread(n); }

    XmlNodeType NodeType() const {
        return current_attribute_ >= 0 ? XmlNodeType::Attribute : node_type_;
    }
    // Element, attribute or PI target name as written (ASCII, prefix included); valid until the
    // next Read.
    std::string_view Name() const {
        return current_attribute_ >= 0
                   ? attributes_[static_cast<std::size_t>(current_attribute_)].name_
                   : name_;
    }
    // Text, attribute value, comment, CDATA, DOCTYPE or declaration content as UTF-16, decoded
    // on first use; valid until the next Read.
    const std::u16string& Value() const;
    // The same value as UTF-8 bytes, without decoding.
    std::string_view value_utf8() const {
        return current_attribute_ >= 0
                   ? attributes_[static_cast<std::size_t>(current_attribute_)].value_
                   : value_;
    }
    int Depth() const { return depth_; }
    // True unless the current node is a start element with content.
    bool IsEmptyElement() const;

    int AttributeCount() const { return attribute_count_; }
    // Nothing (nullptr) outside 0..AttributeCount() - 1; valid until the next Read.
    const TXMLAttribute* Attribute(int index) const;
    const TXMLAttribute* Attribute(std::string_view name) const;
    bool HasAttribute(std::string_view name) const { return Attribute(name) != nullptr; }
    // Shows the first attribute with exactly this name as the current node; false otherwise.
    bool MoveToAttribute(std::string_view name);
    // Back from an attribute to its element.
    bool MoveToElement();
    bool HasAttributes() const;

private:
    void init();
    XmlTokenType next_tag_token_skipping_spaces();
    void read_start_tag();
    void read_tag_name(std::size_t& name_offset, std::size_t& name_size);
    void read_end_tag();
    void read_processing_instruction();
    void store_attribute(std::size_t name_offset, std::size_t name_size);
    int attribute_index(std::string_view name) const;
    void set_value(std::string_view v);
    [[noreturn]] void unexpected_token(std::string_view expected = {}) const;
    [[noreturn]] void limit_error(int code, std::string_view what) const;

    std::unique_ptr<ByteStream> owned_stream_;
    TXMLScaner scanner_;
    XmlNodeType node_type_ = XmlNodeType::None;
    std::string_view name_;
    std::string pi_target_;
    std::string_view value_;
    mutable std::u16string wide_value_;
    mutable bool value_decoded_ = false;
    int depth_ = 0;
    bool pending_depth_ = false;  // the current start element has content
    bool empty_element_ = false;
    int attribute_count_ = 0;
    int current_attribute_ = -1;  // the attribute shown by MoveToAttribute, or -1
    std::vector<TXMLAttribute> attributes_;
};

// Replaces the _xHHHH_ escapes of spreadsheet text (ST_Xstring) by the UTF-16 code unit they
// name, so "_x000D_" gives CR and "_x005F_" a literal underscore.
std::u16string decode_xstring_escapes(std::u16string_view text);
