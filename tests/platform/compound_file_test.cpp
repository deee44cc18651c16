/*
 * Exercises the compound-file layer end to end: trees of storages and streams are built in memory
 * with create_memory, committed, taken out as a byte image with memory_image, opened again with
 * open_bytes, and what reads back is compared with what was written. The damage tests patch single
 * header, directory or FAT fields in a copy of one shared sample image and expect a specific
 * failure code, locating each field through the image's own header instead of fixed sector
 * numbers. In the version 3 images used here, sectors are 512 bytes and sector n starts at byte
 * 512 + n*512, right after the header. Each image is taken only after commit has been called on
 * its root.
 */
#include "platform/compound_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>

#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "support/test_support.h"

using test_support::bytes_equal;

namespace {

// Deterministic bytes from the index and a seed. The i/251 term means two bytes 256 or 512 apart
// never match: 7*256 is 0 modulo 256, but i/251 grows by 1 to 3 over that distance. A sector or
// mini sector read from the wrong place therefore fails the comparison. With seed 1, byte 0 is 13
// and byte 1 is 20.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + i / 251) & 0xFF);
    return out;
}

// ASSERT inside this void helper returns only from the helper, so a failure is recorded but the
// calling test goes on. The stream handle is released on return, and the read-back tests rely on
// the written bytes staying in the storage.
void put_stream(CompoundStorage& storage, const std::u16string& name,
                std::span<const std::uint8_t> bytes) {
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(storage.create_stream(name, s), CompoundFile::kOk);
    std::size_t written = 0;
    ASSERT_EQ(s->write(bytes, written), CompoundFile::kOk);
    ASSERT_EQ(written, bytes.size());
}

// Returns an empty vector both for a failed open and for an empty stream, so callers that must
// tell these apart pass code to receive open_stream's result.
std::vector<std::uint8_t> get_stream(CompoundStorage& storage, const std::u16string& name,
                                     int* code = nullptr) {
    std::unique_ptr<CompoundStream> s;
    int result = storage.open_stream(name, s);
    if (code) *code = result;
    if (result != CompoundFile::kOk) return {};
    // The whole stream is read in one call sized from size(), so a short read shows up as a
    // mismatch in the count.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s->size()));
    std::size_t read = 0;
    EXPECT_EQ(s->read(out, read), CompoundFile::kOk);
    EXPECT_EQ(read, out.size());
    return out;
}

// Everything below a storage as "path|type|size" lines plus the stream contents by path.
void collect(CompoundStorage& storage, const std::string& prefix, std::vector<std::string>& lines,
             std::map<std::string, std::vector<std::uint8_t>>& contents) {
    std::vector<CompoundElement> elements;
    ASSERT_EQ(storage.elements(elements), CompoundFile::kOk);
    for (const auto& e : elements) {
        // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII names that
        // sample_file uses.
        std::string path = prefix + std::string(e.name.begin(), e.name.end());
        lines.push_back(path + "|" +
                        (e.type == CompoundElementType::storage ? "storage" : "stream") + "|" +
                        std::to_string(e.size));
        // A storage is listed and then descended into before its next sibling, so lines come out
        // depth first, in the order elements() returns at each level.
        if (e.type == CompoundElementType::storage) {
            std::unique_ptr<CompoundStorage> sub;
            ASSERT_EQ(storage.open_storage(e.name, sub), CompoundFile::kOk);
            collect(*sub, path + "/", lines, contents);
        } else {
            contents[path] = get_stream(storage, e.name);
        }
    }
}

// A file with nested storages, an empty storage, mini-stream and regular streams, and sizes on
// both sides of the 4096-byte cutoff.
std::vector<std::uint8_t> sample_file() {
    // Streams of 4095 and 4096 bytes sit on either side of the mini-stream cutoff, so both storage
    // paths are written; the empty stream and empty storage cover the zero-size cases.
    std::unique_ptr<CompoundStorage> root;
    EXPECT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
    put_stream(*root, u"Workbook", pattern(20000, 1));
    put_stream(*root, u"Small", pattern(100, 2));
    put_stream(*root, u"Empty", {});
    put_stream(*root, u"Edge4095", pattern(4095, 3));
    put_stream(*root, u"Edge4096", pattern(4096, 4));
    std::unique_ptr<CompoundStorage> vba, inner, empty;
    EXPECT_EQ(root->create_storage(u"_VBA_PROJECT_CUR", vba), CompoundFile::kOk);
    put_stream(*vba, u"PROJECT", pattern(300, 5));
    EXPECT_EQ(vba->create_storage(u"VBA", inner), CompoundFile::kOk);
    put_stream(*inner, u"dir", pattern(900, 6));
    put_stream(*inner, u"Module1", pattern(7000, 7));
    EXPECT_EQ(root->create_storage(u"EmptyStorage", empty), CompoundFile::kOk);
    EXPECT_EQ(root->commit(), CompoundFile::kOk);
    // The image is copied into a vector so that it outlives root, which is destroyed on return.
    auto image = root->memory_image();
    return {image.begin(), image.end()};
}

}  // namespace

TEST(CompoundFile, WrittenTreeReadsBackIdentically) {
    std::vector<std::uint8_t> image = sample_file();
    // The header and every version 3 sector are 512 bytes, so any well-formed image is a whole
    // number of sectors.
    ASSERT_EQ(image.size() % 512, 0u);
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::open_bytes(image, root), CompoundFile::kOk);
    std::vector<std::string> lines;
    std::map<std::string, std::vector<std::uint8_t>> contents;
    collect(*root, "", lines, contents);
    // Directory order: shorter names first, then case-insensitively.
    std::vector<std::string> expected = {"Empty|stream|0",
                                         "Small|stream|100",
                                         "Edge4095|stream|4095",
                                         "Edge4096|stream|4096",
                                         "Workbook|stream|20000",
                                         "EmptyStorage|storage|0",
                                         "_VBA_PROJECT_CUR|storage|0",
                                         "_VBA_PROJECT_CUR/VBA|storage|0",
                                         "_VBA_PROJECT_CUR/VBA/dir|stream|900",
                                         "_VBA_PROJECT_CUR/VBA/Module1|stream|7000",
                                         "_VBA_PROJECT_CUR/PROJECT|stream|300"};
    // Streams and storages share one ordering: Empty and Small (5 letters) come before the
    // 8-letter names, then EmptyStorage (12), then _VBA_PROJECT_CUR (16). Inside a storage the
    // same rule puts VBA (3) before PROJECT (7) and dir (3) before Module1 (7). Storages report
    // size 0.
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(bytes_equal(pattern(20000, 1), contents["Workbook"]));
    EXPECT_TRUE(bytes_equal(pattern(100, 2), contents["Small"]));
    EXPECT_TRUE(bytes_equal(pattern(4095, 3), contents["Edge4095"]));
    EXPECT_TRUE(bytes_equal(pattern(4096, 4), contents["Edge4096"]));
    EXPECT_TRUE(bytes_equal(pattern(7000, 7), contents["_VBA_PROJECT_CUR/VBA/Module1"]));
    EXPECT_TRUE(bytes_equal(pattern(900, 6), contents["_VBA_PROJECT_CUR/VBA/dir"]));
}

// The header has 109 FAT slots, and each 512-byte FAT sector maps 128 sectors, so the header alone
// covers 109*128*512 = 7,143,424 bytes. The 8,388,731-byte stream takes 16,385 sectors, which
// needs at least 129 FAT sectors.
TEST(CompoundFile, LargeStreamNeedsDifatSectors) {
    // More than 109 FAT sectors (about 7 MB of sectors) puts FAT sector indexes in DIFAT sectors.
    std::vector<std::uint8_t> big = pattern(8 * 1024 * 1024 + 123, 9);
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
    put_stream(*root, u"Big", big);
    // At 10 bytes Tiny falls below the cutoff, checking that the mini stream still works next to a
    // DIFAT-sized file.
    put_stream(*root, u"Tiny", pattern(10, 1));
    ASSERT_EQ(root->commit(), CompoundFile::kOk);
    std::vector<std::uint8_t> image(root->memory_image().begin(), root->memory_image().end());
    EXPECT_GT(le::get_u32(image, 72), 0u);  // DIFAT sector count
    std::unique_ptr<CompoundStorage> back;
    ASSERT_EQ(CompoundFile::open_bytes(image, back), CompoundFile::kOk);
    EXPECT_TRUE(bytes_equal(big, get_stream(*back, u"Big")));
    EXPECT_TRUE(bytes_equal(pattern(10, 1), get_stream(*back, u"Tiny")));
}

// Name lookups fold case, including non-ASCII letters such as ö. create_stream on an existing name
// replaces the stream, while create_storage refuses any existing name, even one held by a stream.
TEST(CompoundFile, NamesCompareWithoutCase) {
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
    put_stream(*root, u"Workbook", pattern(10, 1));
    put_stream(*root, u"WORKBOOK", pattern(20, 2));  // replaces the first
    std::unique_ptr<CompoundStorage> sub;
    EXPECT_EQ(root->create_storage(u"workbook", sub), CompoundFile::kAlreadyExists);
    EXPECT_EQ(root->create_storage(u"Stör", sub), CompoundFile::kOk);
    EXPECT_EQ(root->create_storage(u"STÖR", sub), CompoundFile::kAlreadyExists);
    // Refused names: the empty name, names containing / : ! or \, and a 32-character name. With
    // its terminator, that name needs 66 bytes, more than the 64-byte name field holds.
    for (const char16_t* bad :
         {u"", u"a/b", u"a:b", u"a!b", u"a\\b", u"12345678901234567890123456789012"})
        EXPECT_EQ(root->create_storage(bad, sub), CompoundFile::kInvalidName);
    ASSERT_EQ(root->commit(), CompoundFile::kOk);

    std::unique_ptr<CompoundStorage> back;
    ASSERT_EQ(CompoundFile::open_bytes(root->memory_image(), back), CompoundFile::kOk);
    std::vector<CompoundElement> elements;
    ASSERT_EQ(back->elements(elements), CompoundFile::kOk);
    // Only Workbook and Stör exist, because the replacement and the refused creations added
    // nothing.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(bytes_equal(pattern(20, 2), get_stream(*back, u"workbook")));
    EXPECT_EQ(back->open_storage(u"stör", sub), CompoundFile::kOk);
    std::unique_ptr<CompoundStream> s;
    EXPECT_EQ(back->open_stream(u"Stör", s), CompoundFile::kElementNotFound);  // a storage
    EXPECT_EQ(back->open_storage(u"Workbook", sub), CompoundFile::kElementNotFound);
    // A tree opened from bytes refuses new elements with kAccessDenied.
    EXPECT_EQ(back->create_stream(u"New", s), CompoundFile::kAccessDenied);
}

TEST(CompoundFile, SameNameForAStreamAndAStorage) {
    // Damaged files can hold siblings whose names differ only in case; each opens by its kind.
    std::unique_ptr<CompoundStorage> root, sub;
    ASSERT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
    put_stream(*root, u"Ab", pattern(10, 1));
    ASSERT_EQ(root->create_storage(u"Xy", sub), CompoundFile::kOk);
    put_stream(*sub, u"Inner", pattern(20, 2));
    ASSERT_EQ(root->commit(), CompoundFile::kOk);
    std::vector<std::uint8_t> image(root->memory_image().begin(), root->memory_image().end());
    // Header offset 48 holds the first directory sector's number.
    std::size_t directory = 512 + le::get_u32(image, 48) * 512u;
    // Steps through the four 128-byte entries of that sector; the one whose first name unit is 'X'
    // is the storage.
    for (std::size_t at = directory; at < directory + 512; at += 128)
        if (le::get_u16(image, at) == u'X')
            le::put_u32(image, at, 0x00420061);  // "Xy" becomes "aB"
    std::unique_ptr<CompoundStorage> back;
    ASSERT_EQ(CompoundFile::open_bytes(image, back), CompoundFile::kOk);
    EXPECT_TRUE(bytes_equal(pattern(10, 1), get_stream(*back, u"ab")));
    ASSERT_EQ(back->open_storage(u"AB", sub), CompoundFile::kOk);
    EXPECT_TRUE(bytes_equal(pattern(20, 2), get_stream(*sub, u"Inner")));
}

TEST(CompoundFile, DirectoryIsARedBlackTree) {
    for (std::size_t count : {1u, 2u, 3u, 7u, 8u, 20u, 63u}) {
        std::unique_ptr<CompoundStorage> root;
        ASSERT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
        for (std::size_t i = 0; i < count; ++i) {
            // Names of several lengths, so that both ordering rules take part.
            std::u16string name(i % 5 + 1, static_cast<char16_t>(u'a' + i % 26));
            put_stream(*root, name + static_cast<char16_t>(u'0' + i / 26), {});
        }
        ASSERT_EQ(root->commit(), CompoundFile::kOk);
        std::vector<std::uint8_t> image(root->memory_image().begin(), root->memory_image().end());
        std::uint32_t first_dir = le::get_u32(image, 48);
        auto entry = [&](std::uint32_t id) {
            return std::span<const std::uint8_t>(image).subspan(512 + first_dir * 512 + id * 128,
                                                                128);
        };
        // Walks the tree: returns the black height, checks the red rule and the order.
        std::vector<std::uint32_t> in_order;
        std::function<int(std::uint32_t, bool)> walk = [&](std::uint32_t id,
                                                           bool parent_red) -> int {
            // The no-entry index 0xFFFFFFFF is a leaf that counts as one black node, as in any
            // red-black tree.
            if (id == 0xFFFFFFFF) return 1;
            auto e = entry(id);
            // Byte 67 is the colour: 0 red, 1 black.
            bool red = e[67] == 0;
            EXPECT_FALSE(red && parent_red) << "red entry under a red entry, count " << count;
            // Offsets 68 and 72 hold the left and right sibling indexes; the in-order push between
            // the two calls lists entries in sorted order when the tree is valid.
            int left = walk(le::get_u32(e, 68), red);
            in_order.push_back(id);
            int right = walk(le::get_u32(e, 72), red);
            EXPECT_EQ(left, right) << "unequal black heights, count " << count;
            // The black height of this subtree, counting this entry only when it is black.
            return left + (red ? 0 : 1);
        };
        // Offset 76 of entry 0, the root entry, holds the top of the tree of the root storage's
        // children.
        std::uint32_t top = le::get_u32(entry(0), 76);
        EXPECT_EQ(entry(top)[67], 1) << "the tree's root is black";
        walk(top, false);
        ASSERT_EQ(in_order.size(), count);
        for (std::size_t i = 1; i < in_order.size(); ++i) {
            auto a = entry(in_order[i - 1]), b = entry(in_order[i]);
            // Offset 64 is the name length in bytes, including the terminator. Every name here is
            // lowercase ASCII or digits, so comparing the raw UTF-16LE bytes gives the same order
            // as the case-insensitive rule.
            std::uint16_t la = le::get_u16(a, 64), lb = le::get_u16(b, 64);
            EXPECT_TRUE(la < lb ||
                        (la == lb && std::lexicographical_compare(a.begin(), a.begin() + la,
                                                                  b.begin(), b.begin() + lb)))
                << "entries out of order, count " << count;
        }
    }
}

// Traced: 10 bytes are written; seeking 5 past the end gives 15; one byte written there makes the
// size 16 with bytes 10 to 14 zero. Seeking -17 from the end would reach -1 and is refused.
// Seeking -4 gives 12, and a 10-byte read returns bytes 12 to 15 only.
TEST(CompoundFile, StreamSeekReadWrite) {
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
    std::unique_ptr<CompoundStream> s;
    ASSERT_EQ(root->create_stream(u"S", s), CompoundFile::kOk);
    std::size_t n = 0;
    std::uint64_t pos = 0;
    ASSERT_EQ(s->write(pattern(10, 1), n), CompoundFile::kOk);
    ASSERT_EQ(s->seek(0, CompoundSeek::current, pos), CompoundFile::kOk);
    EXPECT_EQ(pos, 10u);
    ASSERT_EQ(s->seek(5, CompoundSeek::end, pos),
              CompoundFile::kOk);  // past the end: a gap of zeros
    ASSERT_EQ(s->write(std::vector<std::uint8_t>{0xAA}, n), CompoundFile::kOk);
    EXPECT_EQ(s->size(), 16u);
    EXPECT_EQ(s->seek(-17, CompoundSeek::end, pos), CompoundFile::kInvalidArgument);
    ASSERT_EQ(s->seek(-4, CompoundSeek::end, pos), CompoundFile::kOk);
    std::vector<std::uint8_t> buffer(10);
    ASSERT_EQ(s->read(buffer, n), CompoundFile::kOk);
    EXPECT_EQ(n, 4u);  // a short count at the end
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 0xAA);
}

// The existing 5000-byte plain file is replaced. While root is alive, a second create_file is
// refused and open_file reports kFileNotFound.
TEST(CompoundFile, CreateFileReplacesAndLocks) {
    test_support::TempDir dir;
    auto path = dir / "book.xls";
    test_support::write_file(path, std::string(5000, 'x'));
    {
        std::unique_ptr<CompoundStorage> root;
        ASSERT_EQ(CompoundFile::create_file(path, root), CompoundFile::kOk);
        put_stream(*root, u"Workbook", pattern(600, 1));
        std::unique_ptr<CompoundStorage> second;
        EXPECT_EQ(CompoundFile::create_file(path, second), CompoundFile::kAccessDenied);
        EXPECT_EQ(CompoundFile::open_file(path, second), CompoundFile::kFileNotFound);  // held
    }  // the last release writes the file
    std::unique_ptr<CompoundStorage> back;
    ASSERT_EQ(CompoundFile::open_file(path, back), CompoundFile::kOk);
    EXPECT_TRUE(bytes_equal(pattern(600, 1), get_stream(*back, u"Workbook")));
    EXPECT_EQ(CompoundFile::open_file(dir / "missing.xls", back), CompoundFile::kFileNotFound);
    // A directory path cannot be created as a compound file.
    EXPECT_EQ(CompoundFile::create_file(dir.path(), back), CompoundFile::kAccessDenied);
}

// ---- damaged files ----

namespace {

// Offsets in the sample file, found from its own structures.
struct Layout {
    // A private copy of the sample image that the damage cases patch.
    std::vector<std::uint8_t> image;
    std::size_t fat_offset = 0;        // first FAT sector
    std::size_t directory_offset = 0;  // first directory sector
    // Byte offset of directory entry id, each entry being 128 bytes.
    std::size_t entry(std::uint32_t id) const { return directory_offset + id * 128; }
    // Scans the first 64 entries for an exact, case-sensitive name match, returning 0xFFFFFFFF
    // when none matches.
    std::uint32_t find(const std::u16string& name) const {
        for (std::uint32_t id = 0; id < 64; ++id) {
            std::size_t at = entry(id);
            std::u16string n;
            // The length field counts bytes including the terminator, so "Small" stores 12, giving
            // 6 units of which 5 are read. An unused entry with length 0 yields an empty name.
            for (std::size_t c = 0; c + 1 < le::get_u16(image, at + 64) / 2u; ++c)
                n.push_back(le::get_u16(image, at + c * 2));
            if (n == name) return id;
        }
        return 0xFFFFFFFF;
    }
    // Offset of sector's entry in the first FAT sector, so only sector numbers below 128 fall
    // inside it.
    std::size_t fat_entry(std::uint32_t sector) const { return fat_offset + sector * 4; }
};

Layout sample_layout() {
    Layout l;
    l.image = sample_file();
    // Header offset 76 is the first DIFAT slot, which names the first FAT sector; offset 48 names
    // the first directory sector.
    l.fat_offset = 512 + le::get_u32(l.image, 76) * 512u;
    l.directory_offset = 512 + le::get_u32(l.image, 48) * 512u;
    return l;
}

// Opens the image and reads every stream; the first failure code, or kOk.
int open_everything(std::span<const std::uint8_t> image,
                    std::map<std::u16string, std::vector<std::uint8_t>>* contents = nullptr) {
    std::unique_ptr<CompoundStorage> root;
    int result = CompoundFile::open_bytes(image, root);
    if (result != CompoundFile::kOk) return result;
    std::function<int(CompoundStorage&)> walk = [&](CompoundStorage& storage) {
        std::vector<CompoundElement> elements;
        storage.elements(elements);
        for (const auto& e : elements) {
            int r = CompoundFile::kOk;
            if (e.type == CompoundElementType::storage) {
                std::unique_ptr<CompoundStorage> sub;
                r = storage.open_storage(e.name, sub);
                if (r == CompoundFile::kOk) r = walk(*sub);
            } else {
                auto bytes = get_stream(storage, e.name, &r);
                if (contents) (*contents)[storage.name() + u"/" + e.name] = std::move(bytes);
            }
            // Stops at the first failure, so the code returned is the earliest one met in
            // elements() order.
            if (r != CompoundFile::kOk) return r;
        }
        return CompoundFile::kOk;
    };
    return walk(*root);
}

// One damage case: its description, the patch it applies to a fresh copy of the layout, and the
// code that opening and reading everything must return.
struct Damage {
    const char* what;
    std::function<void(Layout&)> apply;
    int expected;
};

}  // namespace

TEST(CompoundFile, DamagedStructuresFailCleanly) {
    const Layout base = sample_layout();
    ASSERT_EQ(open_everything(base.image), CompoundFile::kOk);
    auto set32 = [](Layout& l, std::size_t at, std::uint32_t v) { le::put_u32(l.image, at, v); };
    // Offset 116 of a directory entry holds the stream's first sector, or its first mini sector
    // for streams below the cutoff.
    auto start_of = [](const Layout& l, const std::u16string& name) {
        return le::get_u32(l.image, l.entry(l.find(name)) + 116);
    };
    // Header offsets patched below: 26 major version, 30 sector shift, 44 FAT sector count, 48
    // directory start, 56 mini cutoff, 60 mini FAT start, 76 first DIFAT slot. Entry offsets: 64
    // name length, 66 type (the root must be type 5), 68, 72 and 76 left, right and child, 116
    // start, 120 size.
    std::vector<Damage> cases = {
        {"bad signature", [&](Layout& l) { l.image[0] = 0; }, CompoundFile::kNotCompoundFile},
        {"unknown version", [&](Layout& l) { le::put_u16(l.image, 26, 5); },
         CompoundFile::kNotCompoundFile},
        {"version 3 with 4096-byte sectors", [&](Layout& l) { le::put_u16(l.image, 30, 12); },
         CompoundFile::kNotCompoundFile},
        {"mini cutoff", [&](Layout& l) { set32(l, 56, 8192); }, CompoundFile::kDamaged},
        {"FAT sector count beyond the file", [&](Layout& l) { set32(l, 44, 0x10000); },
         CompoundFile::kDamaged},
        {"FAT sector outside the file", [&](Layout& l) { set32(l, 76, 0x7FFFFFF0); },
         CompoundFile::kDamaged},
        {"DIFAT chain needed but absent", [&](Layout& l) { set32(l, 44, 110); },
         CompoundFile::kDamaged},
        {"directory chain loops",
         [&](Layout& l) {
             std::uint32_t d = le::get_u32(l.image, 48);
             // The FAT entry of the first directory sector now points to itself, so the directory
             // chain never ends.
             set32(l, l.fat_entry(d), d);
         },
         CompoundFile::kDamaged},
        {"directory outside the file", [&](Layout& l) { set32(l, 48, 100000); },
         CompoundFile::kDamaged},
        {"root entry is no root", [&](Layout& l) { l.image[l.entry(0) + 66] = 1; },
         CompoundFile::kDamaged},
        {"directory cycle through a child",
         [&](Layout& l) {
             std::uint32_t vba = l.find(u"_VBA_PROJECT_CUR");
             // VBA's child now points back to its own parent storage, so descending the tree would
             // revisit it.
             set32(l, l.entry(l.find(u"VBA")) + 76, vba);
         },
         CompoundFile::kDamaged},
        {"sibling points to itself",
         [&](Layout& l) {
             std::uint32_t id = l.find(u"Small");
             set32(l, l.entry(id) + 68, id);
         },
         CompoundFile::kDamaged},
        {"sibling index beyond the directory",
         [&](Layout& l) { set32(l, l.entry(l.find(u"Small")) + 72, 5000); },
         CompoundFile::kDamaged},
        {"name length odd",
         [&](Layout& l) { le::put_u16(l.image, l.entry(l.find(u"Small")) + 64, 11); },
         CompoundFile::kDamaged},
        {"stream chain loops",
         [&](Layout& l) {
             std::uint32_t s = start_of(l, u"Workbook");
             // The FAT entry of sector s+5 is set back to the stream's first sector, forming a
             // loop.
             set32(l, l.fat_entry(s + 5), s);
         },
         CompoundFile::kDamaged},
        {"stream chain leaves the file",
         [&](Layout& l) { set32(l, l.fat_entry(start_of(l, u"Workbook") + 2), 900000); },
         CompoundFile::kDamaged},
        {"stream size larger than its chain",
         [&](Layout& l) { set32(l, l.entry(l.find(u"Workbook")) + 120, 20000 + 4096); },
         CompoundFile::kDamaged},
        {"mini chain loops",
         [&](Layout& l) {
             // The mini FAT entry of the 4095-byte stream's first mini sector points back to it.
             std::uint32_t s = start_of(l, u"Edge4095");
             std::size_t mini_fat = 512 + le::get_u32(l.image, 60) * 512u;
             // The mini FAT entry for mini sector s+1 is set back to s.
             set32(l, mini_fat + (s + 1) * 4, s);
         },
         CompoundFile::kDamaged},
        {"mini sector outside the mini stream",
         [&](Layout& l) { set32(l, l.entry(l.find(u"Small")) + 116, 5000); },
         CompoundFile::kDamaged},
        {"mini stream larger than its container",
         [&](Layout& l) { set32(l, l.entry(0) + 120, 0x00FFFFC0); }, CompoundFile::kDamaged},
    };
    // Each case starts from a fresh copy of base, so damage never accumulates across cases.
    for (auto& c : cases) {
        Layout l = base;
        c.apply(l);
        EXPECT_EQ(open_everything(l.image), c.expected) << c.what;
    }
}

TEST(CompoundFile, StreamReadsAlongItsChainInPiecesOfAnySize) {
    // The first two sectors of "Workbook" trade places in the file and in its chain, so that
    // the stream's bytes no longer follow the file's order.
    Layout l = sample_layout();
    const std::size_t start_at = l.entry(l.find(u"Workbook")) + 116;
    const std::uint32_t first = le::get_u32(l.image, start_at);
    // Follows the FAT from the stream's first sector to its second and third.
    const std::uint32_t second = le::get_u32(l.image, l.fat_entry(first));
    const std::uint32_t third = le::get_u32(l.image, l.fat_entry(second));
    auto sector = [&](std::uint32_t s) { return l.image.begin() + 512 + 512 * std::ptrdiff_t{s}; };
    // Swaps the contents of the first two sectors, then relinks start, second and first so the
    // chain runs second, first, third, visiting the same data in the same logical order.
    std::swap_ranges(sector(first), sector(first) + 512, sector(second));
    le::put_u32(l.image, start_at, second);
    le::put_u32(l.image, l.fat_entry(second), first);
    le::put_u32(l.image, l.fat_entry(first), third);

    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::open_bytes(l.image, root), CompoundFile::kOk);
    const std::vector<std::uint8_t> expected = pattern(20000, 1);
    // Piece sizes of 511 and 513 straddle sector boundaries, and 30000 exceeds the whole stream.
    for (std::size_t piece : {1, 7, 511, 513, 4096, 30000}) {
        std::unique_ptr<CompoundStream> s;
        ASSERT_EQ(root->open_stream(u"Workbook", s), CompoundFile::kOk);
        std::vector<std::uint8_t> got, buffer(piece);
        // n starts at 1 only to enter the loop, which ends when a read returns no bytes.
        for (std::size_t n = 1; n != 0;) {
            ASSERT_EQ(s->read(buffer, n), CompoundFile::kOk);
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
        EXPECT_TRUE(bytes_equal(expected, got)) << "pieces of " << piece;
    }
}

TEST(CompoundFile, EveryTruncationFailsCleanly) {
    // A cut-off last sector reads as zeros. Each prefix must fail, or, when only unused space
    // was cut, give every stream intact; nothing may crash or read past the end.
    const std::vector<std::uint8_t> image = sample_file();
    std::map<std::u16string, std::vector<std::uint8_t>> full;
    ASSERT_EQ(open_everything(image, &full), CompoundFile::kOk);
    int opened = 0;
    // Every cut is tried across the first 1024 bytes, then every 97th byte; 97 does not divide
    // 512, so later cuts land at varying points inside sectors.
    for (std::size_t n = 0; n < image.size(); n += (n < 1024 ? 1 : 97)) {
        std::map<std::u16string, std::vector<std::uint8_t>> contents;
        int result = open_everything(std::span(image).first(n), &contents);
        if (result == CompoundFile::kOk) {
            ++opened;
            EXPECT_EQ(contents, full) << "prefix of " << n << " bytes";
        } else {
            // Every failure code is negative.
            EXPECT_LT(result, 0);
        }
    }
    // Only cuts that remove unused trailing space may open, and there must be fewer than 10 of
    // them.
    EXPECT_LT(opened, 10);
}

TEST(CompoundFile, ReadsVersion4Files) {
    // A version 4 file laid out by hand: header sector, FAT, directory, a 5000-byte stream in
    // regular sectors and a 100-byte stream in the mini stream.
    const std::size_t ss = 4096;
    std::vector<std::uint8_t> big = pattern(5000, 3), small = pattern(100, 4);
    // The header sector plus sectors 0 to 5, each 4096 bytes; sec(i) skips the header, so sector i
    // starts at (i+1)*4096.
    std::vector<std::uint8_t> image(ss * 7, 0);
    auto sec = [&](std::size_t i) {
        return std::span<std::uint8_t>(image).subspan((i + 1) * ss, ss);
    };
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(sig), std::end(sig), image.begin());
    std::span<std::uint8_t> h(image.data(), 512);
    // Header fields: 24 minor version, 26 major version 4, 28 byte order, 30 sector shift 12 (4096
    // bytes), 32 mini sector shift 6 (64 bytes), 40 directory sector count, 64 mini FAT sector
    // count, 68 no DIFAT sectors, 76 onward the 109 DIFAT slots.
    le::put_u16(h, 24, 0x3E);
    le::put_u16(h, 26, 4);
    le::put_u16(h, 28, 0xFFFE);
    le::put_u16(h, 30, 12);
    le::put_u16(h, 32, 6);
    le::put_u32(h, 40, 1);
    le::put_u32(h, 44, 1);  // one FAT sector: sector 0
    le::put_u32(h, 48, 1);  // directory: sector 1
    le::put_u32(h, 56, 4096);
    le::put_u32(h, 60, 2);  // mini FAT: sector 2
    le::put_u32(h, 64, 1);
    le::put_u32(h, 68, 0xFFFFFFFE);
    le::put_u32(h, 76, 0);
    for (std::size_t i = 1; i < 109; ++i)
        le::put_u32(h, 76 + i * 4, 0xFFFFFFFF);
    // FAT: 0 FAT, 1 directory, 2 mini FAT, 3 mini stream, 4-5 big stream.
    std::vector<std::uint32_t> fat = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE,
                                      0xFFFFFFFE, 5,          0xFFFFFFFE};
    // In the FAT, 0xFFFFFFFD marks a FAT sector, 0xFFFFFFFE ends a chain and 0xFFFFFFFF marks a
    // free sector. The big stream chains 4 to 5, because its 5000 bytes need two sectors.
    for (std::size_t i = 0; i < ss / 4; ++i)
        le::put_u32(sec(0), i * 4, i < fat.size() ? fat[i] : 0xFFFFFFFF);
    // Mini FAT: mini sector 0 leads to 1, which ends the chain; 100 bytes need two 64-byte mini
    // sectors.
    for (std::size_t i = 0; i < ss / 4; ++i)
        le::put_u32(sec(2), i * 4, i == 1 ? 0xFFFFFFFE : (i == 0 ? 1 : 0xFFFFFFFF));
    std::copy(small.begin(), small.end(), sec(3).begin());
    // The 5000 bytes run past sector 4 into sector 5 within the image.
    std::copy(big.begin(), big.end(), sec(4).begin());
    auto entry = [&](std::size_t id, const std::u16string& name, std::uint8_t type,
                     std::uint32_t child, std::uint32_t left, std::uint32_t right,
                     std::uint32_t start, std::uint64_t size) {
        auto e = sec(1).subspan(id * 128, 128);
        for (std::size_t c = 0; c < name.size(); ++c)
            le::put_u16(e, c * 2, name[c]);
        le::put_u16(e, 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
        e[66] = type;
        e[67] = 1;
        le::put_u32(e, 68, left);
        le::put_u32(e, 72, right);
        le::put_u32(e, 76, child);
        le::put_u32(e, 116, start);
        le::put_u64(e, 120, size);
    };
    // The root entry (type 5) holds the mini stream in sector 3, 128 bytes for the two mini
    // sectors. Its child, Workbook, is a stream (type 2) with Mini as its left sibling; every
    // entry is black.
    entry(0, u"Root Entry", 5, 1, 0xFFFFFFFF, 0xFFFFFFFF, 3, 128);
    entry(1, u"Workbook", 2, 0xFFFFFFFF, 2, 0xFFFFFFFF, 4, 5000);
    entry(2, u"Mini", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 100);
    // A 4096-byte sector holds 32 entries; the unused ones get no-entry links.
    for (std::size_t i = 3; i < ss / 128; ++i) {
        auto e = sec(1).subspan(i * 128, 128);
        le::put_u32(e, 68, 0xFFFFFFFF);
        le::put_u32(e, 72, 0xFFFFFFFF);
        le::put_u32(e, 76, 0xFFFFFFFF);
    }
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::open_bytes(image, root), CompoundFile::kOk);
    // Lookups in different case check that version 4 names fold case as version 3 names do.
    EXPECT_TRUE(bytes_equal(big, get_stream(*root, u"workbook")));
    EXPECT_TRUE(bytes_equal(small, get_stream(*root, u"MINI")));
}
