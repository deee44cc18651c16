// Compound file internals shared by the handles, the parser and the writer: the in-memory tree
// of storages and streams and the format's constants. Not for use outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compound_file.h"
#include "platform/disk_handle.h"

namespace cfb {

inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr std::size_t kHeaderDifatEntries = 109;
inline constexpr std::size_t kDirectoryEntrySize = 128;
inline constexpr std::size_t kMiniSectorSize = 64;
inline constexpr std::uint64_t kMiniStreamCutoff = 4096;
inline constexpr std::size_t kMaxNameLength = 31;  // UTF-16 code units, without the final NUL
// Version 3 files cannot describe streams beyond 2 GiB.
inline constexpr std::uint64_t kMaxStreamSize = 0x80000000u;

inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr std::uint16_t kByteOrderMark = 0xFFFE;

// Byte offsets of the header's fields; the first 109 DIFAT entries follow from kDifat on.
namespace header {
inline constexpr std::size_t kMinorVersion = 24;
inline constexpr std::size_t kMajorVersion = 26;
inline constexpr std::size_t kByteOrder = 28;
inline constexpr std::size_t kSectorShift = 30;
inline constexpr std::size_t kMiniSectorShift = 32;
inline constexpr std::size_t kFatSectors = 44;
inline constexpr std::size_t kFirstDirectorySector = 48;
inline constexpr std::size_t kMiniStreamCutoff = 56;
inline constexpr std::size_t kFirstMiniFatSector = 60;
inline constexpr std::size_t kMiniFatSectors = 64;
inline constexpr std::size_t kFirstDifatSector = 68;
inline constexpr std::size_t kDifatSectors = 72;
inline constexpr std::size_t kDifat = 76;
inline constexpr std::size_t kSize = 512;
}  // namespace header

// Byte offsets of a directory entry's fields; the UTF-16 name fills the first 64 bytes.
namespace entry {
inline constexpr std::size_t kNameBytes = 64;  // the name's length in bytes, final NUL included
inline constexpr std::size_t kType = 66;
inline constexpr std::size_t kColour = 67;
inline constexpr std::size_t kLeftSibling = 68;
inline constexpr std::size_t kRightSibling = 72;
inline constexpr std::size_t kChild = 76;
inline constexpr std::size_t kStartSector = 116;
inline constexpr std::size_t kStreamSize = 120;

// The entry's object type.
inline constexpr std::uint8_t kStorage = 1;
inline constexpr std::uint8_t kStream = 2;
inline constexpr std::uint8_t kRoot = 5;
}  // namespace entry

// Case folding for name comparisons: the simple upper-case mapping of the Latin, Greek and
// Cyrillic letters that element names use in practice.
char16_t fold_upper(char16_t c);
bool names_equal(std::u16string_view a, std::u16string_view b);
// The directory's order: shorter names first, then by folded code units.
int compare_names(std::u16string_view a, std::u16string_view b);
bool valid_name(std::u16string_view name);

}  // namespace cfb

struct CompoundNode {
    std::u16string name;
    bool is_root = false;
    CompoundElementType type = CompoundElementType::stream;
    bool alive = true;
    std::size_t parent = 0;
    std::vector<std::size_t> children;  // storages: in enumeration order

    // Streams of a file being read are loaded from their sector chain on first open. A stream
    // in regular sectors stays in the file image: loading checks its chain and keeps the sector
    // numbers in `sectors`. Mini streams and the streams of a new file are copied to `data`.
    bool loaded = false;
    std::uint64_t size = 0;  // declared size; a loaded stream in `data` has data.size()
    std::uint32_t start_sector = cfb::kEndOfChain;
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> sectors;
    bool in_source = false;

    // The bytes of a loaded stream.
    std::uint64_t loaded_size() const { return in_source ? size : data.size(); }
};

class CompoundDocument {
public:
    ~CompoundDocument();

    std::vector<CompoundNode> nodes;  // nodes[0] is the root
    bool writable = false;

    // Reading: the whole file, its geometry and allocation tables. The file is read into memory
    // that is not cleared first; `source` views the bytes read.
    std::unique_ptr<std::uint8_t[]> source_bytes;
    std::span<const std::uint8_t> source;
    unsigned sector_shift = 9;
    std::uint32_t sector_count = 0;
    std::vector<std::uint32_t> fat;
    std::uint32_t first_mini_fat_sector = cfb::kEndOfChain;
    bool mini_loaded = false;
    int mini_result = CompoundFile::kOk;
    std::vector<std::uint32_t> mini_fat;
    std::vector<std::uint8_t> mini_stream;

    // Writing: the target file (not open for memory), and the last committed memory image.
    DiskHandle file;
    bool dirty = false;
    std::vector<std::uint8_t> image;

    int commit();
};

// Parses a compound file image (doc.source) into doc's tree; streams are loaded later.
int parse_compound(CompoundDocument& doc);
// Loads a stream's bytes from its chain, checking every sector index, the chain and the size.
int load_stream(CompoundDocument& doc, std::size_t node);
// Copies bytes of a loaded stream kept in the file image (in_source) from `position` on; as
// many as the buffer holds and the stream has. Returns the count.
std::size_t read_source_stream(const CompoundDocument& doc, const CompoundNode& node,
                               std::uint64_t position, std::span<std::uint8_t> buffer);
// The version 3 image of a document's tree.
std::vector<std::uint8_t> serialise_compound(const CompoundDocument& doc);
