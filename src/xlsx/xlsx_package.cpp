/*
 * Implements the package layer. Relations are kept in reading order, with an index from identifier
 * to position. Relationship targets are turned into absolute part names by joining them to the
 * source part's folder and dropping dot segments. The file reader opens the ZIP archive once, on a
 * borrowed or an owned stream, and hands out its entries. Each XML reader it gives out is tagged
 * with the part's normalized name in UTF-8; the read-ahead kind wraps a detached entry stream in a
 * read-ahead stream.
 */
#include "xlsx/xlsx_package.h"

#include <functional>

#include "platform/code_page.h"
#include "xlsx/read_ahead_stream.h"
#include "xlsx/result_codes.h"
#include "xlsx/xml_access.h"

// Mixes the hashes of exactly the fields operator== compares, so equal relations hash alike. Id is
// left out. Each step adds a fixed constant and shifted copies of the running seed, so the order
// of the fields matters.
std::size_t TXLSXRelation::hash() const {
    const std::hash<std::u16string> h;
    std::size_t seed = h(Type);
    seed ^= h(Target) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    seed ^= h(TargetMode) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

void TXLSXRelations::Clear() {
    items_.clear();
    index_.clear();
}

void TXLSXRelations::Add(std::u16string id, std::u16string type, std::u16string target,
                         std::u16string target_mode) {
    // The position is taken before the push, so size() is the new item's index. A repeated Id
    // moves the index to the later item, while the earlier item stays in items_ and is still seen
    // by Count and Item.
    index_[id] = items_.size();
    items_.push_back(
        TXLSXRelation{std::move(id), std::move(type), std::move(target), std::move(target_mode)});
}

const TXLSXRelation* TXLSXRelations::Find(std::u16string_view id) const {
    // The map is keyed by std::u16string, so the lookup builds a temporary string from the view.
    const auto it = index_.find(std::u16string(id));
    return it == index_.end() ? nullptr : &items_[it->second];
}

void TXLSXRelations::Read(TXMLReader& reader) {
    // Emptied first, so reading a second part replaces the relations rather than adding to them.
    Clear();
    while (reader.Read()) {
        // End elements, text and every other element are passed over. The name is compared as
        // written, so a prefixed "x:Relationship" gives no relation.
        if (reader.NodeType() != XmlNodeType::StartElement || reader.Name() != "Relationship")
            continue;
        // All three required attributes are read before Add. A missing one raises before anything
        // is added, so no partial relation is stored.
        std::u16string id = xml_access::required_text(reader, "Id");
        std::u16string type = xml_access::required_text(reader, "Type");
        std::u16string target = xml_access::required_text(reader, "Target");
        Add(std::move(id), std::move(type), std::move(target),
            xml_access::text_or(reader, "TargetMode"));
    }
}

namespace {

// True when the reference starts with a URI scheme ("http:", "file:"): it names no part.
bool has_scheme(std::u16string_view target) {
    const std::size_t colon = target.find(u':');
    if (colon == std::u16string_view::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char16_t c = target[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

}  // namespace

std::u16string resolve_part_name(std::u16string_view source_part, std::u16string_view target) {
    // An empty result means the target names no part of the package.
    if (target.empty() || has_scheme(target)) return {};
    // A fragment or query does not belong to the part name.
    target = target.substr(0, target.find_first_of(u"#?"));
    std::u16string path;
    // A leading "/" or "\" makes the target absolute, so the source part plays no role.
    if (target.front() == u'/' || target.front() == u'\\') {
        path = target;
    } else {
        // This keeps the source part's folder with its trailing slash, or nothing when it has no
        // slash. For example, "/xl/workbook.xml" and "worksheets/sheet1.xml" give
        // "/xl/worksheets/sheet1.xml".
        const std::size_t slash = source_part.find_last_of(u"/\\");
        path = std::u16string(
            source_part.substr(0, slash == std::u16string_view::npos ? 0 : slash + 1));
        path += target;
    }
    // Backslashes are turned into "/" before splitting, so both separators split segments alike.
    for (char16_t& c : path)
        if (c == u'\\') c = u'/';

    // Dot segments removed as for any hierarchical URI; ".." above the root stays at the root.
    std::vector<std::u16string_view> segments;
    std::u16string_view rest(path);
    bool trailing_slash = false;
    // Empty segments, from a leading or doubled slash, and "." are dropped; ".." removes the last
    // kept segment. For example, "/xl/../xl/worksheets/sheet1.xml" keeps "xl", drops it on "..",
    // then keeps "xl", "worksheets" and "sheet1.xml".
    while (!rest.empty()) {
        const std::size_t slash = rest.find(u'/');
        const std::u16string_view segment = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        // This is true only when the last segment split off ended at a slash. "/xl/x/" sets it, so
        // the result is empty.
        trailing_slash = slash != std::u16string_view::npos && rest.empty();
        if (segment.empty() || segment == u".") continue;
        if (segment == u"..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::u16string resolved;
    for (std::u16string_view segment : segments) {
        resolved += u'/';
        resolved += segment;
    }
    // "/" and "/xl/.." both leave no segments, so they give an empty name.
    if (resolved.empty() || trailing_slash) return {};  // a folder, not a part
    return resolved;
}

std::u16string relationships_part_name(std::u16string_view part) {
    // Only "/" splits here. A name with no slash gets a bare "_rels/" folder, so "a.xml" gives
    // "_rels/a.xml.rels".
    const std::size_t slash = part.find_last_of(u'/');
    const std::u16string_view folder =
        slash == std::u16string_view::npos ? std::u16string_view() : part.substr(0, slash + 1);
    const std::u16string_view file =
        slash == std::u16string_view::npos ? part : part.substr(slash + 1);
    std::u16string name(folder);
    name += u"_rels/";
    name += file;
    name += u".rels";
    return name;
}

void TXLSXFileReader::Open(ByteStream& stream) {
    // The check comes before the archive is touched. stream_ is set only after archive_.open
    // returns, so a failed open leaves the reader unopened and it can be opened again.
    if (stream_) throw XlsxError(xlsx_codes::kArchiveAlreadyOpened, "Archive is already opened");
    archive_.open(stream);
    stream_ = &stream;
}

void TXLSXFileReader::Open(std::unique_ptr<ByteStream> stream) {
    if (stream_) throw XlsxError(xlsx_codes::kArchiveAlreadyOpened, "Archive is already opened");
    // The stream is taken over only after the archive opened. If open raises, the parameter still
    // owns the stream and frees it.
    archive_.open(*stream);
    owned_stream_ = std::move(stream);
    stream_ = owned_stream_.get();
}

std::unique_ptr<ByteStream> TXLSXFileReader::PartStream(std::u16string_view name) const {
    // Before Open there is no archive to ask, so no part is found.
    if (!stream_) return nullptr;
    return archive_.entry_stream(name);
}

std::uint32_t TXLSXFileReader::PartSize(std::u16string_view name) const {
    return stream_ ? archive_.Entries().uncompressed_size(name) : 0;
}

std::unique_ptr<TXMLReader> TXLSXFileReader::XmlReaderReadAhead(std::u16string_view name) const {
    if (!stream_) return nullptr;
    // The reader that is returned owns the detached stream, and the read-ahead stream wraps it.
    std::unique_ptr<ByteStream> part = archive_.detached_entry_stream(name);
    if (!part) return nullptr;
    auto reader = std::make_unique<TXMLReader>(std::make_unique<TReadAheadStream>(std::move(part)));
    reader->SetPartName(CodePage::utf16_to_utf8(normalize_zip_name(name)));
    return reader;
}

std::unique_ptr<TXMLReader> TXLSXFileReader::XmlReader(std::u16string_view name) const {
    // Going through PartStream gives the same nullptr cases: before Open, or when the part is
    // absent.
    std::unique_ptr<ByteStream> part = PartStream(name);
    if (!part) return nullptr;
    auto reader = std::make_unique<TXMLReader>(std::move(part));
    reader->SetPartName(CodePage::utf16_to_utf8(normalize_zip_name(name)));
    return reader;
}
