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

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kFatPerSector = kSectorSize / 4;
constexpr std::size_t kEntriesPerSector = kSectorSize / cfb::kDirectoryEntrySize;
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

struct Entry {
    std::size_t node = 0;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint8_t colour = kBlack;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

std::size_t sectors_for(std::uint64_t bytes, std::size_t unit) {
    return static_cast<std::size_t>((bytes + unit - 1) / unit);
}

// Makes a balanced search tree of sorted sibling entries [lo, hi). All levels but the deepest
// are full, so colouring the deepest level red (below a black root) keeps every path's black
// count equal, as the red-black rules ask.
std::uint32_t build_tree(std::vector<Entry>& entries, const std::vector<std::uint32_t>& siblings,
                         std::size_t lo, std::size_t hi, unsigned depth, unsigned deepest) {
    if (lo >= hi) return kNoStream;
    std::size_t mid = lo + (hi - lo - 1) / 2;
    std::uint32_t id = siblings[mid];
    entries[id].left = build_tree(entries, siblings, lo, mid, depth + 1, deepest);
    entries[id].right = build_tree(entries, siblings, mid + 1, hi, depth + 1, deepest);
    entries[id].colour = (depth == deepest && depth > 0) ? kRed : kBlack;
    return id;
}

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
    for (std::size_t i = 0; i < count; ++i)
        fat[first + i] = i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain;
}

std::span<std::uint8_t> sector(std::vector<std::uint8_t>& image, std::size_t index) {
    return std::span<std::uint8_t>(image).subspan((index + 1) * kSectorSize, kSectorSize);
}

}  // namespace

std::vector<std::uint8_t> serialise_compound(const CompoundDocument& doc) {
    // Directory entries in breadth-first order, root first; children sorted in directory order.
    std::vector<Entry> entries{{0}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CompoundNode& node = doc.nodes[entries[i].node];
        if (node.type != CompoundElementType::storage) continue;
        std::vector<std::size_t> children;
        for (std::size_t c : node.children)
            if (doc.nodes[c].alive) children.push_back(c);
        std::sort(children.begin(), children.end(), [&](std::size_t a, std::size_t b) {
            return cfb::compare_names(doc.nodes[a].name, doc.nodes[b].name) < 0;
        });
        std::vector<std::uint32_t> siblings;
        for (std::size_t c : children) {
            siblings.push_back(static_cast<std::uint32_t>(entries.size()));
            entries.push_back({c});
        }
        if (!siblings.empty())
            entries[i].child =
                build_tree(entries, siblings, 0, siblings.size(), 0, floor_log2(siblings.size()));
    }

    // Sector counts, then the FAT and DIFAT sizes that cover everything including themselves.
    std::size_t big_sectors = 0, mini_sectors = 0;
    for (const Entry& e : entries) {
        const CompoundNode& node = doc.nodes[e.node];
        if (node.type != CompoundElementType::stream) continue;
        std::uint64_t size = node.data.size();
        if (size >= cfb::kMiniStreamCutoff)
            big_sectors += sectors_for(size, kSectorSize);
        else
            mini_sectors += sectors_for(size, cfb::kMiniSectorSize);
    }
    std::size_t container_sectors = sectors_for(mini_sectors * cfb::kMiniSectorSize, kSectorSize);
    std::size_t mini_fat_sectors = sectors_for(mini_sectors * 4, kSectorSize);
    std::size_t directory_sectors = sectors_for(entries.size(), kEntriesPerSector);
    std::size_t base = big_sectors + container_sectors + mini_fat_sectors + directory_sectors;
    std::size_t fat_sectors = std::max<std::size_t>(1, sectors_for(base, kFatPerSector));
    std::size_t difat_sectors = 0;
    for (;;) {
        difat_sectors = fat_sectors > cfb::kHeaderDifatEntries
                            ? sectors_for(fat_sectors - cfb::kHeaderDifatEntries, kFatPerSector - 1)
                            : 0;
        if (fat_sectors * kFatPerSector >= base + fat_sectors + difat_sectors) break;
        ++fat_sectors;
    }
    std::size_t total = base + fat_sectors + difat_sectors;
    std::size_t container_first = big_sectors;
    std::size_t mini_fat_first = container_first + container_sectors;
    std::size_t directory_first = mini_fat_first + mini_fat_sectors;
    std::size_t fat_first = directory_first + directory_sectors;
    std::size_t difat_first = fat_first + fat_sectors;

    std::vector<std::uint8_t> image((total + 1) * kSectorSize, 0);
    std::vector<std::uint32_t> fat(fat_sectors * kFatPerSector, kFreeSector);
    std::vector<std::uint32_t> mini_fat(mini_fat_sectors * kFatPerSector, kFreeSector);

    // Stream contents.
    std::size_t next_big = 0, next_mini = 0;
    for (Entry& e : entries) {
        const CompoundNode& node = doc.nodes[e.node];
        if (node.type != CompoundElementType::stream) continue;
        e.size = node.data.size();
        if (e.size == 0) continue;
        if (e.size >= cfb::kMiniStreamCutoff) {
            std::size_t count = sectors_for(e.size, kSectorSize);
            e.start = static_cast<std::uint32_t>(next_big);
            chain_sectors(fat, next_big, count);
            std::memcpy(image.data() + (next_big + 1) * kSectorSize, node.data.data(),
                        node.data.size());
            next_big += count;
        } else {
            std::size_t count = sectors_for(e.size, cfb::kMiniSectorSize);
            e.start = static_cast<std::uint32_t>(next_mini);
            chain_sectors(mini_fat, next_mini, count);
            std::memcpy(image.data() + (container_first + 1) * kSectorSize +
                            next_mini * cfb::kMiniSectorSize,
                        node.data.data(), node.data.size());
            next_mini += count;
        }
    }
    chain_sectors(fat, container_first, container_sectors);
    chain_sectors(fat, mini_fat_first, mini_fat_sectors);
    chain_sectors(fat, directory_first, directory_sectors);
    for (std::size_t i = 0; i < fat_sectors; ++i)
        fat[fat_first + i] = cfb::kFatSector;
    for (std::size_t i = 0; i < difat_sectors; ++i)
        fat[difat_first + i] = cfb::kDifatSector;

    entries[0].start =
        container_sectors ? static_cast<std::uint32_t>(container_first) : kEndOfChain;
    entries[0].size = mini_sectors * cfb::kMiniSectorSize;

    // Directory sectors; the unused entries of the last one are empty with no siblings.
    for (std::size_t i = 0; i < directory_sectors * kEntriesPerSector; ++i) {
        std::span<std::uint8_t> raw =
            sector(image, directory_first + i / kEntriesPerSector)
                .subspan((i % kEntriesPerSector) * cfb::kDirectoryEntrySize,
                         cfb::kDirectoryEntrySize);
        namespace at = cfb::entry;
        le::put_u32(raw, at::kLeftSibling, kNoStream);
        le::put_u32(raw, at::kRightSibling, kNoStream);
        le::put_u32(raw, at::kChild, kNoStream);
        if (i >= entries.size()) continue;
        const Entry& e = entries[i];
        const CompoundNode& node = doc.nodes[e.node];
        for (std::size_t c = 0; c < node.name.size(); ++c)
            le::put_u16(raw, c * 2, node.name[c]);
        le::put_u16(raw, at::kNameBytes, static_cast<std::uint16_t>((node.name.size() + 1) * 2));
        raw[at::kType] =
            node.is_root ? at::kRoot
                         : (node.type == CompoundElementType::storage ? at::kStorage : at::kStream);
        raw[at::kColour] = e.colour;
        le::put_u32(raw, at::kLeftSibling, e.left);
        le::put_u32(raw, at::kRightSibling, e.right);
        le::put_u32(raw, at::kChild, e.child);
        bool storage = !node.is_root && node.type == CompoundElementType::storage;
        le::put_u32(raw, at::kStartSector, storage ? 0 : e.start);
        le::put_u64(raw, at::kStreamSize, storage ? 0 : e.size);
    }

    for (std::size_t i = 0; i < fat.size(); ++i)
        le::put_u32(sector(image, fat_first + i / kFatPerSector), (i % kFatPerSector) * 4, fat[i]);
    for (std::size_t i = 0; i < mini_fat.size(); ++i)
        le::put_u32(sector(image, mini_fat_first + i / kFatPerSector), (i % kFatPerSector) * 4,
                    mini_fat[i]);

    // DIFAT sectors: 127 FAT sector indexes each, then the next DIFAT sector.
    for (std::size_t d = 0; d < difat_sectors; ++d) {
        std::span<std::uint8_t> raw = sector(image, difat_first + d);
        for (std::size_t j = 0; j + 1 < kFatPerSector; ++j) {
            std::size_t fat_index = cfb::kHeaderDifatEntries + d * (kFatPerSector - 1) + j;
            le::put_u32(raw, j * 4,
                        fat_index < fat_sectors ? static_cast<std::uint32_t>(fat_first + fat_index)
                                                : kFreeSector);
        }
        le::put_u32(
            raw, (kFatPerSector - 1) * 4,
            d + 1 < difat_sectors ? static_cast<std::uint32_t>(difat_first + d + 1) : kEndOfChain);
    }

    std::span<std::uint8_t> header(image.data(), kSectorSize);
    std::copy(std::begin(cfb::kSignature), std::end(cfb::kSignature), header.begin());
    namespace at = cfb::header;
    le::put_u16(header, at::kMinorVersion, 0x003E);
    le::put_u16(header, at::kMajorVersion, 3);
    le::put_u16(header, at::kByteOrder, cfb::kByteOrderMark);
    le::put_u16(header, at::kSectorShift, 9);
    le::put_u16(header, at::kMiniSectorShift, 6);
    le::put_u32(header, at::kFatSectors, static_cast<std::uint32_t>(fat_sectors));
    le::put_u32(header, at::kFirstDirectorySector, static_cast<std::uint32_t>(directory_first));
    le::put_u32(header, at::kMiniStreamCutoff, static_cast<std::uint32_t>(cfb::kMiniStreamCutoff));
    le::put_u32(header, at::kFirstMiniFatSector,
                mini_fat_sectors ? static_cast<std::uint32_t>(mini_fat_first) : kEndOfChain);
    le::put_u32(header, at::kMiniFatSectors, static_cast<std::uint32_t>(mini_fat_sectors));
    le::put_u32(header, at::kFirstDifatSector,
                difat_sectors ? static_cast<std::uint32_t>(difat_first) : kEndOfChain);
    le::put_u32(header, at::kDifatSectors, static_cast<std::uint32_t>(difat_sectors));
    for (std::size_t i = 0; i < cfb::kHeaderDifatEntries; ++i)
        le::put_u32(header, at::kDifat + i * 4,
                    i < fat_sectors ? static_cast<std::uint32_t>(fat_first + i) : kFreeSector);
    return image;
}
