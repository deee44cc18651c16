// Writing records: AddRecord appends a complete record to an output list and splits a body
// longer than the BIFF limit into CONTINUE records; TXLSBiffWriter streams one long record into
// such a list piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "biff/xls_blob.h"

// Longest record body the format allows.
inline constexpr std::size_t kBiff8RecordLimit = 8224;
inline constexpr std::size_t kBiff5RecordLimit = 2080;

// Appends one record (header and body in one buffer) to the list, as its own id with a body of
// `limit` bytes followed by CONTINUE records when the body is longer than `limit`, and adds the
// bytes appended to `running_offset`. The buffer passes to the list. Always 1.
int AddRecord(TXLSBlobList& list, std::unique_ptr<TXLSBlob> record, std::size_t limit,
              std::uint32_t& running_offset);

// A streaming record writer: BeginRecord announces a record and its total body size, Write
// hands over body bytes, and every time the current record is full it goes to the list and
// the rest goes on in a CONTINUE record of at most `limit` bytes.
class TXLSBiffWriter {
public:
    TXLSBiffWriter(TXLSBlobList& list, std::size_t limit);  // Create(List, Limit)
    ~TXLSBiffWriter();
    TXLSBiffWriter(const TXLSBiffWriter&) = delete;
    TXLSBiffWriter& operator=(const TXLSBiffWriter&) = delete;

    // Starts a record whose body will be `total_size` bytes (a pending record is flushed first).
    void BeginRecord(std::uint16_t id, std::size_t total_size);
    // Appends body bytes; the buffer is consumed. Bytes beyond the announced total go on in
    // further CONTINUE records.
    void Write(std::unique_ptr<TXLSBlob> buffer);
    // Adds a pending record to the list; a record shorter than announced gets its real size.
    void Flush();
    // Bytes added to the list so far, headers included.
    std::uint32_t bytes_added() const { return bytes_added_; }

private:
    void start_piece(std::uint16_t id, std::size_t size);

    TXLSBlobList& list_;
    std::size_t limit_;
    std::unique_ptr<TXLSBlob> current_;
    std::size_t piece_size_ = 0;  // body size announced for the current piece
    std::size_t remaining_ = 0;   // announced body bytes not yet written
    std::uint32_t bytes_added_ = 0;
    bool started_ = false;
};
