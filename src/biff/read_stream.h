// TXLSReadStream, the read source of a BIFF workbook: opens a compound file and its workbook
// stream ("Workbook" or "Book"), or a bare BIFF stream in plain mode, and reads record headers
// and bodies from it, decrypting them once a FILEPASS record has been verified.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "biff/decrypter.h"
#include "biff/xls_blob.h"
#include "platform/compound_file.h"

class TXLSReadStream {
public:
    // Create(Password): the password may be empty.
    explicit TXLSReadStream(std::u16string password = {});
    ~TXLSReadStream();
    TXLSReadStream(const TXLSReadStream&) = delete;
    TXLSReadStream& operator=(const TXLSReadStream&) = delete;

    // ---- the source ----
    // Opens a file: a compound file with a "workbook" or "book" stream, or a bare BIFF stream
    // whose first record is a BOF of 4 to 30 body bytes. 1, or -3.
    int OpenFile(const std::filesystem::path& file_name);
    // The same for a caller's stream, which is read whole and rewound; in plain mode the records
    // are read from it directly. The stream must outlive this object's use of it.
    int OpenFromStream(std::istream& stream);
    // The same for bytes in memory (copied).
    int open_bytes(std::span<const std::uint8_t> bytes);
    // Opens a root storage on a copy of the buffer, without a workbook stream: 1, or -2 when the
    // bytes are not a compound file.
    int OpenBlob(const TXLSBlob& blob);
    // Closes the workbook stream (in plain mode the file stream this object opened; never the
    // caller's) and resets the position. Always 1.
    int CloseWorkbookStream();
    // Releases the root storage; nothing in plain mode. Always 1.
    int ReleaseStorage();
    // The open root storage, or null (plain mode, or released).
    CompoundStorage* root_storage() const { return root_.get(); }
    bool plain_mode() const { return plain_; }

    // ---- records ----
    // Reads a record header: 1, or 100 at the end of the stream (fewer than 4 bytes left).
    int ReadHeader(std::uint16_t& id, std::uint16_t& size);
    // Reads a record body of `size` bytes (null for size 0): 1, or -1 when the stream ends first.
    // A buffer passed in `body` is reused when its capacity suffices, else a new one is made.
    int ReadBody(std::uint16_t size, std::unique_ptr<TXLSBlob>& body);
    // Starts decrypting after a FILEPASS record: 1, or -1001 to -1005.
    int StartDecryption(std::span<const std::uint8_t> file_pass_body);
    // Bytes consumed from the workbook stream, headers included.
    std::uint32_t Position() const { return position_; }
    bool decrypting() const { return decrypting_; }

    // Decryption starts while the record after FILEPASS is already read (the record loop hands
    // a group on only after reading the next record). The loop passes that record's body here
    // right after the FILEPASS group, and it is decrypted unless its kind is never encrypted.
    // Without this call it stays as stored. Does nothing when no such record is waiting.
    void decrypt_held_body(TXLSBlob* body);

private:
    int open_source(std::span<const std::uint8_t>* bytes);
    int open_plain(std::span<const std::uint8_t>* bytes);
    void close_all();
    std::size_t read_raw(std::uint8_t* buffer, std::size_t count);

    std::u16string password_;
    std::filesystem::path file_name_;
    std::istream* source_stream_ = nullptr;  // the caller's, not owned

    std::unique_ptr<CompoundStorage> root_;
    std::unique_ptr<CompoundStream> workbook_;
    // The workbook stream is read ahead in blocks: one stream read per block rather than two
    // per record. ahead_[ahead_at_, ahead_end_) are the bytes read but not yet consumed.
    std::vector<std::uint8_t> ahead_;
    std::size_t ahead_at_ = 0;
    std::size_t ahead_end_ = 0;
    bool plain_ = false;
    std::unique_ptr<std::istream> owned_plain_;  // a file or memory stream this object opened
    std::istream* plain_stream_ = nullptr;

    std::uint32_t position_ = 0;
    std::unique_ptr<TXLSDecrypter> decrypter_;
    bool decrypting_ = false;
    bool skip_next_body_ = false;

    // The last record read, for decrypt_held_body.
    std::uint16_t last_id_ = 0;
    std::uint32_t last_body_offset_ = 0;
    std::uint32_t last_body_size_ = 0;
    bool held_body_ = false;
};
