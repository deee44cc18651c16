// Building blocks of the BIFF writer: a record under construction (header and body in one
// TXLSBlob) and an output list that counts the bytes added to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "biff/record_writer.h"
#include "biff/xls_blob.h"

namespace biff_writer {

inline constexpr std::size_t kRecordHeaderSize = 4;

// One record being built: the header is written at once, the size word when it is finished.
class RecordBuilder {
public:
    // `body_size` is the expected body length; it sizes the buffer, the real length is written.
    RecordBuilder(std::uint16_t id, std::size_t body_size)
        : blob_(std::make_unique<TXLSBlob>(kRecordHeaderSize + body_size)) {
        blob_->append_u16(id);
        blob_->append_u16(0);
    }

    RecordBuilder& u8(std::uint32_t v) {
        blob_->append_u8(static_cast<std::uint8_t>(v));
        return *this;
    }
    RecordBuilder& u16(std::uint32_t v) {
        blob_->append_u16(static_cast<std::uint16_t>(v));
        return *this;
    }
    RecordBuilder& u32(std::uint32_t v) {
        blob_->append_i32(static_cast<std::int32_t>(v));
        return *this;
    }
    RecordBuilder& f64(double v) {
        blob_->append_f64(v);
        return *this;
    }
    RecordBuilder& text16(std::u16string_view text) {
        blob_->append_text16(text);
        return *this;
    }
    RecordBuilder& text8(std::string_view bytes) {
        blob_->append_text8(bytes);
        return *this;
    }
    RecordBuilder& bytes(std::span<const std::uint8_t> data) {
        blob_->append_bytes(data);
        return *this;
    }
    RecordBuilder& zeros(std::size_t count) {
        blob_->fill(blob_->length(), count, 0);
        return *this;
    }
    std::size_t body_length() const { return blob_->length() - kRecordHeaderSize; }

    // The finished record with its size word; a body longer than 65535 bytes keeps the low 16
    // bits there, and AddRecord splits it long before that matters.
    std::unique_ptr<TXLSBlob> finish() {
        blob_->put_u16(2, static_cast<std::uint16_t>(body_length() & 0xFFFF));
        return std::move(blob_);
    }

private:
    std::unique_ptr<TXLSBlob> blob_;
};

// An output list with its record limit and the count of bytes added through it.
class OutputList {
public:
    explicit OutputList(std::size_t limit) : limit_(limit) {}

    // Appends a record through AddRecord (split into CONTINUE records past the limit).
    void add(std::unique_ptr<TXLSBlob> record) {
        AddRecord(list_, std::move(record), limit_, added_);
    }
    void add(RecordBuilder& record) { add(record.finish()); }
    // An empty-bodied record.
    void add_empty(std::uint16_t id) {
        RecordBuilder r(id, 0);
        add(r);
    }

    // Bytes added so far: the position the next record starts at, relative to the list.
    std::uint32_t length() const { return added_; }
    const TXLSBlobList& list() const { return list_; }
    std::size_t limit() const { return limit_; }

private:
    TXLSBlobList list_;
    std::size_t limit_;
    std::uint32_t added_ = 0;
};

}  // namespace biff_writer
