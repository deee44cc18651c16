// Compound file writing: lays out a version 3 file (512-byte sectors) from the in-memory tree:
// large streams in regular sectors, small ones in the mini stream, the directory as a balanced
// red-black tree per storage, and a FAT reached through the header's DIFAT and DIFAT sectors.
#include <algorithm>
#include <cstring>

#include "platform/byte_writer.h"
#include "platform/compound_file_internal.h"

namespace {

using cfb::kEndOfChain;
using cfb::kFreeSector;
using cfb::kNoStream;

// Header sector shift 9 gives these 512-byte sectors, and each FAT or mini FAT sector holds 128
// four-byte entries.
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kFatPerSector = kSectorSize / 4;
constexpr std::size_t kEntriesPerSector = kSectorSize / cfb::kDirectoryEntrySize;
// Colour bytes stored in each directory entry. An Entry defaults to black, and the root entry
// keeps that because build_tree only colours children.
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

// One directory entry being built. node indexes doc.nodes, while left, right and child are indexes
// into the entries vector, which are the directory ids. start and size keep their defaults for
// storages and for empty streams.
struct Entry {
    std::size_t node = 0;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint8_t colour = kBlack;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

// Ceiling division, so 0 bytes take 0 sectors and 1000 bytes in 512-byte units take (1000 + 511) /
// 512 = 2.
std::size_t sectors_for(std::uint64_t bytes, std::size_t unit) {
    return static_cast<std::size_t>((bytes + unit - 1) / unit);
}

// Makes a balanced search tree of sorted sibling entries [lo, hi). All levels but the deepest
// are full, so colouring the deepest level red (below a black root) keeps every path's black
// count equal, as the red-black rules ask.
std::uint32_t build_tree(std::vector<Entry>& entries, const std::vector<std::uint32_t>& siblings,
                         std::size_t lo, std::size_t hi, unsigned depth, unsigned deepest) {
    if (lo >= hi) return kNoStream;
    // The lower middle puts the extra entry of an even range on the right. With 4 siblings,
    // deepest is 2: index 1 is the black root, 0 and 2 are black at depth 1, and 3 is red at depth
    // 2, so every path has two black entries.
    std::size_t mid = lo + (hi - lo - 1) / 2;
    std::uint32_t id = siblings[mid];
    entries[id].left = build_tree(entries, siblings, lo, mid, depth + 1, deepest);
    entries[id].right = build_tree(entries, siblings, mid + 1, hi, depth + 1, deepest);
    // depth > 0 keeps a one-level tree's root black. The in-order walk follows the sorted sibling
    // order.
    entries[id].colour = (depth == deepest && depth > 0) ? kRed : kBlack;
    return id;
}

// Both 0 and 1 give 0, and 5 gives 2. This is the depth of build_tree's deepest level.
unsigned floor_log2(std::size_t n) {
    unsigned r = 0;
    while (n > 1) {
        n >>= 1;
        ++r;
    }
    return r;
}

// Writes a chain of `count` consecutive sectors starting at `first` into the FAT.
void chain_sectors(std::vector<std::uint32_t>& fat, std::size_t first, std::size_t count) {
    // Count 0 writes nothing. For first 3 and count 3 this sets fat[3]=4, fat[4]=5 and
    // fat[5]=kEndOfChain. The mini FAT uses this as well, with mini sector indexes.
    for (std::size_t i = 0; i < count; ++i)
        fat[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
}

std::span<std::uint8_t> sector(std::vector<std::uint8_t>& image, std::size_t index) {
    // Sector 0 starts after the 512-byte header at the front of the image, hence index + 1.
    return std::span<std::uint8_t>(image).subspan((index + 1) * kSectorSize, kSectorSize);
}

// Directory entries in breadth-first order, root first; children sorted in directory order and
// linked as a balanced tree below their storage.
std::vector<Entry> directory_entries(const CompoundDocument& doc) {
    // Starts with node 0 as the root. Children are appended while the loop walks forward, so each
    // storage's children get ids after all earlier entries, which makes the order breadth-first.
    std::vector<Entry> entries{{0}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CompoundNode& node = doc.nodes[entries[i].node];
        if (node.type != CompoundElementType::storage) continue;
        std::vector<std::size_t> children;
        // Nodes that are not alive get no entry.
        for (std::size_t c : node.children)
            if (doc.nodes[c].alive) children.push_back(c);
        // Sorting by cfb::compare_names makes each tree's in-order walk follow that name order.
        std::sort(children.begin(), children.end(), [&](std::size_t a, std::size_t b) {
            return cfb::compare_names(doc.nodes[a].name, doc.nodes[b].name) < 0;
        });
        std::vector<std::uint32_t> siblings;
        for (std::size_t c : children) {
            // Each child's id is the index it receives on the next line.
            siblings.push_back(static_cast<std::uint32_t>(entries.size()));
            entries.push_back({c});
        }
        // A storage with no live children keeps child at kNoStream.
        if (!siblings.empty())
            entries[i].child =
                build_tree(entries, siblings, 0, siblings.size(), 0, floor_log2(siblings.size()));
    }
    return entries;
}

// Where everything goes: regular sectors of the big streams first, then the mini stream's
// container, the mini FAT, the directory, the FAT and the DIFAT.
struct Layout {
    // Sector indexes count from the first sector after the header. mini_sectors counts mini
    // sectors, and every other count is in regular sectors.
    std::size_t mini_sectors = 0;
    std::size_t container_first = 0, container_sectors = 0;
    std::size_t mini_fat_first = 0, mini_fat_sectors = 0;
    std::size_t directory_first = 0, directory_sectors = 0;
    std::size_t fat_first = 0, fat_sectors = 0;
    std::size_t difat_first = 0, difat_sectors = 0;
    std::size_t total = 0;
};

// Sector counts, then the FAT and DIFAT sizes that cover everything including themselves.
Layout plan_layout(const CompoundDocument& doc, const std::vector<Entry>& entries) {
    Layout l;
    std::size_t big_sectors = 0;
    for (const Entry& e : entries) {
        const CompoundNode& node = doc.nodes[e.node];
        if (node.type != CompoundElementType::stream) continue;
        std::uint64_t size = node.data.size();
        // Streams at or above the cutoff take whole regular sectors. Smaller ones take mini
        // sectors, and an empty stream takes none.
        if (size >= cfb::kMiniStreamCutoff)
            big_sectors += sectors_for(size, kSectorSize);
        else
            l.mini_sectors += sectors_for(size, cfb::kMiniSectorSize);
    }
    // The container packs all mini sectors back to back, and the mini FAT needs four bytes per
    // mini sector.
    l.container_sectors = sectors_for(l.mini_sectors * cfb::kMiniSectorSize, kSectorSize);
    l.mini_fat_sectors = sectors_for(l.mini_sectors * 4, kSectorSize);
    l.directory_sectors = sectors_for(entries.size(), kEntriesPerSector);
    std::size_t base = big_sectors + l.container_sectors + l.mini_fat_sectors + l.directory_sectors;
    // At least one FAT sector, even when nothing else needs a sector.
    l.fat_sectors = std::max<std::size_t>(1, sectors_for(base, kFatPerSector));
    // The FAT must also map its own sectors and the DIFAT sectors, and a bigger FAT can need more
    // DIFAT sectors, so it grows one sector at a time until it fits. For example, with base 255
    // and no DIFAT sectors, 2 FAT sectors give 256 entries for 257 sectors, so the loop settles on
    // 3 (384 >= 258).
    for (;;) {
        l.difat_sectors =
            l.fat_sectors > cfb::kHeaderDifatEntries
                ? sectors_for(l.fat_sectors - cfb::kHeaderDifatEntries, kFatPerSector - 1)
                : 0;
        if (l.fat_sectors * kFatPerSector >= base + l.fat_sectors + l.difat_sectors) break;
        ++l.fat_sectors;
    }
    l.total = base + l.fat_sectors + l.difat_sectors;
    // Big streams start at sector 0, and the other regions follow in the order given in the Layout
    // comment.
    l.container_first = big_sectors;
    l.mini_fat_first = l.container_first + l.container_sectors;
    l.directory_first = l.mini_fat_first + l.mini_fat_sectors;
    l.fat_first = l.directory_first + l.directory_sectors;
    l.difat_first = l.fat_first + l.fat_sectors;
    return l;
}

// Copies the stream contents into their sectors and chains them in the FAT or the mini FAT;
// every entry learns its start and size.
void write_streams(const CompoundDocument& doc, const Layout& l, std::vector<Entry>& entries,
                   std::vector<std::uint8_t>& image, std::vector<std::uint32_t>& fat,
                   std::vector<std::uint32_t>& mini_fat) {
    // Entries are walked in the same order as in plan_layout, so the sectors handed out here match
    // the counts it planned.
    std::size_t next_big = 0, next_mini = 0;
    for (Entry& e : entries) {
        const CompoundNode& node = doc.nodes[e.node];
        if (node.type != CompoundElementType::stream) continue;
        e.size = node.data.size();
        // An empty stream keeps start at kEndOfChain and takes no sector.
        if (e.size == 0) continue;
        if (e.size >= cfb::kMiniStreamCutoff) {
            std::size_t count = sectors_for(e.size, kSectorSize);
            e.start = static_cast<std::uint32_t>(next_big);
            chain_sectors(fat, next_big, count);
            // Bytes after the data in the last sector stay zero, because the image is zero-filled.
            std::memcpy(image.data() + (next_big + 1) * kSectorSize, node.data.data(),
                        node.data.size());
            next_big += count;
        } else {
            std::size_t count = sectors_for(e.size, cfb::kMiniSectorSize);
            e.start = static_cast<std::uint32_t>(next_mini);
            chain_sectors(mini_fat, next_mini, count);
            // Mini sector n lies n mini sectors into the container, which begins at
            // container_first.
            std::memcpy(image.data() + (l.container_first + 1) * kSectorSize +
                            next_mini * cfb::kMiniSectorSize,
                        node.data.data(), node.data.size());
            next_mini += count;
        }
    }
    // The root entry owns the mini stream's container.
    entries[0].start =
        l.container_sectors ? static_cast<std::uint32_t>(l.container_first) : kEndOfChain;
    // The root's size covers whole mini sectors, not just the bytes of the small streams.
    entries[0].size = l.mini_sectors * cfb::kMiniSectorSize;
}

// Directory sectors; the unused entries of the last one are empty with no siblings.
void write_directory(const CompoundDocument& doc, const Layout& l,
                     const std::vector<Entry>& entries, std::vector<std::uint8_t>& image) {
    namespace at = cfb::entry;
    // Walks every slot of every directory sector, so the padding slots after the last entry are
    // written too.
    for (std::size_t i = 0; i < l.directory_sectors * kEntriesPerSector; ++i) {
        std::span<std::uint8_t> raw =
            sector(image, l.directory_first + i / kEntriesPerSector)
                .subspan((i % kEntriesPerSector) * cfb::kDirectoryEntrySize,
                         cfb::kDirectoryEntrySize);
        // These three are written before the skip, so unused slots carry kNoStream while their
        // other bytes stay zero.
        le::put_u32(raw, at::kLeftSibling, kNoStream);
        le::put_u32(raw, at::kRightSibling, kNoStream);
        le::put_u32(raw, at::kChild, kNoStream);
        if (i >= entries.size()) continue;
        const Entry& e = entries[i];
        const CompoundNode& node = doc.nodes[e.node];
        // Writes UTF-16 code units from the start of the entry. The terminating zero unit comes
        // from the image's zero fill.
        for (std::size_t c = 0; c < node.name.size(); ++c)
            le::put_u16(raw, c * 2, node.name[c]);
        // The byte length includes that terminator, so a 5-unit name gives 12.
        le::put_u16(raw, at::kNameBytes, static_cast<std::uint16_t>((node.name.size() + 1) * 2));
        raw[at::kType] =
            node.is_root ? at::kRoot
                         : (node.type == CompoundElementType::storage ? at::kStorage : at::kStream);
        raw[at::kColour] = e.colour;
        le::put_u32(raw, at::kLeftSibling, e.left);
        le::put_u32(raw, at::kRightSibling, e.right);
        le::put_u32(raw, at::kChild, e.child);
        // Storages write start 0 and size 0. The root writes the container start and mini stream
        // size set by write_streams.
        bool storage = !node.is_root && node.type == CompoundElementType::storage;
        le::put_u32(raw, at::kStartSector, storage ? 0 : e.start);
        le::put_u64(raw, at::kStreamSize, storage ? 0 : e.size);
    }
}

// The FAT (with the chains of the tables themselves), the mini FAT and the DIFAT sectors.
void write_allocation_tables(const Layout& l, std::vector<std::uint32_t>& fat,
                             const std::vector<std::uint32_t>& mini_fat,
                             std::vector<std::uint8_t>& image) {
    // Must run after write_streams, which has already chained the big streams into the front of
    // fat.
    chain_sectors(fat, l.container_first, l.container_sectors);
    chain_sectors(fat, l.mini_fat_first, l.mini_fat_sectors);
    chain_sectors(fat, l.directory_first, l.directory_sectors);
    for (std::size_t i = 0; i < l.fat_sectors; ++i)
        fat[l.fat_first + i] = cfb::kFatSector;
    for (std::size_t i = 0; i < l.difat_sectors; ++i)
        fat[l.difat_first + i] = cfb::kDifatSector;

    // fat holds exactly fat_sectors * 128 entries, so it fills the FAT sectors, and unused entries
    // stay kFreeSector.
    for (std::size_t i = 0; i < fat.size(); ++i)
        le::put_u32(sector(image, l.fat_first + i / kFatPerSector), (i % kFatPerSector) * 4,
                    fat[i]);
    for (std::size_t i = 0; i < mini_fat.size(); ++i)
        le::put_u32(sector(image, l.mini_fat_first + i / kFatPerSector), (i % kFatPerSector) * 4,
                    mini_fat[i]);

    // DIFAT sectors: 127 FAT sector indexes each, then the next DIFAT sector.
    for (std::size_t d = 0; d < l.difat_sectors; ++d) {
        std::span<std::uint8_t> raw = sector(image, l.difat_first + d);
        for (std::size_t j = 0; j + 1 < kFatPerSector; ++j) {
            // DIFAT sector d continues where the header's list stops: its slot j names FAT sector
            // kHeaderDifatEntries + d * 127 + j. Slots past the last FAT sector are free.
            std::size_t fat_index = cfb::kHeaderDifatEntries + d * (kFatPerSector - 1) + j;
            le::put_u32(raw, j * 4,
                        fat_index < l.fat_sectors
                            ? static_cast<std::uint32_t>(l.fat_first + fat_index)
                            : kFreeSector);
        }
        le::put_u32(raw, (kFatPerSector - 1) * 4,
                    d + 1 < l.difat_sectors ? static_cast<std::uint32_t>(l.difat_first + d + 1)
                                            : kEndOfChain);
    }
}

void write_header(const Layout& l, std::vector<std::uint8_t>& image) {
    // The header is the image's first 512 bytes, outside the numbered sectors.
    std::span<std::uint8_t> header(image.data(), kSectorSize);
    std::copy(std::begin(cfb::kSignature), std::end(cfb::kSignature), header.begin());
    namespace at = cfb::header;
    le::put_u16(header, at::kMinorVersion, 0x003E);
    le::put_u16(header, at::kMajorVersion, 3);
    le::put_u16(header, at::kByteOrder, cfb::kByteOrderMark);
    // Shift 9 gives 2^9 = 512-byte sectors, and shift 6 gives 2^6 = 64-byte mini sectors.
    le::put_u16(header, at::kSectorShift, 9);
    le::put_u16(header, at::kMiniSectorShift, 6);
    le::put_u32(header, at::kFatSectors, static_cast<std::uint32_t>(l.fat_sectors));
    le::put_u32(header, at::kFirstDirectorySector, static_cast<std::uint32_t>(l.directory_first));
    le::put_u32(header, at::kMiniStreamCutoff, static_cast<std::uint32_t>(cfb::kMiniStreamCutoff));
    // When there are no mini FAT sectors, or no DIFAT sectors below, the first-sector field is
    // kEndOfChain.
    le::put_u32(header, at::kFirstMiniFatSector,
                l.mini_fat_sectors ? static_cast<std::uint32_t>(l.mini_fat_first) : kEndOfChain);
    le::put_u32(header, at::kMiniFatSectors, static_cast<std::uint32_t>(l.mini_fat_sectors));
    le::put_u32(header, at::kFirstDifatSector,
                l.difat_sectors ? static_cast<std::uint32_t>(l.difat_first) : kEndOfChain);
    le::put_u32(header, at::kDifatSectors, static_cast<std::uint32_t>(l.difat_sectors));
    // The header lists the first kHeaderDifatEntries FAT sectors. Later ones are listed in DIFAT
    // sectors, and unused slots are free.
    for (std::size_t i = 0; i < cfb::kHeaderDifatEntries; ++i)
        le::put_u32(header, at::kDifat + i * 4,
                    i < l.fat_sectors ? static_cast<std::uint32_t>(l.fat_first + i) : kFreeSector);
}

}  // namespace

// Entries come first because the layout counts them. write_streams must run before write_directory
// and write_allocation_tables, since it sets each entry's start and size and fills the stream
// chains in fat.
std::vector<std::uint8_t> serialise_compound(const CompoundDocument& doc) {
    std::vector<Entry> entries = directory_entries(doc);
    const Layout layout = plan_layout(doc, entries);
    // One extra sector holds the header, and the zero fill supplies the padding of every partly
    // used sector.
    std::vector<std::uint8_t> image((layout.total + 1) * kSectorSize, 0);
    std::vector<std::uint32_t> fat(layout.fat_sectors * kFatPerSector, kFreeSector);
    std::vector<std::uint32_t> mini_fat(layout.mini_fat_sectors * kFatPerSector, kFreeSector);
    write_streams(doc, layout, entries, image, fat, mini_fat);
    write_directory(doc, layout, entries, image);
    write_allocation_tables(layout, fat, mini_fat, image);
    write_header(layout, image);
    return image;
}
