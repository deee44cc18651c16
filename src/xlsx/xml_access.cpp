/*
 * Gives the XLSX readers helpers around TXMLReader. Attribute lookups either raise XlsxError when
 * the attribute is required or return a fallback when it is optional. Moves that reach the end of
 * input raise instead of returning false. append_text collects the text of an element's subtree,
 * optionally only from the "t" elements of a string item. PartNamespaces learns from the root
 * element which prefixes name the spreadsheet and relationships namespaces, and finds relationship
 * attributes through them.
 */
#include "xlsx/xml_access.h"

#include <charconv>

namespace xml_access {

namespace {

// The transitional and the strict URIs are both accepted, compared as exact strings.
constexpr std::string_view kSpreadsheetNamespaces[] = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://purl.oclc.org/ooxml/spreadsheetml/main",  // strict
};
constexpr std::string_view kRelationshipNamespaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",  // strict
};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&list)[N]) {
    for (std::string_view item : list)
        if (value == item) return true;
    return false;
}

// The prefix an "xmlns:P" attribute declares, or nothing.
std::string_view declared_prefix(std::string_view attribute_name) {
    // A bare "xmlns", the default namespace, gives an empty prefix, and callers ignore it.
    constexpr std::string_view kXmlns = "xmlns:";
    return attribute_name.starts_with(kXmlns) ? attribute_name.substr(kXmlns.size())
                                              : std::string_view();
}

}  // namespace

const TXMLAttribute& required(const TXMLReader& reader, std::string_view name) {
    // An element with no attributes at all gets its own error code, distinct from
    // kAttributeNotFound.
    if (reader.AttributeCount() == 0)
        throw XlsxError(xlsx_codes::kNoAttributes, "Current tag doesn't have attributes");
    const TXMLAttribute* a = reader.Attribute(name);
    if (!a)
        throw XlsxError(xlsx_codes::kAttributeNotFound,
                        "Attribute \"" + std::string(name) + "\" not found");
    return *a;
}

std::u16string required_text(const TXMLReader& reader, std::string_view name) {
    return required(reader, name).value();
}

int required_integer(const TXMLReader& reader, std::string_view name) {
    return required(reader, name).as_integer();
}

double required_float(const TXMLReader& reader, std::string_view name) {
    return required(reader, name).as_float();
}

int integer_or(const TXMLReader& reader, std::string_view name, int fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    return a ? a->as_integer() : fallback;
}

double float_or(const TXMLReader& reader, std::string_view name, double fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    return a ? a->as_float() : fallback;
}

bool boolean_or(const TXMLReader& reader, std::string_view name, bool fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    return a ? a->as_boolean() : fallback;
}

std::u16string text_or(const TXMLReader& reader, std::string_view name,
                       std::u16string_view fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    return a ? a->value() : std::u16string(fallback);
}

std::uint32_t hex_or(const TXMLReader& reader, std::string_view name, std::uint32_t fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    if (!a) return fallback;
    const std::string_view text = a->value_utf8();
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The text must be 1 to 8 hex digits with nothing after them. "FF00FF00" gives 0xFF00FF00,
    // while "12G" raises because parsing stops at G, and "000000001" raises on its length alone.
    if (text.empty() || text.size() > 8 || ec != std::errc() || end != text.data() + text.size())
        throw XlsxError(xlsx_codes::kNotAnInteger,
                        "'" + std::string(text) + "' is not a valid hexadecimal value");
    return value;
}

void next(TXMLReader& reader) {
    if (!reader.Read()) throw XlsxError(xlsx_codes::kUnexpectedEof, "Unexpected EOF");
}

void pass_over(TXMLReader& reader) {
    if (!reader.Skip()) throw XlsxError(xlsx_codes::kUnexpectedEof, "Unexpected EOF");
}

void read_to_end(TXMLReader& reader) {
    // Every child is passed over, so the reader ends on the element's end element.
    for_each_child(reader, [] { return false; });
}

namespace {

// Whitespace-only text is delivered while the guard lives.
struct KeepWhitespace {
    explicit KeepWhitespace(TXMLReader& r) : reader(r) { reader.SetKeepWhitespace(true); }
    // Resets to false on every exit, exceptions included.
    ~KeepWhitespace() { reader.SetKeepWhitespace(false); }
    KeepWhitespace(const KeepWhitespace&) = delete;
    KeepWhitespace& operator=(const KeepWhitespace&) = delete;
    TXMLReader& reader;
};

bool has_local_name(std::string_view name, std::string_view local) {
    // "x:t" and "t" match "t", but "at" does not, because the character before the match must be
    // ':'.
    return name.size() >= local.size() && name.ends_with(local) &&
           (name.size() == local.size() || name[name.size() - local.size() - 1] == ':');
}

// With `items`, text counts only inside "t" elements and phonetic runs are passed over.
void append_text(TXMLReader& reader, std::string& out, bool items) {
    if (reader.IsEmptyElement()) return;
    KeepWhitespace keep(reader);
    const int depth = reader.Depth();
    // Without items, text counts everywhere below the element; with items, text_depth stays -1
    // until a non-empty "t" opens and holds that t's depth until its end element.
    int text_depth = items ? -1 : depth;  // text counts at any depth below this one
    next(reader);
    for (;;) {
        switch (reader.NodeType()) {
            case XmlNodeType::EndElement:
                // The reader is left on the element's own end element.
                if (reader.Depth() == depth) return;
                if (reader.Depth() == text_depth && items) text_depth = -1;
                break;
            case XmlNodeType::Text:
            case XmlNodeType::CData:
                if (text_depth >= 0) out += reader.value_utf8();
                break;
            case XmlNodeType::StartElement:
                if (items && has_local_name(reader.Name(), "rPh")) {
                    // pass_over has already moved past the phonetic run, so continue skips the
                    // next() below.
                    pass_over(reader);
                    continue;
                }
                // The text_depth check makes a "t" inside a "t" that is already open not reset the
                // depth.
                if (items && text_depth < 0 && has_local_name(reader.Name(), "t") &&
                    !reader.IsEmptyElement())
                    text_depth = reader.Depth();
                break;
            default:
                break;
        }
        next(reader);
    }
}

}  // namespace

void append_element_text(TXMLReader& reader, std::string& out) {
    append_text(reader, out, false);
}

void append_string_item_text(TXMLReader& reader, std::string& out) {
    append_text(reader, out, true);
}

std::u16string element_text(TXMLReader& reader) {
    std::string utf8;
    append_element_text(reader, utf8);
    std::u16string text;
    append_utf8_as_utf16(utf8, text);
    return text;
}

void PartNamespaces::learn(const TXMLReader& root) {
    // Starts again from the defaults for each part. A later declaration of the same namespace
    // replaces an earlier one, and with no prefixed spreadsheet binding local() returns names
    // unchanged.
    main_prefix_.clear();
    relationship_prefix_ = "r";
    for (int i = 0; i < root.AttributeCount(); ++i) {
        const TXMLAttribute* a = root.Attribute(i);
        const std::string_view prefix = declared_prefix(a->name());
        if (prefix.empty()) continue;
        if (is_one_of(a->value_utf8(), kSpreadsheetNamespaces)) main_prefix_ = prefix;
        if (is_one_of(a->value_utf8(), kRelationshipNamespaces)) relationship_prefix_ = prefix;
    }
}

const TXMLAttribute* PartNamespaces::relationship_attribute(const TXMLReader& reader,
                                                            std::string_view local) const {
    auto find = [&](std::string_view prefix) -> const TXMLAttribute* {
        for (int i = 0; i < reader.AttributeCount(); ++i) {
            const TXMLAttribute* a = reader.Attribute(i);
            const std::string_view name = a->name();
            // Matches exactly "prefix:local" by length, prefix, colon and ending.
            if (name.size() == prefix.size() + 1 + local.size() && name.starts_with(prefix) &&
                name[prefix.size()] == ':' && name.ends_with(local))
                return a;
        }
        return nullptr;
    };
    // A binding on the element itself comes first: it hides one of the root.
    for (int i = 0; i < reader.AttributeCount(); ++i) {
        const TXMLAttribute* a = reader.Attribute(i);
        const std::string_view prefix = declared_prefix(a->name());
        if (!prefix.empty() && is_one_of(a->value_utf8(), kRelationshipNamespaces))
            return find(prefix);
    }
    if (const TXMLAttribute* found = find(relationship_prefix_)) return found;
    // When the root bound another prefix, "r" is still tried last.
    return relationship_prefix_ == "r" ? nullptr : find("r");
}

}  // namespace xml_access
