/*
 * Turns record bodies into BIFF records of at most `limit` body bytes, with CONTINUE records
 * carrying the overflow. AddRecord splits one finished record at once. TXLSBiffWriter keeps one
 * open piece in current_, fills it from Write buffers and flushes it to the list once it reaches
 * its announced size. Both count the bytes they append, headers included.
 */
#include "biff/record_writer.h"

#include <algorithm>

#include "biff/record_loop.h"
#include "biff/result_codes.h"

namespace {

constexpr std::size_t kHeaderSize = 4;

}  // namespace

int AddRecord(TXLSBlobList& list, std::unique_ptr<TXLSBlob> record, std::size_t limit,
              std::uint32_t& running_offset) {
    if (!record) return biff_codes::kOk;
    // Example: a limit of 8224 and a body of 10000 bytes give two pieces: 8224 bytes under the
    // record's own id and 1776 under CONTINUE, 10008 bytes in all.
    if (record->length() > limit + kHeaderSize) {
        // The split ignores content: strings may be cut and no option byte is repeated.
        std::size_t body = record->length() - kHeaderSize;
        std::size_t pieces = (body + limit - 1) / limit;
        auto split = std::make_unique<TXLSBlob>(body + pieces * kHeaderSize);
        split->copy_from(*record, 0, limit + kHeaderSize);
        // The copied header's size field is replaced by `limit`, the body this first piece holds.
        split->put_u16(2, static_cast<std::uint16_t>(limit));
        for (std::size_t from = kHeaderSize + limit; from < record->length(); from += limit) {
            std::size_t n = std::min(limit, record->length() - from);
            split->append_u16(kRecordContinue);
            split->append_u16(static_cast<std::uint16_t>(n));
            split->copy_from(*record, from, n);
        }
        record = std::move(split);
    }
    running_offset += static_cast<std::uint32_t>(record->length());
    list.Append(std::move(record));
    return biff_codes::kOk;
}

TXLSBiffWriter::TXLSBiffWriter(TXLSBlobList& list, std::size_t limit)
    : list_(list), limit_(std::max<std::size_t>(limit, 1)) {}

TXLSBiffWriter::~TXLSBiffWriter() = default;

void TXLSBiffWriter::start_piece(std::uint16_t id, std::size_t size) {
    piece_size_ = size;
    current_ = std::make_unique<TXLSBlob>(kHeaderSize + size);
    current_->append_u16(id);
    current_->append_u16(static_cast<std::uint16_t>(size));
}

void TXLSBiffWriter::BeginRecord(std::uint16_t id, std::size_t total_size) {
    Flush();
    started_ = true;
    remaining_ = total_size;
    // A total of 0 gives a piece that is already full, so a Write that follows flushes it empty
    // and its bytes go into CONTINUE records.
    start_piece(id, std::min(total_size, limit_));
}

void TXLSBiffWriter::Write(std::unique_ptr<TXLSBlob> buffer) {
    if (!buffer || !started_) return;
    std::span<const std::uint8_t> rest = buffer->bytes();
    auto full = [&] { return current_ && current_->length() - kHeaderSize == piece_size_; };
    while (!rest.empty()) {
        if (full()) Flush();
        // Past the announced total the rest of this buffer decides the piece size.
        if (!current_)
            start_piece(kRecordContinue,
                        std::min(remaining_ > 0 ? remaining_ : rest.size(), limit_));
        std::size_t n = std::min(rest.size(), piece_size_ - (current_->length() - kHeaderSize));
        current_->append_bytes(rest.first(n));
        remaining_ -= std::min(remaining_, n);
        rest = rest.subspan(n);
        if (full()) {
            Flush();
            if (remaining_ > 0) start_piece(kRecordContinue, std::min(remaining_, limit_));
        }
    }
}

void TXLSBiffWriter::Flush() {
    if (!current_) return;
    // A piece that Write left short gets its real length here instead of the size it was started
    // with.
    current_->put_u16(2, static_cast<std::uint16_t>(current_->length() - kHeaderSize));
    bytes_added_ += static_cast<std::uint32_t>(current_->length());
    list_.Append(std::move(current_));
    current_.reset();
}
