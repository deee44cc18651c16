#include "xlsx/xlsx_shared_strings.h"

#include <cstring>

#include "xlsx/result_codes.h"

using namespace xml_access;

void append_spreadsheet_text(std::string_view utf8, std::u16string& out) {
    const std::size_t start = out.size();
    append_utf8_as_utf16(utf8, out);
    // Most texts hold no escape; only those that may are decoded again.
    if (utf8.find("_x") == std::string_view::npos) return;
    const std::u16string decoded = decode_xstring_escapes(std::u16string_view(out).substr(start));
    out.resize(start);
    out += decoded;
}

void TXLSXSharedStrings::Read(TXMLReader& reader) {
    pool_.clear();
    starts_.clear();
    PartNamespaces names;
    bool root = true;
    bool found = false;
    while (reader.Read()) {
        if (reader.NodeType() != XmlNodeType::StartElement) continue;
        if (root) {
            names.learn(reader);
            root = false;
        }
        if (names.local(reader.Name()) == "sst") {
            found = true;
            break;
        }
    }
    if (!found) throw XlsxError(xlsx_codes::kSstNotFound, "ParseSST: 'sst' tag not found!");
    std::string utf8;
    for_each_child(reader, [&] {
        if (names.local(reader.Name()) != "si") return false;
        utf8.clear();
        append_string_item_text(reader, utf8);
        starts_.push_back(pool_.size());
        append_spreadsheet_text(utf8, pool_);
        return true;
    });
    pool_.shrink_to_fit();
    starts_.shrink_to_fit();
}

std::u16string_view TXLSXSharedStrings::At(long long index) const {
    if (index < 0 || index >= static_cast<long long>(starts_.size())) return {};
    const auto i = static_cast<std::size_t>(index);
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : pool_.size();
    return std::u16string_view(pool_).substr(starts_[i], end - starts_[i]);
}
