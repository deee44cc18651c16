/*
 * Reads and appends memo texts for the dbase3, dbase4 and foxpro kinds. A memo starts at block
 * number × block size. The first four header bytes hold the next free block, big-endian for foxpro
 * and little-endian otherwise. write_memo appends each text at that block under a one-byte lock,
 * then moves the pointer on. The block size and the pointer are read from the file anew on each
 * call.
 */
#include "dbf/memo_file.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "dbf/quarry_error.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDbaseBlockSize = 512;
constexpr std::uint32_t kFoxBlockSize = 64;
constexpr std::uint32_t kFoxFirstBlock = 8;  // the 512-byte header holds blocks 0..7
constexpr std::size_t kNameOffset = 8;
// The table name is copied into the header at byte 8, at most 8 bytes of it.
constexpr std::size_t kNameMax = 8;
constexpr std::uint32_t kFoxTypeText = 1;
constexpr std::uint8_t kDbase4Terminator = 0x1F;
// Writers take turns through this byte, far past any real memo data.
constexpr std::uint64_t kMemoLockOffset = 0x7FFFFFFE;
constexpr int kLockBudgetMs = 5000;
// With backoff, the waits grow to this many milliseconds each, within kLockBudgetMs in all.
constexpr int kLockStepMs = 50;

std::uint64_t blocks_for(std::uint64_t bytes, std::uint32_t block_size) {
    // Rounds up: 600 bytes in 512-byte blocks take 2 blocks, and 0 bytes take 0.
    return (bytes + block_size - 1) / block_size;
}

}  // namespace

MemoFile::MemoFile(const std::string& path, MemoKind kind) : DiskFile(path), kind_(kind) {}

std::string MemoFile::path_for(const std::string& table_path, MemoKind kind) {
    fs::path base(table_path);
    const bool fox = kind == MemoKind::foxpro;
    const char* first = fox ? ".fpt" : ".DBT";
    const char* second = fox ? ".FPT" : ".dbt";
    fs::path primary = fs::path(base).replace_extension(first);
    fs::path other = fs::path(base).replace_extension(second);
    std::error_code ec;
    // The other spelling is used only when it exists and the first does not. For example, a foxpro
    // table "t.dbf" gets "t.fpt" unless only "t.FPT" is present.
    if (!fs::exists(primary, ec) && fs::exists(other, ec)) return other.string();
    return primary.string();
}

void MemoFile::create_empty(const std::string& path, MemoKind kind, std::string_view table_name) {
    std::vector<std::uint8_t> header;
    std::string_view name = table_name.substr(0, std::min(table_name.size(), kNameMax));
    switch (kind) {
        case MemoKind::dbase3:
            // 513 bytes: the next free block is 1 and the end-of-file mark sits at byte 512, which
            // the first memo then overwrites.
            header.assign(kDbaseBlockSize + 1, 0);
            le::put_u32(header, 0, 1);
            std::copy(name.begin(), name.end(), header.begin() + kNameOffset);
            header[kDbaseBlockSize] = kDbfEndOfFile;
            break;
        case MemoKind::dbase4:
            header.assign(24, 0);
            le::put_u32(header, 0, 1);
            std::copy(name.begin(), name.end(), header.begin() + kNameOffset);
            header[18] = 2;
            header[19] = 1;
            header[21] = 2;  // bytes 20..21: block size 512
            break;
        case MemoKind::foxpro:
            header.assign(kDbaseBlockSize, 0);
            // A foxpro header is 512 bytes, with next free block 8 (512 / 64) and block size 64,
            // both big-endian.
            le::put_u32_be(header, 0, kFoxFirstBlock);
            le::put_u16_be(header, 6, kFoxBlockSize);
            break;
        case MemoKind::none:
            return;
    }
    // create() makes the file exclusive read-write, so the header is held back until close writes
    // it out, and close raises if that fails.
    DiskFile file(path);
    file.create();
    file.write_at(0, header);
    file.close();
}

std::uint32_t MemoFile::block_size() {
    switch (kind_) {
        case MemoKind::dbase4: {
            std::array<std::uint8_t, 2> b{};
            // A short header or a zero size falls back to 512.
            if (read_some(20, b) == b.size()) {
                std::uint16_t size = le::get_u16(b, 0);
                if (size != 0) return size;
            }
            return kDbaseBlockSize;
        }
        case MemoKind::foxpro: {
            std::array<std::uint8_t, 2> b{};
            if (read_some(6, b) != b.size()) raise_quarry(quarry_text::kReadError, {path()});
            std::uint32_t size = (static_cast<std::uint32_t>(b[0]) << 8) | b[1];
            // A zero foxpro block size raises instead, because every block offset would then be
            // zero.
            if (size == 0) raise_quarry(quarry_text::kReadError, {path()});
            return size;
        }
        default:
            return kDbaseBlockSize;
    }
}

std::string MemoFile::read_memo(std::uint32_t block) {
    if (block == 0) return {};
    const std::uint64_t size = file_size();
    const std::uint32_t bs = block_size();
    const std::uint64_t at = static_cast<std::uint64_t>(block) * bs;
    if (at >= size) raise_quarry(quarry_text::kReadError, {path()});
    std::array<std::uint8_t, 8> head{};
    std::size_t head_len = read_some(at, head);
    std::uint64_t data_at = at;
    std::uint64_t length = 0;
    bool counted = false;
    // foxpro blocks have an 8-byte header with the length big-endian at byte 4. Example: block 8
    // with 64-byte blocks starts at byte 512, and its text at byte 520.
    if (kind_ == MemoKind::foxpro) {
        if (head_len < head.size()) raise_quarry(quarry_text::kReadError, {path()});
        length = le::get_u32_be(head, 4);
        data_at = at + 8;
        counted = true;
    } else if (kind_ == MemoKind::dbase4 && head_len == head.size() && head[0] == 0xFF &&
               head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00) {
        std::uint32_t total = le::get_u32(head, 4);  // counts the 8 bytes of the block header
        // A dbase4 length of 20 leaves 12 text bytes, and a length of 8 or less gives an empty
        // text. A dbase4 block without the marker is read by the terminated layout below.
        length = total > 8 ? total - 8 : 0;
        data_at = at + 8;
        counted = true;
    }
    std::string out;
    if (counted) {
        // min keeps the subtraction from wrapping when the text would start past the end; a length
        // that runs past the end of the file raises.
        if (length > size - std::min(size, data_at))
            raise_quarry(quarry_text::kReadError, {path()});
        out.resize(static_cast<std::size_t>(length));
        read_at(data_at,
                std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
        return out;
    }
    // dBASE III layout: the text runs to the first end-of-file mark (or the end of the file).
    std::array<std::uint8_t, kDbaseBlockSize> chunk{};
    for (std::uint64_t pos = at; pos < size;) {
        std::size_t n = read_some(pos, chunk);
        if (n == 0) break;
        auto end =
            std::find(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), kDbfEndOfFile);
        out.append(chunk.begin(), end);
        if (end != chunk.begin() + static_cast<std::ptrdiff_t>(n)) break;
        pos += n;
    }
    return out;
}

// Example for a new dbase3 file of 513 bytes: end_block is 2, so a pointer of 1 stays 1 and a
// pointer of 100 becomes 2. For foxpro, first is 512 / bs blocks, so a zero pointer (also what a
// header under 4 bytes gives) becomes 8 with 64-byte blocks.
std::uint32_t MemoFile::next_free_block(std::uint64_t file_size, std::uint32_t bs) {
    std::array<std::uint8_t, 4> b{};
    std::uint64_t next = 0;
    if (read_some(0, b) == b.size())
        next = kind_ == MemoKind::foxpro ? le::get_u32_be(b, 0) : le::get_u32(b, 0);
    // A pointer far beyond the end of the file would leave a huge hole; start at the end.
    const std::uint64_t end_block = blocks_for(file_size, bs);
    const std::uint64_t first = kind_ == MemoKind::foxpro ? blocks_for(512, bs) : 1;
    if (next > end_block + 1) next = end_block;
    next = std::max(next, first);
    if (next > 0xFFFFFFFFull) raise_quarry(quarry_text::kWriteError, {path()});
    return static_cast<std::uint32_t>(next);
}

std::uint32_t MemoFile::write_memo(std::string_view content) {
    // An empty text stores nothing and gets block 0, which read_memo turns back into an empty
    // text.
    if (content.empty()) return 0;
    // In an exclusive file lock_range always succeeds, so only shared writers wait on each other.
    if (!lock_range_waiting(*this, kMemoLockOffset, 1, kLockBudgetMs, kLockStepMs, true))
        raise_quarry(quarry_text::kMemoWriteLockTimeout, {path()});
    try {
        const std::uint32_t bs = block_size();
        const std::uint32_t block = next_free_block(file_size(), bs);
        std::vector<std::uint8_t> data;
        data.reserve(content.size() + 8 + bs);
        ByteWriter w(data);
        switch (kind_) {
            case MemoKind::foxpro:
                w.u32_be(kFoxTypeText);
                w.u32_be(static_cast<std::uint32_t>(content.size()));
                w.text(content);
                break;
            case MemoKind::dbase4:
                w.u8(0xFF);
                w.u8(0xFF);
                w.u8(0x08);
                w.u8(0x00);
                w.u32(static_cast<std::uint32_t>(content.size() + 8));  // counts the block header
                w.text(content);
                // Readers that take the length as the text's alone stop at this terminator.
                w.u8(kDbase4Terminator);
                w.u8(kDbase4Terminator);
                break;
            default:
                w.text(content);
                w.u8(kDbfEndOfFile);
                w.u8(kDbfEndOfFile);
                break;
        }
        // Padded to whole blocks. Example: foxpro with 64-byte blocks and 100 text bytes gives 108
        // bytes, which take 2 blocks, so 128 bytes are written and the pointer moves on by 2.
        const std::uint64_t used = blocks_for(data.size(), bs);
        data.resize(static_cast<std::size_t>(used * bs), 0);
        const std::uint64_t next = block + used;
        // Checked before anything is written: the new pointer and the stored lengths must fit in
        // 32 bits.
        if (next > 0xFFFFFFFFull || content.size() > 0xFFFFFFF0u)
            raise_quarry(quarry_text::kWriteError, {path()});
        // Widened first so block × size cannot wrap in 32 bits. The text is written before the
        // pointer, so a failed text write leaves the pointer where it was.
        write_at(static_cast<std::uint64_t>(block) * bs, data);
        std::array<std::uint8_t, 4> head{};
        if (kind_ == MemoKind::foxpro)
            le::put_u32_be(head, 0, static_cast<std::uint32_t>(next));
        else
            le::put_u32(head, 0, static_cast<std::uint32_t>(next));
        write_at(0, head);
        unlock();
        return block;
    } catch (...) {
        try {
            unlock();
        } catch (...) {
        }
        throw;
    }
}
