// Compound file reading: the header, the FAT through the DIFAT, the directory tree and the
// sector chains of streams, with every index, chain, entry and size checked against the file.
#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"
#include "platform/compound_file_internal.h"

namespace {

using cfb::kEndOfChain;
using cfb::kNoStream;

// Local copies of the two result codes that nearly every function in this file returns; other
// codes are named in full through CompoundFile.
constexpr int kOk = CompoundFile::kOk;
constexpr int kDamaged = CompoundFile::kDamaged;

// The header fields that parsing needs, in host byte order. The header's minor version is not
// read, and the directory and mini FAT sector counts are not read either.
struct Header {
    std::uint16_t major = 0;
    std::uint16_t sector_shift = 0;
    std::uint16_t mini_shift = 0;
    std::uint32_t fat_sectors = 0;
    std::uint32_t first_directory = 0;
    std::uint32_t mini_cutoff = 0;
    std::uint32_t first_mini_fat = 0;
    std::uint32_t first_difat = 0;
    std::uint32_t difat_sectors = 0;
    std::uint32_t difat[cfb::kHeaderDifatEntries] = {};
};

// One size check, then the fields at their fixed offsets.
bool read_header(std::span<const std::uint8_t> bytes, Header& h) {
    namespace at = cfb::header;
    // Too short a file or a wrong signature both count as "not a compound file", not as damage, so
    // the caller can tell a foreign file from a broken one.
    if (bytes.size() < at::kSize ||
        !std::equal(std::begin(cfb::kSignature), std::end(cfb::kSignature), bytes.begin()))
        return false;
    h.major = le::get_u16(bytes, at::kMajorVersion);
    h.sector_shift = le::get_u16(bytes, at::kSectorShift);
    h.mini_shift = le::get_u16(bytes, at::kMiniSectorShift);
    h.fat_sectors = le::get_u32(bytes, at::kFatSectors);
    h.first_directory = le::get_u32(bytes, at::kFirstDirectorySector);
    h.mini_cutoff = le::get_u32(bytes, at::kMiniStreamCutoff);
    h.first_mini_fat = le::get_u32(bytes, at::kFirstMiniFatSector);
    h.first_difat = le::get_u32(bytes, at::kFirstDifatSector);
    h.difat_sectors = le::get_u32(bytes, at::kDifatSectors);
    for (std::size_t i = 0; i < cfb::kHeaderDifatEntries; ++i)
        h.difat[i] = le::get_u32(bytes, at::kDifat + i * 4);
    // The byte order mark is checked only after all fields are read; the fields are discarded
    // anyway when it fails.
    if (le::get_u16(bytes, at::kByteOrder) != cfb::kByteOrderMark) return false;
    // Only the two version and sector-size pairs the format defines are accepted, so sector_shift
    // is always 9 or 12 from here on.
    return (h.major == 3 && h.sector_shift == 9) || (h.major == 4 && h.sector_shift == 12);
}

// 512 bytes for version 3 and 4096 bytes for version 4; valid once parse_compound has set
// sector_shift.
std::size_t sector_size(const CompoundDocument& doc) {
    return std::size_t{1} << doc.sector_shift;
}

// Copies one sector; a last sector that the file cuts short reads as zero bytes past the end.
void copy_sector(const CompoundDocument& doc, std::uint32_t sector, std::uint8_t* out) {
    std::size_t size = sector_size(doc);
    // Sector n starts one sector into the file, because the header takes the first sector. For
    // example, sector 8 of a version 3 file starts at byte 4608.
    std::size_t offset = (static_cast<std::size_t>(sector) + 1) * size;
    // Callers keep sector below sector_count, which keeps offset below the file size. For example,
    // in a 5000-byte version 3 file, sector 8 has 392 bytes available and 120 zero bytes.
    std::size_t available = std::min(size, doc.source.size() - offset);
    std::memcpy(out, doc.source.data() + offset, available);
    std::memset(out + available, 0, size - available);
}

// The sector indexes of a chain, at most `wanted` of them (all when wanted is 0). The walk fails
// on an index outside the file or the FAT, on a sector seen before, and when the chain ends
// before `wanted` sectors.
int walk_chain(const CompoundDocument& doc, std::uint32_t start, std::size_t wanted,
               std::vector<std::uint32_t>& chain) {
    chain.clear();
    // A chain can visit each sector at most once, so the seen flags stop a looping FAT after at
    // most sector_count steps.
    std::vector<bool> seen(doc.sector_count, false);
    std::uint32_t sector = start;
    while (sector != kEndOfChain && (wanted == 0 || chain.size() < wanted)) {
        // The FAT can describe fewer sectors than the file holds, so both bounds are needed. The
        // special markers (free, FAT, DIFAT) are at least kMaxRegularSector, which is at least
        // sector_count, so they fail here too.
        if (sector >= doc.sector_count || sector >= doc.fat.size() || seen[sector]) return kDamaged;
        seen[sector] = true;
        chain.push_back(sector);
        sector = doc.fat[sector];
    }
    // With wanted set, reaching end of chain early is damage; a longer chain is simply cut off at
    // wanted sectors.
    if (wanted != 0 && chain.size() < wanted) return kDamaged;
    return kOk;
}

int read_fat(CompoundDocument& doc, const Header& h) {
    // Each FAT or DIFAT sector holds 4-byte entries: 128 for version 3 and 1024 for version 4.
    std::size_t per_sector = sector_size(doc) / 4;
    // Each FAT sector must be a sector of the file, so this bounds fat_sectors and the size of the
    // later allocation.
    if (h.fat_sectors > doc.sector_count) return kDamaged;
    std::vector<std::uint32_t> fat_sectors;
    fat_sectors.reserve(h.fat_sectors);
    // The header supplies up to 109 FAT sector numbers. For example, 200 FAT sectors in version 3
    // take 109 from the header and 91 from one DIFAT sector.
    for (std::size_t i = 0; i < cfb::kHeaderDifatEntries && fat_sectors.size() < h.fat_sectors; ++i)
        fat_sectors.push_back(h.difat[i]);
    // Each DIFAT sector adds per_sector - 1 entries, so this walk ends after at most
    // fat_sectors / (per_sector - 1) steps whatever the chain looks like.
    std::vector<std::uint8_t> buffer(sector_size(doc));
    std::uint32_t next = h.first_difat;
    while (fat_sectors.size() < h.fat_sectors) {
        // This check also ends the walk when the chain stops at kEndOfChain or another marker
        // before enough entries were found.
        if (next >= doc.sector_count) return kDamaged;
        copy_sector(doc, next, buffer.data());
        for (std::size_t i = 0; i + 1 < per_sector && fat_sectors.size() < h.fat_sectors; ++i)
            fat_sectors.push_back(le::get_u32(buffer, i * 4));
        // The last entry of each DIFAT sector points to the next DIFAT sector rather than to a FAT
        // sector.
        next = le::get_u32(buffer, (per_sector - 1) * 4);
    }
    // The table covers every entry of every FAT sector, so it can be longer than sector_count;
    // walk_chain checks both bounds.
    doc.fat.assign(fat_sectors.size() * per_sector, cfb::kFreeSector);
    for (std::size_t i = 0; i < fat_sectors.size(); ++i) {
        // FAT sector numbers taken from the header or the DIFAT are checked here, one by one,
        // before they are copied.
        if (fat_sectors[i] >= doc.sector_count) return kDamaged;
        copy_sector(doc, fat_sectors[i], buffer.data());
        for (std::size_t j = 0; j < per_sector; ++j)
            doc.fat[i * per_sector + j] = le::get_u32(buffer, j * 4);
    }
    return kOk;
}

// A raw directory entry. The fields stay at their defaults for entries whose type is not storage,
// stream or root.
struct DirectoryEntry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

int read_directory(const CompoundDocument& doc, std::uint32_t first, unsigned major,
                   std::vector<DirectoryEntry>& entries) {
    std::vector<std::uint32_t> chain;
    int result = walk_chain(doc, first, 0, chain);
    if (result != kOk) return result;
    if (chain.empty()) return kDamaged;
    // 4 entries per sector for version 3 and 32 for version 4; an entry's index in the vector is
    // its directory id.
    std::size_t per_sector = sector_size(doc) / cfb::kDirectoryEntrySize;
    std::vector<std::uint8_t> buffer(sector_size(doc));
    entries.clear();
    entries.reserve(chain.size() * per_sector);
    for (std::uint32_t sector : chain) {
        copy_sector(doc, sector, buffer.data());
        for (std::size_t i = 0; i < per_sector; ++i) {
            std::span<const std::uint8_t> raw(buffer.data() + i * cfb::kDirectoryEntrySize,
                                              cfb::kDirectoryEntrySize);
            DirectoryEntry e;
            namespace at = cfb::entry;
            e.type = raw[at::kType];
            // Unused or unknown entries are still pushed, empty, so that sibling and child ids
            // index the vector correctly.
            if (e.type == at::kStorage || e.type == at::kStream || e.type == at::kRoot) {
                std::uint16_t name_bytes = le::get_u16(raw, at::kNameBytes);
                // The length counts bytes with the final NUL included and so cannot exceed the
                // 64-byte name field.
                if (name_bytes > at::kNameBytes || name_bytes % 2 != 0) return kDamaged;
                // The length is halved and the NUL dropped, and the name also stops at an earlier
                // NUL. For example, 12 bytes gives at most 5 code units, and 0 bytes gives an
                // empty name.
                for (std::size_t c = 0; c + 1 < name_bytes / 2u; ++c) {
                    char16_t ch = le::get_u16(raw, c * 2);
                    if (ch == 0) break;
                    e.name.push_back(ch);
                }
                e.left = le::get_u32(raw, at::kLeftSibling);
                e.right = le::get_u32(raw, at::kRightSibling);
                e.child = le::get_u32(raw, at::kChild);
                e.start = le::get_u32(raw, at::kStartSector);
                // Version 3 files may hold garbage in the size's high half.
                e.size = major == 3 ? le::get_u32(raw, at::kStreamSize)
                                    : le::get_u64(raw, at::kStreamSize);
            }
            entries.push_back(std::move(e));
        }
    }
    return kOk;
}

// Builds the node tree from the root's children down. Every entry may be reached once only, so
// a cycle or a shared subtree is damage; the walks use explicit stacks, not recursion.
int build_tree(CompoundDocument& doc, const std::vector<DirectoryEntry>& entries) {
    // Entry 0 must be the root entry (type 5).
    if (entries.empty() || entries[0].type != 5) return kDamaged;
    std::vector<bool> reached(entries.size(), false);
    reached[0] = true;
    CompoundNode root;
    root.name = entries[0].name;
    root.is_root = true;
    root.type = CompoundElementType::storage;
    root.loaded = true;
    doc.nodes.push_back(std::move(root));

    struct Pending {
        std::uint32_t entry;
        std::size_t node;
    };
    // Storages still to be expanded, each paired with its node index; the root's entry 0 maps to
    // node 0.
    std::vector<Pending> storages{{0, 0}};
    std::vector<std::uint32_t> stack;
    while (!storages.empty()) {
        Pending storage = storages.back();
        storages.pop_back();
        auto visit = [&](std::uint32_t id) {
            // Each id may be reached once across the whole tree. An id that is out of range or
            // seen before fails the parse, even as a left link during descent.
            if (id >= entries.size() || reached[id]) return false;
            std::uint8_t type = entries[id].type;
            // Only storages and streams may hang below a storage; a second root or an unused entry
            // in the tree is damage.
            if (type != 1 && type != 2) return false;
            reached[id] = true;
            return true;
        };
        // In-order walk of the storage's red-black tree: the enumeration order.
        std::uint32_t current = entries[storage.entry].child;
        stack.clear();
        while (current != kNoStream || !stack.empty()) {
            while (current != kNoStream) {
                if (!visit(current)) return kDamaged;
                stack.push_back(current);
                current = entries[current].left;
            }
            std::uint32_t id = stack.back();
            stack.pop_back();
            const DirectoryEntry& e = entries[id];
            CompoundNode node;
            node.name = e.name;
            node.parent = storage.node;
            node.type = e.type == 1 ? CompoundElementType::storage : CompoundElementType::stream;
            // Storages need no loading; streams are loaded on first open by load_stream.
            node.loaded = e.type == 1;
            node.size = e.type == 2 ? e.size : 0;
            node.start_sector = e.start;
            doc.nodes.push_back(std::move(node));
            std::size_t index = doc.nodes.size() - 1;
            doc.nodes[storage.node].children.push_back(index);
            // A sub-storage is expanded later from the stack, so node indexes are allocated
            // storage by storage, but each storage's children list keeps in-order order.
            if (e.type == 1) storages.push_back({id, index});
            current = e.right;
        }
    }
    return kOk;
}

// Rounds up. For example, 100 bytes in 64-byte mini sectors needs 2, and 5000 bytes in 512-byte
// sectors needs 10.
std::size_t sectors_for(std::uint64_t bytes, std::size_t unit) {
    return static_cast<std::size_t>((bytes + unit - 1) / unit);
}

// The sectors that hold `size` bytes along a chain of regular sectors.
int regular_chain(const CompoundDocument& doc, std::uint32_t start, std::uint64_t size,
                  std::vector<std::uint32_t>& chain) {
    chain.clear();
    if (size == 0) return kOk;
    std::size_t unit = sector_size(doc);
    // A chain cannot hold more sectors than the file has.
    if (size > static_cast<std::uint64_t>(doc.sector_count) * unit) return kDamaged;
    // Only as many sectors as the size needs are taken, so a longer chain is accepted.
    return walk_chain(doc, start, sectors_for(size, unit), chain);
}

// Reads `size` bytes along a chain of regular sectors.
int read_regular(const CompoundDocument& doc, std::uint32_t start, std::uint64_t size,
                 std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<std::uint32_t> chain;
    int result = regular_chain(doc, start, size, chain);
    // A zero size yields an empty chain and empty output.
    if (result != kOk || chain.empty()) return result;
    std::size_t unit = sector_size(doc);
    out.resize(chain.size() * unit);
    for (std::size_t i = 0; i < chain.size(); ++i)
        copy_sector(doc, chain[i], out.data() + i * unit);
    // Trims the unused tail of the last sector. For example, 10 sectors of 512 bytes are cut to
    // 5000.
    out.resize(static_cast<std::size_t>(size));
    return kOk;
}

int load_mini_stream(CompoundDocument& doc) {
    // The outcome is cached, a failure included, so later mini streams see the same result without
    // reading again.
    if (doc.mini_loaded) return doc.mini_result;
    doc.mini_loaded = true;
    const CompoundNode& root = doc.nodes[0];
    // The mini stream lives in regular sectors along the root entry's chain, with the root's size;
    // it is read only after parse_compound has set both.
    int result = read_regular(doc, root.start_sector, root.size, doc.mini_stream);
    // With no mini FAT, mini_fat stays empty and every non-empty mini stream read then fails its
    // bounds check.
    if (result == kOk && doc.first_mini_fat_sector != kEndOfChain) {
        std::vector<std::uint32_t> chain;
        result = walk_chain(doc, doc.first_mini_fat_sector, 0, chain);
        if (result == kOk) {
            std::size_t per_sector = sector_size(doc) / 4;
            std::vector<std::uint8_t> buffer(sector_size(doc));
            doc.mini_fat.reserve(chain.size() * per_sector);
            for (std::uint32_t sector : chain) {
                copy_sector(doc, sector, buffer.data());
                for (std::size_t j = 0; j < per_sector; ++j)
                    doc.mini_fat.push_back(le::get_u32(buffer, j * 4));
            }
        }
    }
    doc.mini_result = result;
    return result;
}

// Reads `size` bytes along a chain of mini sectors inside the mini stream.
int read_mini(CompoundDocument& doc, std::uint32_t start, std::uint64_t size,
              std::vector<std::uint8_t>& out) {
    out.clear();
    if (size == 0) return kOk;
    int result = load_mini_stream(doc);
    if (result != kOk) return result;
    // A partial trailing mini sector is not counted, so no mini sector can reach past the mini
    // stream's end.
    std::size_t mini_sectors = doc.mini_stream.size() / cfb::kMiniSectorSize;
    std::size_t wanted = sectors_for(size, cfb::kMiniSectorSize);
    // A stream needing more mini sectors than exist cannot have a valid chain, so it fails before
    // any walk.
    if (wanted > mini_sectors) return kDamaged;
    std::vector<bool> seen(mini_sectors, false);
    out.reserve(wanted * cfb::kMiniSectorSize);
    std::uint32_t sector = start;
    for (std::size_t i = 0; i < wanted; ++i) {
        // Every mini sector must lie inside the mini stream and have a mini FAT entry.
        if (sector >= mini_sectors || sector >= doc.mini_fat.size() || seen[sector])
            return kDamaged;
        seen[sector] = true;
        auto from =
            doc.mini_stream.begin() + static_cast<std::ptrdiff_t>(sector * cfb::kMiniSectorSize);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(cfb::kMiniSectorSize));
        sector = doc.mini_fat[sector];
    }
    // Whole 64-byte mini sectors were copied. For example, a 100-byte stream copies 128 bytes and
    // keeps 100.
    out.resize(static_cast<std::size_t>(size));
    return kOk;
}

}  // namespace

int parse_compound(CompoundDocument& doc) {
    Header h;
    if (!read_header(doc.source, h)) return CompoundFile::kNotCompoundFile;
    // Mini sectors must be 64 bytes (shift 6) with a 4096-byte cutoff, matching the constants that
    // read_mini and load_stream use.
    if (h.mini_shift != 6 || h.mini_cutoff != cfb::kMiniStreamCutoff) return kDamaged;
    doc.sector_shift = h.sector_shift;
    std::size_t unit = sector_size(doc);
    if (doc.source.size() < unit) return kDamaged;
    // The number of whole or partial sectors after the header. For example, 5120 bytes in version
    // 3 gives (4608 + 511) / 512 = 9.
    std::size_t sectors = (doc.source.size() - unit + unit - 1) / unit;
    // Keeps sector_count in 32 bits and below the special chain markers, so walk_chain's bounds
    // also reject the markers.
    if (sectors > cfb::kMaxRegularSector) return kDamaged;
    doc.sector_count = static_cast<std::uint32_t>(sectors);
    doc.first_mini_fat_sector = h.first_mini_fat;

    int result = read_fat(doc, h);
    if (result != kOk) return result;
    std::vector<DirectoryEntry> entries;
    result = read_directory(doc, h.first_directory, h.major, entries);
    if (result != kOk) return result;
    result = build_tree(doc, entries);
    if (result != kOk) return result;
    // The root's fields are set after build_tree, which creates node 0; load_mini_stream reads its
    // chain from them.
    doc.nodes[0].start_sector = entries[0].start;
    doc.nodes[0].size = entries[0].size;
    return kOk;
}

int load_stream(CompoundDocument& doc, std::size_t node) {
    CompoundNode& n = doc.nodes[node];
    if (n.loaded) return kOk;
    // Streams of 4096 bytes or more use regular sectors. Only their chain is checked and kept, and
    // reads come from the file image.
    if (n.size >= cfb::kMiniStreamCutoff) {
        std::vector<std::uint32_t> chain;
        int result = regular_chain(doc, n.start_sector, n.size, chain);
        if (result != kOk) return result;
        n.sectors = std::move(chain);
        n.in_source = true;
    } else {
        std::vector<std::uint8_t> data;
        int result = read_mini(doc, n.start_sector, n.size, data);
        if (result != kOk) return result;
        n.data = std::move(data);
    }
    n.loaded = true;
    return kOk;
}

std::size_t read_source_stream(const CompoundDocument& doc, const CompoundNode& node,
                               std::uint64_t position, std::span<std::uint8_t> buffer) {
    // Reading at or past the end gives 0 bytes, which the caller treats as a short read, not a
    // failure.
    if (position >= node.size) return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), node.size - position));
    const std::size_t unit = sector_size(doc);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = position + done;
        // The sectors list has sectors_for(size) entries and at is below size, so the index is in
        // range. For example, in version 3, offset 1000 is in sector list entry 1 at byte 488.
        const std::uint32_t sector = node.sectors[static_cast<std::size_t>(at >> doc.sector_shift)];
        const std::size_t within = static_cast<std::size_t>(at & (unit - 1));
        const std::size_t piece = std::min(unit - within, count - done);
        // A last sector that the file cuts short reads as zero bytes past the end.
        const std::size_t offset = (static_cast<std::size_t>(sector) + 1) * unit + within;
        const std::size_t available =
            offset < doc.source.size() ? std::min(piece, doc.source.size() - offset) : 0;
        std::memcpy(buffer.data() + done, doc.source.data() + offset, available);
        // Continuing that example: a 600-byte read from 1000 copies 24 bytes, then 512, then 64,
        // with each piece taken from its own sector.
        if (available < piece) std::memset(buffer.data() + done + available, 0, piece - available);
        done += piece;
    }
    return count;
}
