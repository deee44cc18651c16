/*
 * Implements a growable little-endian byte buffer and a chain of such buffers that acts as one
 * long byte sequence. Every put and append goes through room, which grows the vector by at least
 * half its size and raises the length to the end of the written value, so writes at or past the
 * length extend it. Reads check the length instead and give 0 or an empty text outside it.
 * TXLSBlobList copies appended bytes into fixed-size chunks, while Put installs a caller's blob as
 * a whole chunk and closes it to further appends. total_ counts bytes across all chunks so
 * copy_range can reject a bad range before walking them.
 */
#include "biff/xls_blob.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "biff/result_codes.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/compound_file.h"

namespace {

// Reports success only when the stream call succeeded and accepted every byte; a partial write
// counts as failure.
bool write_all(CompoundStream& stream, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    return CompoundFile::succeeded(stream.write(bytes, written)) && written == bytes.size();
}

}  // namespace

// ---- TXLSBlob ----

TXLSBlob::TXLSBlob(std::size_t capacity) {
    // A failed or oversized allocation leaves an empty buffer instead of throwing, so a caller
    // sees capacity 0.
    try {
        bytes_.resize(capacity);
    } catch (const std::bad_alloc&) {
        bytes_ = {};
    } catch (const std::length_error&) {
        bytes_ = {};
    }
}

void TXLSBlob::set_length(std::size_t length) {
    // A length beyond the capacity is cut to it, so bytes() never spans past the allocation.
    length_ = std::min(length, bytes_.size());
}

void TXLSBlob::grow(std::size_t needed) {
    if (needed <= bytes_.size()) return;
    // Grows by at least half the current capacity so repeated small appends do not reallocate each
    // time: at capacity 100, needing 120 gives 150 and needing 400 gives 400. From capacity 0 the
    // request is taken exactly.
    bytes_.resize(std::max(needed, bytes_.size() + bytes_.size() / 2));
}

// Every put and append claims space here: the storage grows to cover offset + count, and the
// length moves up to that end if it was shorter, never down.
std::span<std::uint8_t> TXLSBlob::room(std::size_t offset, std::size_t count) {
    grow(offset + count);
    length_ = std::max(length_, offset + count);
    return std::span(bytes_).subspan(offset, count);
}

void TXLSBlob::append_u8(std::uint8_t v) {
    // Each append is a put at the current length, which room then advances past the value.
    put_u8(length_, v);
}
void TXLSBlob::append_u16(std::uint16_t v) {
    put_u16(length_, v);
}
void TXLSBlob::append_i32(std::int32_t v) {
    put_i32(length_, v);
}
void TXLSBlob::append_f64(double v) {
    put_f64(length_, v);
}
void TXLSBlob::append_text8(std::string_view text) {
    put_text8(length_, text);
}
void TXLSBlob::append_text16(std::u16string_view text) {
    put_text16(length_, text);
}

void TXLSBlob::append_bytes(std::span<const std::uint8_t> bytes) {
    // Empty input returns before room, so it neither allocates nor changes the length.
    if (bytes.empty()) return;
    std::span<std::uint8_t> to = room(length_, bytes.size());
    std::memcpy(to.data(), bytes.data(), bytes.size());
}

void TXLSBlob::append_blob(const TXLSBlob& other) {
    // Unlike room, this resizes to exactly the new end, with no spare growth.
    std::size_t end = length_ + other.length_;
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy(other.bytes_.begin(),
              other.bytes_.begin() + static_cast<std::ptrdiff_t>(other.length_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ = end;
}

void TXLSBlob::put_u8(std::size_t offset, std::uint8_t v) {
    room(offset, 1)[0] = v;
}
void TXLSBlob::put_u16(std::size_t offset, std::uint16_t v) {
    // The le helpers write into the span room returns, so the value lands at offset, low byte
    // first.
    le::put_u16(room(offset, 2), 0, v);
}
void TXLSBlob::put_i32(std::size_t offset, std::int32_t v) {
    le::put_i32(room(offset, 4), 0, v);
}
void TXLSBlob::put_f64(std::size_t offset, double v) {
    le::put_f64(room(offset, 8), 0, v);
}

void TXLSBlob::put_text8(std::size_t offset, std::string_view text) {
    if (text.empty()) return;
    std::span<std::uint8_t> to = room(offset, text.size());
    std::memcpy(to.data(), text.data(), text.size());
}

void TXLSBlob::put_text16(std::size_t offset, std::u16string_view text) {
    if (text.empty()) return;
    // Each UTF-16 unit takes two bytes.
    std::span<std::uint8_t> to = room(offset, text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        le::put_u16(to, i * 2, text[i]);
}

std::uint8_t TXLSBlob::get_u8(std::size_t offset) const {
    // Positions at or past the length read 0, even when the capacity holds bytes there.
    return offset < length_ ? bytes_[offset] : 0;
}

std::uint16_t TXLSBlob::get_u16(std::size_t offset) const {
    // The check subtracts from the length instead of adding to the offset, so a huge offset cannot
    // wrap around; an offset with only one byte left reads 0.
    return offset < length_ && length_ - offset >= 2 ? le::get_u16(bytes_, offset) : 0;
}

std::int32_t TXLSBlob::get_i32(std::size_t offset) const {
    return offset < length_ && length_ - offset >= 4 ? le::get_i32(bytes_, offset) : 0;
}

double TXLSBlob::get_f64(std::size_t offset) const {
    return offset < length_ && length_ - offset >= 8 ? le::get_f64(bytes_, offset) : 0.0;
}

std::string TXLSBlob::text8_at(std::size_t offset) const {
    std::string out;
    // Stops at a NUL or at the length; with no NUL the text runs to the end of the used bytes.
    for (std::size_t i = offset; i < length_ && bytes_[i] != 0; ++i)
        out.push_back(static_cast<char>(bytes_[i]));
    return out;
}

std::u16string TXLSBlob::text16_at(std::size_t offset) const {
    std::u16string out;
    // A trailing odd byte is left out, since a unit needs two whole bytes.
    for (std::size_t i = offset; i < length_ && length_ - i >= 2; i += 2) {
        char16_t c = le::get_u16(bytes_, i);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

void TXLSBlob::copy_from(const TXLSBlob& source, std::size_t source_offset, std::size_t count) {
    // With no target the copy goes to the append position, so it adds to the end.
    copy_from(source, source_offset, count, length_);
}

void TXLSBlob::copy_from(const TXLSBlob& source, std::size_t source_offset, std::size_t count,
                         std::size_t target_offset) {
    // The count is cut to what the source holds past source_offset: copying 10 bytes from offset 8
    // of a 12-byte source copies 4, and an offset at or past the source's length copies nothing.
    if (source_offset >= source.length_) return;
    count = std::min(count, source.length_ - source_offset);
    if (count == 0) return;
    std::span<std::uint8_t> to = room(target_offset, count);
    // The source pointer is taken after room, so it reflects any reallocation when source is this
    // blob, and memmove lets the two ranges overlap in that case.
    std::memmove(to.data(), source.bytes_.data() + source_offset, count);
}

void TXLSBlob::fill(std::size_t offset, std::size_t count, std::uint8_t value) {
    if (count == 0) return;
    std::span<std::uint8_t> to = room(offset, count);
    std::fill(to.begin(), to.end(), value);
}

void TXLSBlob::zero() {
    // Clears the whole allocation, bytes past the length included, and leaves the length as it
    // was.
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0});
}

int TXLSBlob::write_to(CompoundStream& stream) const {
    // Only the used bytes are written, not the spare capacity.
    return write_all(stream, bytes()) ? biff_codes::kOk : biff_codes::kFail;
}

// ---- TXLSBlobList ----

void TXLSBlobList::Append(std::unique_ptr<TXLSBlob> blob) {
    // A null blob is ignored; an empty blob adds nothing and starts no chunk.
    if (!blob) return;
    std::span<const std::uint8_t> rest = blob->bytes();
    total_ += rest.size();
    while (!rest.empty()) {
        // A new chunk starts when the last is full or closed, which is also the state after
        // construction, clear, and Put at the end. With 4000 bytes in the last chunk, a 100-byte
        // blob puts 48 bytes there and 52 in a new chunk.
        if (last_fill_ >= kChunkSize) {
            chunks_.push_back(std::make_unique<TXLSBlob>(kChunkSize));
            last_fill_ = 0;
        }
        std::size_t n = std::min(rest.size(), kChunkSize - last_fill_);
        chunks_.back()->append_bytes(rest.first(n));
        last_fill_ += n;
        rest = rest.subspan(n);
    }
}

void TXLSBlobList::append_list(const TXLSBlobList& other) {
    for (const auto& c : other.chunks_) {
        if (!c) continue;
        // Each chunk is copied into a blob of its own length and then appended, so the bytes are
        // repacked into this list's chunks instead of keeping the other list's chunk boundaries.
        auto copy = std::make_unique<TXLSBlob>(c->length());
        copy->append_blob(*c);
        Append(std::move(copy));
    }
}

void TXLSBlobList::clear(std::vector<std::unique_ptr<TXLSBlob>>* spare) {
    if (spare) {
        for (auto& chunk : chunks_)
            if (chunk) spare->push_back(std::move(chunk));
    }
    chunks_.clear();
    // Marking the last chunk full makes the next Append start a fresh chunk.
    last_fill_ = kChunkSize;
    total_ = 0;
}

void TXLSBlobList::Put(std::size_t index, std::unique_ptr<TXLSBlob> blob) {
    // A null blob becomes a null chunk that counts as 0 bytes.
    std::size_t added = blob ? blob->length() : 0;
    // Any index at or past the count appends at the end, not at that index.
    if (index >= chunks_.size()) {
        chunks_.push_back(std::move(blob));
        // A chunk put at the end belongs to its owner: Append starts after it.
        last_fill_ = kChunkSize;
    } else {
        // The replaced chunk's bytes leave the total before the new blob's are added.
        total_ -= chunks_[index] ? chunks_[index]->length() : 0;
        chunks_[index] = std::move(blob);
        // Replacing the last chunk also closes it to Append.
        if (index + 1 == chunks_.size()) last_fill_ = kChunkSize;
    }
    total_ += added;
}

const TXLSBlob* TXLSBlobList::chunk(std::size_t index) const {
    return index < chunks_.size() ? chunks_[index].get() : nullptr;
}

TXLSBlob* TXLSBlobList::chunk(std::size_t index) {
    return index < chunks_.size() ? chunks_[index].get() : nullptr;
}

int TXLSBlobList::write_to(CompoundStream& stream) const {
    // Null chunks are skipped; a failed write stops the loop, and later chunks are not written.
    for (const auto& c : chunks_)
        if (c && !write_all(stream, c->bytes())) return biff_codes::kFail;
    return biff_codes::kOk;
}

int TXLSBlobList::copy_range(std::size_t offset, std::size_t count,
                             std::unique_ptr<TXLSBlob>& out) const {
    out.reset();
    // Tests offset first, then count against what remains after it, so neither check can overflow.
    if (offset > total_ || count > total_ - offset)
        return biff_codes::kFail;  // "XLSBlobList overflow"
    auto result = std::make_unique<TXLSBlob>(count);
    std::size_t skip = offset;
    for (const auto& c : chunks_) {
        // Once the result holds count bytes, later chunks are passed over; null chunks hold
        // nothing and are passed over as well.
        if (!c || result->length() == count) continue;
        std::size_t len = c->length();
        // Whole chunks before the offset are skipped by subtracting their length: with 4048-byte
        // chunks, offset 5000 skips the first chunk and starts 952 bytes into the second.
        if (skip >= len) {
            skip -= len;
            continue;
        }
        std::size_t n = std::min(len - skip, count - result->length());
        // copy_from appends at the result's length, so pieces from successive chunks follow one
        // another; only the first piece starts at a nonzero skip.
        result->copy_from(*c, skip, n);
        skip = 0;
    }
    out = std::move(result);
    return biff_codes::kOk;
}
