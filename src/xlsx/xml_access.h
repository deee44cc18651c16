// How the package and workbook readers look at XML: attributes of the current element by kind
// (required ones fail with the reader's messages), the text of an element, a walk over the
// children of an element, and the namespace prefixes of a part's spreadsheet elements and
// relationship attributes. Failures raise XlsxError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xlsx/result_codes.h"
#include "xlsx/xml_reader.h"

namespace xml_access {

// The attribute of the current start element; fails with "Current tag doesn't have attributes"
// when the element has none and with Attribute "name" not found when it lacks this one.
const TXMLAttribute& required(const TXMLReader& reader, std::string_view name);
std::u16string required_text(const TXMLReader& reader, std::string_view name);
int required_integer(const TXMLReader& reader, std::string_view name);
double required_float(const TXMLReader& reader, std::string_view name);

// Optional attributes: the fallback when absent; a text that does not convert fails
// (kNotAnInteger, kNotAFloat).
int integer_or(const TXMLReader& reader, std::string_view name, int fallback);
double float_or(const TXMLReader& reader, std::string_view name, double fallback);
bool boolean_or(const TXMLReader& reader, std::string_view name, bool fallback);
std::u16string text_or(const TXMLReader& reader, std::string_view name,
                       std::u16string_view fallback = {});
// Hexadecimal digits (at most 8); other text fails with kNotAnInteger.
std::uint32_t hex_or(const TXMLReader& reader, std::string_view name, std::uint32_t fallback);

// The reader moved one node on; the input ending first fails with "Unexpected EOF".
void next(TXMLReader& reader);
// The current element passed over with its whole subtree, the reader left on the node after it.
void pass_over(TXMLReader& reader);
// The rest of the current start element passed over, the reader left on its end element (on the
// element itself when it is empty).
void read_to_end(TXMLReader& reader);

// Appends the text of the current element as UTF-8: every text and CDATA node inside it, nested
// elements included, and text made only of blanks as well. Ends on the element's end element; an
// empty element adds nothing.
void append_element_text(TXMLReader& reader, std::string& out);
// The same for a string item ("si", "is"): only the text of its "t" elements counts, plain or in
// rich-text runs, so that the layout between the elements stays out; phonetic runs ("rPh") are
// a reading aid, not part of the value, and are left out.
void append_string_item_text(TXMLReader& reader, std::string& out);
std::u16string element_text(TXMLReader& reader);

// Walks the children of the current start element. `visit` is called on each child start element
// and returns true when it has read that child through its last node (its end element, or the
// child itself when empty), false to have the child passed over. Ends on the element's end
// element, at once for an empty element.
template <class Visit>
void for_each_child(TXMLReader& reader, Visit&& visit) {
    if (reader.IsEmptyElement()) return;
    const int depth = reader.Depth();
    next(reader);
    for (;;) {
        const XmlNodeType type = reader.NodeType();
        if (type == XmlNodeType::EndElement && reader.Depth() == depth) return;
        if (type == XmlNodeType::StartElement && !visit()) {
            pass_over(reader);
            continue;
        }
        next(reader);
    }
}

// Spreadsheet parts name their elements in the spreadsheet namespace and the relationship
// identifiers in the relationships namespace. Most writers make the first the default namespace
// and bind "r" to the second, but any prefix is valid: one learned from the part's root element
// (and, for relationship attributes, from the element itself) is understood as well.
class PartNamespaces {
public:
    // Takes the namespace declarations of the part's root element.
    void learn(const TXMLReader& root);
    // The local name of a spreadsheet element: the name without a prefix bound to the spreadsheet
    // namespace; any other name unchanged, so that elements of other namespaces match nothing.
    std::string_view local(std::string_view name) const {
        if (main_prefix_.empty() || name.size() <= main_prefix_.size() ||
            name[main_prefix_.size()] != ':' || !name.starts_with(main_prefix_))
            return name;
        return name.substr(main_prefix_.size() + 1);
    }
    // The relationship attribute `local` (such as "id") of the current element: prefix "r", a
    // prefix the root bound to the relationships namespace, or one the element binds itself;
    // nullptr when there is none.
    const TXMLAttribute* relationship_attribute(const TXMLReader& reader,
                                                std::string_view local) const;

private:
    std::string main_prefix_;
    std::string relationship_prefix_ = "r";
};

// Reads a whole part: the root element's namespace declarations go to `names`; every start
// element below it, at any depth, is offered to `handle` by its local name. `handle` reads the
// elements it knows through their end and answers their result; for any other it answers
// nothing, and the reading goes on inside it. The part's result is that of the last element
// handled (1 when none is).
template <class Handle>
int read_part(TXMLReader& reader, PartNamespaces& names, Handle&& handle) {
    int result = xlsx_codes::kOk;
    bool root = true;
    while (reader.Read()) {
        if (reader.NodeType() != XmlNodeType::StartElement) continue;
        if (root) {
            names.learn(reader);
            root = false;
            continue;
        }
        if (const std::optional<int> handled = handle(names.local(reader.Name())))
            result = *handled;
    }
    return result;
}

}  // namespace xml_access
