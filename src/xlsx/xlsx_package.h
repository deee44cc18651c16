// The package layer of .xlsx files: TXLSXFileReader opens the ZIP archive on a stream and hands
// out parts by their package names, as streams or XML readers; TXLSXRelations holds the
// relationships of one relationship part, found by identifier; and relationship targets are
// resolved against the part they belong to. Failures raise XlsxError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/byte_stream.h"
#include "xlsx/xml_reader.h"
#include "xlsx/zip_archive.h"

struct TXLSXRelation {
    std::u16string Id;
    std::u16string Type;
    std::u16string Target;
    std::u16string TargetMode;  // "External" for a target outside the package

    // Equal when Type, Target and TargetMode are equal (exactly); the identifier does not count.
    friend bool operator==(const TXLSXRelation& a, const TXLSXRelation& b) {
        return a.Type == b.Type && a.Target == b.Target && a.TargetMode == b.TargetMode;
    }
    std::size_t hash() const;
    bool is_external() const { return TargetMode == u"External"; }
};

class TXLSXRelations {
public:
    void Clear();
    // Appends the relation; a later one with the same Id replaces the earlier one in the index.
    void Add(std::u16string id, std::u16string type, std::u16string target,
             std::u16string target_mode = {});
    // The relation with exactly this Id, or nullptr.
    const TXLSXRelation* Find(std::u16string_view id) const;
    bool Has(std::u16string_view id) const { return Find(id) != nullptr; }
    int Count() const { return static_cast<int>(items_.size()); }
    // The relation at a 0-based list position.
    const TXLSXRelation& Item(int index) const { return items_[static_cast<std::size_t>(index)]; }

    // Reads a relationship part: the collection is emptied, then every start element named
    // exactly "Relationship", at any depth, gives one relation from its "Id", "Type" and "Target"
    // (required: "Current tag doesn't have attributes", Attribute "Id" not found, ...) and its
    // optional "TargetMode".
    void Read(TXMLReader& reader);

private:
    std::vector<TXLSXRelation> items_;
    std::unordered_map<std::u16string, std::size_t> index_;
};

// The part a relationship of `source_part` (a package name such as "/xl/workbook.xml") points
// to: an absolute target ("/xl/worksheets/sheet1.xml") as it stands, a relative one
// ("worksheets/sheet1.xml", "../xl/worksheets/sheet1.xml") resolved against the source part's
// folder, with "." and ".." segments removed and "\" read as "/". Empty for a target that names
// no part of the package (a URI with a scheme).
std::u16string resolve_part_name(std::u16string_view source_part, std::u16string_view target);
// The relationship part of a part: "/xl/worksheets/sheet1.xml" gives
// "/xl/worksheets/_rels/sheet1.xml.rels".
std::u16string relationships_part_name(std::u16string_view part);

class TXLSXFileReader {
public:
    TXLSXFileReader() = default;
    TXLSXFileReader(const TXLSXFileReader&) = delete;
    TXLSXFileReader& operator=(const TXLSXFileReader&) = delete;

    // Opens the archive on a stream that stays the caller's (it must outlive the reader) or on
    // one the reader takes. Raises "Archive is already opened" (kArchiveAlreadyOpened) when this
    // reader already has a stream, and the archive's errors (kCantOpenZipArchive, ...).
    void Open(ByteStream& stream);
    void Open(std::unique_ptr<ByteStream> stream);
    bool IsOpen() const { return stream_ != nullptr; }

    // The part's uncompressed bytes as a stream, or nullptr when the package has no such part.
    std::unique_ptr<ByteStream> PartStream(std::u16string_view name) const;
    // The part's uncompressed size from the archive directory; 0 when absent.
    std::uint32_t PartSize(std::u16string_view name) const;
    // An XML reader over the part (owning its stream), or nullptr when the part is absent.
    std::unique_ptr<TXMLReader> XmlReader(std::u16string_view name) const;
    // The same with the part inflated ahead on a worker thread, for a big part: its compressed
    // bytes are read through offsets into the package's file (copied into memory only from a
    // stream that cannot give a window of itself), and the reader may go on while the package
    // reads other parts. Failures of the inflation are raised by the reader's Read where they
    // occur.
    std::unique_ptr<TXMLReader> XmlReaderReadAhead(std::u16string_view name) const;

    // The damage the parts read so far showed without failing (a CRC-32 that does not match).
    std::vector<std::string> Warnings() const { return archive_.Warnings(); }

private:
    std::unique_ptr<ByteStream> owned_stream_;
    ByteStream* stream_ = nullptr;
    TZipArchive archive_;
};
