/*
 * Turns the scanner's tokens into one node per Read: elements, text, comments, CDATA, DOCTYPE and
 * processing instructions. Names and values are kept as UTF-8 views and decoded to UTF-16 only
 * when Value is asked for. A start tag is read while the scanner is held, so attribute names and
 * values are first recorded as offsets into the held tag and become views only once its closing
 * mark is read. Depth rises on the Read after a start element with content and falls in
 * read_end_tag. Skip reuses Read with text collection switched off until the matching end element.
 */
#include "xlsx/xml_reader.h"

#include <charconv>
#include <cmath>
#include <string>

#include "xlsx/result_codes.h"

namespace {

// UTF-8 to UTF-16 into a reused string.
void decode_utf8(std::string_view in, std::u16string& out) {
    // The output string is reused between decodes and append_utf8_as_utf16 only appends, so it is
    // cleared first.
    out.clear();
    append_utf8_as_utf16(in, out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TXMLAttribute

const std::u16string& TXMLAttribute::value() const {
    // store_attribute clears decoded_ whenever a slot takes a new attribute, so the wide_ left
    // from an earlier tag is not returned for the new value.
    if (!decoded_) {
        decode_utf8(value_, wide_);
        decoded_ = true;
    }
    return wide_;
}

namespace {

// The whole text (XML whitespace around it allowed, an optional "+") as a number of type T.
template <typename T>
bool parse_whole(std::string_view text, T& v) {
    // Examples: " +42 " trims to "+42", the "+" is dropped and 42 is returned; "12abc" stops at
    // 'a' and gives false; an int text past the 32-bit range gives result_out_of_range and false.
    std::string_view s = trim_xml_space(text);
    // from_chars accepts no leading "+", so one is removed here; a "-" right after it is refused
    // so that "+-5" does not come out as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    // An empty or blank text, or a lone "+", is refused before from_chars sees an empty range.
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole remaining text must be consumed: "3.5" parsed as an int stops at "." and gives
    // false.
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool parse_xml_integer(std::string_view text, int& value) {
    return parse_whole(text, value);
}

bool parse_xml_double(std::string_view text, double& value) {
    // from_chars for double also accepts "inf" and "nan", so isfinite is what refuses them.
    return parse_whole(text, value) && std::isfinite(value);
}

bool xml_boolean(std::string_view text) {
    const std::string_view s = trim_xml_space(text);
    // The match is case-sensitive: "TRUE" gives false, while " 1 " gives true.
    return s == "1" || s == "true";
}

int TXMLAttribute::as_integer() const {
    int v = 0;
    // value_ holds the text with entities already replaced, and that text is what is parsed and
    // quoted in the message.
    if (!parse_whole(value_, v))
        throw XlsxError(xlsx_codes::kNotAnInteger,
                        "'" + std::string(value_) + "' is not a valid integer value");
    return v;
}

double TXMLAttribute::as_float() const {
    double v = 0;
    // Uses parse_xml_double, so infinities and NaN raise kNotAFloat as well.
    if (!parse_xml_double(value_, v))
        throw XlsxError(xlsx_codes::kNotAFloat,
                        "'" + std::string(value_) + "' is not a valid floating point value");
    return v;
}

// ---------------------------------------------------------------------------------------------
// TXMLReader

TXMLReader::TXMLReader(ByteStream& stream) : scanner_(stream) {
    init();
}

TXMLReader::TXMLReader(std::unique_ptr<ByteStream> stream)
    : owned_stream_(std::move(stream)), scanner_(*owned_stream_) {
    init();
}

TXMLReader::TXMLReader(std::span<const std::uint8_t> bytes)
    : owned_stream_(std::make_unique<MemoryStream>(bytes)), scanner_(*owned_stream_) {
    init();
}

std::unique_ptr<TXMLReader> TXMLReader::open_file(const std::filesystem::path& path) {
    // The reader takes ownership of the opened stream through the unique_ptr constructor.
    return std::make_unique<TXMLReader>(FileStream::open(path));
}

void TXMLReader::init() {
    // Twenty slots are ready before the first tag; store_attribute grows the vector by twenty more
    // when full and nothing shrinks it, so the slots' strings keep their capacity from tag to tag.
    attributes_.resize(20);
}

const std::u16string& TXMLReader::Value() const {
    // While an attribute is current, Value reports that attribute's value through the attribute's
    // own cache.
    if (current_attribute_ >= 0)
        return attributes_[static_cast<std::size_t>(current_attribute_)].value();
    // set_value clears value_decoded_ each time value_ changes, so the cache is rebuilt once per
    // node at most.
    if (!value_decoded_) {
        decode_utf8(value_, wide_value_);
        value_decoded_ = true;
    }
    return wide_value_;
}

bool TXMLReader::IsEmptyElement() const {
    // Examples: on "<a/>" empty_element_ is set, giving true; on "<a>" the result is false; with
    // an attribute current it is true.
    return !(current_attribute_ < 0 && node_type_ == XmlNodeType::StartElement && !empty_element_);
}

const TXMLAttribute* TXMLReader::Attribute(int index) const {
    // The bound is attribute_count_, not the vector's size: slots past it hold data left from
    // earlier tags.
    if (index < 0 || index >= attribute_count_) return nullptr;
    return &attributes_[static_cast<std::size_t>(index)];
}

int TXMLReader::attribute_index(std::string_view name) const {
    // Called for every cell: the first byte settles most comparisons without a memcmp.
    for (int i = 0; i < attribute_count_; ++i) {
        const std::string_view n = attributes_[static_cast<std::size_t>(i)].name_;
        // Names are compared as written, prefix included, so "r:id" does not match "id"; the
        // n.empty() test keeps n[0] off an empty view.
        if (n.size() == name.size() && (n.empty() || n[0] == name[0]) && n == name) return i;
    }
    return -1;
}

const TXMLAttribute* TXMLReader::Attribute(std::string_view name) const {
    const int i = attribute_index(name);
    // With duplicate names the first one written wins.
    return i < 0 ? nullptr : &attributes_[static_cast<std::size_t>(i)];
}

bool TXMLReader::MoveToAttribute(std::string_view name) {
    const int i = attribute_index(name);
    if (i < 0) return false;
    // Read sets current_attribute_ back to -1, so the move lasts until the next node.
    current_attribute_ = i;
    return true;
}

bool TXMLReader::MoveToElement() {
    // Already on the element: false, with nothing changed.
    if (current_attribute_ < 0) return false;
    current_attribute_ = -1;
    return true;
}

bool TXMLReader::HasAttributes() const {
    // Read resets attribute_count_ to 0 for each node, so only a start element can report
    // attributes.
    return node_type_ == XmlNodeType::StartElement && attribute_count_ > 0;
}

void TXMLReader::set_value(std::string_view v) {
    // Only the view is kept, so its bytes must stay in place until the next Read replaces it.
    value_ = v;
    value_decoded_ = false;
}

void TXMLReader::unexpected_token(std::string_view expected) const {
    const TXMLScaner::Place p = scanner_.token_place();
    std::string message = "Unexpected token at line " + std::to_string(p.line) + " position " +
                          std::to_string(p.column);
    if (!expected.empty()) message += " Expected " + std::string(expected);
    throw XlsxError(xlsx_codes::kUnexpectedToken, message);
}

void TXMLReader::limit_error(int code, std::string_view what) const {
    const TXMLScaner::Place p = scanner_.token_place();
    throw XlsxError(code, std::string(what) + " at line " + std::to_string(p.line) + " position " +
                              std::to_string(p.column));
}

XmlTokenType TXMLReader::next_tag_token_skipping_spaces() {
    // Whitespace is allowed in any amount between the parts of a tag.
    XmlTokenType t = scanner_.next_tag_token();
    while (t == XmlTokenType::ttSpace)
        t = scanner_.next_tag_token();
    return t;
}

namespace {

// Ends the scanner's hold when a tag has been read, or has failed.
struct HeldTag {
    // The destructor also runs when a tag read throws, so an error releases the hold as well.
    explicit HeldTag(TXMLScaner& s) : scanner(s) { scanner.hold(true); }
    ~HeldTag() { scanner.hold(false); }
    HeldTag(const HeldTag&) = delete;
    HeldTag& operator=(const HeldTag&) = delete;
    TXMLScaner& scanner;
};

}  // namespace

// The name right after "<" or "</": in one step when it lies wholly in the buffer, else token by
// token; its place in the held tag goes to the arguments.
void TXMLReader::read_tag_name(std::size_t& name_offset, std::size_t& name_size) {
    // name_fast gives up when the name reaches the end of the buffered bytes, since it may go on
    // in the next block; the token path then fills and also reports a missing name.
    if (scanner_.name_fast(name_offset, name_size)) return;
    if (scanner_.next_tag_token() != XmlTokenType::ttName) unexpected_token("Name");
    // Like name_fast's offset, this one is counted from the scanner's mark, so it stays valid when
    // fills move the buffer.
    name_offset = scanner_.text_offset();
    name_size = scanner_.text().size();
}

// Names and values stay in the scanner's buffer while the tag is held; they become views once
// its closing mark is read.
void TXMLReader::read_start_tag() {
    HeldTag held(scanner_);
    std::size_t name_offset = 0;
    std::size_t name_size = 0;
    read_tag_name(name_offset, name_size);
    node_type_ = XmlNodeType::StartElement;
    // While Skip has collection switched off, attributes are not stored, and elements inside a
    // skipped subtree report none.
    const bool keep = scanner_.collect_text();
    for (;;) {
        std::size_t attribute_offset = 0;
        std::size_t attribute_size = 0;
        // Fast path for whitespace, name, "=" and a quoted value that all lie in the buffer;
        // anything else falls through to the token-by-token path, which can fill.
        if (scanner_.next_attribute_fast(attribute_offset, attribute_size)) {
            if (keep) store_attribute(attribute_offset, attribute_size);
            continue;
        }
        // ttNone means neither ">" nor "/>" is already in the buffer, so the token reader decides.
        XmlTokenType t = scanner_.close_fast(true);
        if (t == XmlTokenType::ttNone) t = next_tag_token_skipping_spaces();
        if (t == XmlTokenType::ttCloseTag || t == XmlTokenType::ttCloseTagNoContent) {
            // Depth rises on the next Read. Example "<a><b/></a>": a reads at depth 0, b at 1 and
            // stays there because it is empty, and </a> drops depth from 1 back to 0, so a's start
            // and end both report 0.
            if (t == XmlTokenType::ttCloseTag)
                pending_depth_ = true;
            else
                empty_element_ = true;
            // Fills during the held tag may have moved the buffer, so views are built only now,
            // from the held start plus the saved offsets.
            const char* base = scanner_.held_start();
            name_ = std::string_view(base + name_offset, name_size);
            for (int i = 0; i < attribute_count_; ++i) {
                TXMLAttribute& a = attributes_[static_cast<std::size_t>(i)];
                a.name_ = std::string_view(base + a.name_offset_, a.name_size_);
                // A rewritten value (entities or CR) lived in the scanner's builder, which the
                // next rewritten token overwrites, so it was copied into owned_value_.
                a.value_ = a.value_owned_ ? std::string_view(a.owned_value_)
                                          : std::string_view(base + a.value_offset_, a.value_size_);
            }
            return;
        }
        if (t != XmlTokenType::ttName) unexpected_token("attribute, > or />");
        attribute_offset = scanner_.text_offset();
        attribute_size = scanner_.text().size();
        if (next_tag_token_skipping_spaces() != XmlTokenType::ttEqual) unexpected_token("=");
        if (next_tag_token_skipping_spaces() != XmlTokenType::ttValue) unexpected_token("Value");
        if (keep) store_attribute(attribute_offset, attribute_size);
    }
}

// Takes the attribute whose value is the scanner's last token text.
void TXMLReader::store_attribute(std::size_t name_offset, std::size_t name_size) {
    // The check comes before storing, so kMaxXmlAttributes attributes are accepted and one more
    // raises kTooManyAttributes.
    if (attribute_count_ == kMaxXmlAttributes)
        limit_error(xlsx_codes::kTooManyAttributes, "Too many attributes");
    if (static_cast<std::size_t>(attribute_count_) == attributes_.size())
        attributes_.resize(attributes_.size() + 20);
    TXMLAttribute& a = attributes_[static_cast<std::size_t>(attribute_count_)];
    a.name_offset_ = name_offset;
    a.name_size_ = name_size;
    // Text in the builder is copied, because the builder is reused; other text is kept as an
    // offset into the held tag.
    a.value_owned_ = scanner_.text_in_builder();
    if (a.value_owned_) {
        a.owned_value_.assign(scanner_.text());
    } else {
        a.value_offset_ = scanner_.text_offset();
        a.value_size_ = scanner_.text().size();
    }
    // The slot may hold a decoded value from an earlier tag, so its cache is marked stale.
    a.decoded_ = false;
    ++attribute_count_;
}

void TXMLReader::read_end_tag() {
    HeldTag held(scanner_);
    std::size_t name_offset = 0;
    std::size_t name_size = 0;
    read_tag_name(name_offset, name_size);
    // "/>" is no end of an end tag: it is left for the token read to refuse, where it stands.
    if (scanner_.close_fast(false) != XmlTokenType::ttCloseTag &&
        next_tag_token_skipping_spaces() != XmlTokenType::ttCloseTag)
        unexpected_token(">");
    // Example: "</a>" with no element open raises here instead of taking depth below 0.
    if (depth_ == 0) unexpected_token();  // no element is open
    --depth_;
    node_type_ = XmlNodeType::EndElement;
    // Built after the closing ">" so that fills during the tag cannot leave the view on moved
    // bytes.
    name_ = std::string_view(scanner_.held_start() + name_offset, name_size);
}

void TXMLReader::read_processing_instruction() {
    if (scanner_.next_tag_token() != XmlTokenType::ttName) unexpected_token("Name");
    // The target is copied because read_pi_content replaces the scanner's text before the node is
    // returned.
    pi_target_.assign(scanner_.text());
    name_ = pi_target_;
    // Only a target of exactly "xml", in lowercase, makes a declaration node.
    node_type_ = name_ == "xml" ? XmlNodeType::XmlDeclaration : XmlNodeType::ProcessingInstruction;
    // Example: "<?a=b?>" has "=" after the target instead of whitespace or "?>", so it raises.
    if (!scanner_.read_pi_content()) unexpected_token("whitespace or ?>");
    // The content runs from the first non-space to "?>"; it is empty for "<?a?>".
    set_value(scanner_.text());
}

bool TXMLReader::Read() {
    // Applies the depth owed by the previous start element. With depth_ already at kMaxXmlDepth,
    // reading into another element's content raises.
    if (pending_depth_) {
        pending_depth_ = false;
        if (depth_ >= kMaxXmlDepth)
            limit_error(xlsx_codes::kNestedTooDeeply, "Elements nested too deeply");
        ++depth_;
    }
    // Per-node state is cleared before the next token, so nothing from the previous node leaks
    // into this one.
    current_attribute_ = -1;
    attribute_count_ = 0;
    empty_element_ = false;
    name_ = {};
    set_value({});
    for (;;) {
        switch (scanner_.next_content_token()) {
            case XmlTokenType::ttSpace:
                // Whitespace-only text between nodes is skipped unless keep_space is set, in which
                // case the scanner reports it as text.
                continue;
            case XmlTokenType::ttNone:
                node_type_ = XmlNodeType::None;
                // The end of input is a normal end only at depth 0; inside an open element it
                // raises.
                if (depth_ == 0) return false;
                scanner_.unexpected_end(XmlTokenType::ttNone);
            case XmlTokenType::ttText:
                // Text outside the root element is refused; blanks there were already skipped as
                // ttSpace.
                if (depth_ < 1) unexpected_token();
                node_type_ = XmlNodeType::Text;
                set_value(scanner_.text());
                return true;
            case XmlTokenType::ttOpenTag:
                read_start_tag();
                return true;
            case XmlTokenType::ttOpenEndTag:
                read_end_tag();
                return true;
            case XmlTokenType::ttOpenPI:
                read_processing_instruction();
                return true;
            case XmlTokenType::ttComment:
                node_type_ = XmlNodeType::Comment;
                set_value(scanner_.text());
                return true;
            case XmlTokenType::ttOpenDoctype:
                // A DOCTYPE is accepted only outside any element.
                if (depth_ != 0) unexpected_token();
                node_type_ = XmlNodeType::DocumentType;
                set_value(scanner_.text());
                return true;
            case XmlTokenType::ttOpenCDATA:
                if (depth_ < 1) unexpected_token();
                node_type_ = XmlNodeType::CData;
                set_value(scanner_.text());
                return true;
            default:
                // Any other token, such as "?>" on its own, cannot start a node.
                unexpected_token();
        }
    }
}

bool TXMLReader::Skip() {
    current_attribute_ = -1;
    // On anything but a start element with content, Skip is just Read.
    if (node_type_ != XmlNodeType::StartElement || empty_element_) return Read();
    // The matching end element is the first EndElement read with depth_ back at this value.
    // Example "<a><b>x</b></a>" from a at depth 0: b goes to 1, x to 2, </b> back to 1, and </a>
    // to 0, where the loop stops.
    const int depth = depth_;
    struct CollectAgain {
        TXMLScaner& s;
        // Restores collection if a Read inside the loop throws.
        ~CollectAgain() { s.set_collect_text(true); }
    } collect_again{scanner_};
    scanner_.set_collect_text(false);
    do {
        Read();  // cannot end early: the input ending inside the element raises
    } while (depth_ > depth || node_type_ != XmlNodeType::EndElement);
    // Switched back before the last Read, since the guard only runs after it, and the next node's
    // text has to be collected.
    scanner_.set_collect_text(true);
    return Read();
}

std::u16string decode_xstring_escapes(std::u16string_view text) {
    std::u16string out;
    // Each escape of 7 units becomes 1, so the output is never longer than the input.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // The test needs 7 units, "_x", four hex digits and "_". Example: "_x000D_" gives U+000D.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            std::uint32_t unit = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6 && ok; ++k) {
                const int d = xml_hex_digit(text[i + k]);
                ok = d >= 0;
                // A bad digit adds 0 and ends the loop; "_x00G1_" then copies its "_" literally
                // and goes on from the "x".
                unit = unit * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            if (ok) {
                // Each escape gives one code unit, so a character above U+FFFF takes two escapes,
                // one per surrogate half.
                out += static_cast<char16_t>(unit);
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}
