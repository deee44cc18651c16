/*
 * Reads a BIFF workbook's records from a file path, a caller's istream or bytes in memory.
 * open_source first tries the source as a compound file and opens its "workbook" stream, or else
 * its "book" stream; a source that is not a compound file goes to open_plain, which accepts it as
 * a bare record stream only when it starts with a BOF record. read_raw serves both modes, and in
 * compound mode it takes bytes from a read-ahead block. ReadHeader and ReadBody keep position_ and
 * the decrypter's key stream in step byte for byte. StartDecryption, called after a FILEPASS body,
 * brings a new key stream up to the current position.
 */
#include "biff/read_stream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

#include "biff/biff_format.h"
#include "biff/result_codes.h"
#include "platform/byte_reader.h"
#include "platform/file_access.h"

namespace {

using biff_record::kBof;

// With 64 KiB per block, one compound-stream read serves many small records.
constexpr std::size_t kReadAheadSize = 64 * 1024;

// Records whose bodies are never encrypted; the key stream still passes over them.
bool never_encrypted(std::uint16_t id) {
    // The bodies of these records go through Skip rather than Decrypt, so the key stream still
    // advances by their size.
    switch (id) {
        case biff_record::kBof:
        case biff_record::kFilePass:
        case biff_record::kInterfaceHdr:
        case biff_record::kUsrExcl:
        case biff_record::kFileLock:
        case biff_record::kRrdInfo:
        case biff_record::kRrdHead:
            return true;
        default:
            return false;
    }
}

}  // namespace

TXLSReadStream::TXLSReadStream(std::u16string password) : password_(std::move(password)) {}

TXLSReadStream::~TXLSReadStream() = default;

// Runs before every open, so a reused object starts at position 0 with no earlier root, workbook
// stream or plain source left over.
void TXLSReadStream::close_all() {
    workbook_.reset();
    ahead_at_ = ahead_end_ = 0;
    root_.reset();
    owned_plain_.reset();
    plain_stream_ = nullptr;
    plain_ = false;
    position_ = 0;
}

int TXLSReadStream::OpenFile(const std::filesystem::path& file_name) {
    source_stream_ = nullptr;
    file_name_ = file_name;
    return open_source(nullptr);
}

int TXLSReadStream::OpenFromStream(std::istream& stream) {
    file_name_.clear();
    source_stream_ = &stream;
    return open_source(nullptr);
}

int TXLSReadStream::open_bytes(std::span<const std::uint8_t> bytes) {
    file_name_.clear();
    source_stream_ = nullptr;
    return open_source(&bytes);
}

// No workbook stream is opened here; the caller reaches the storage through root_storage().
int TXLSReadStream::OpenBlob(const TXLSBlob& blob) {
    close_all();
    int result = CompoundFile::open_bytes(blob.bytes(), root_);
    return CompoundFile::succeeded(result) ? biff_codes::kOk : biff_codes::kNoCompoundFile;
}

int TXLSReadStream::open_source(std::span<const std::uint8_t>* bytes) {
    close_all();
    int result = CompoundFile::kNotCompoundFile;
    if (bytes) {
        result = CompoundFile::open_bytes(*bytes, root_);
    } else if (source_stream_) {
        std::istream& in = *source_stream_;
        in.clear();
        in.seekg(0);
        // The stream is rewound before and after this copy, so open_plain can read it again from
        // its start if it turns out not to be a compound file.
        std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        in.clear();
        in.seekg(0);
        result = CompoundFile::open_bytes(whole, root_);
    } else {
        result = CompoundFile::open_file(file_name_, root_);
    }
    // A damaged compound file is reported as damaged and is not retried as a bare stream.
    if (result == CompoundFile::kDamaged) return biff_codes::kDamagedCompoundFile;
    if (!CompoundFile::succeeded(result)) return open_plain(bytes);

    // Stream names compare without regard to case.
    const int workbook = root_->open_stream(u"workbook", workbook_);
    if (CompoundFile::succeeded(workbook)) {
        position_ = 0;
        return biff_codes::kOk;
    }
    const int book = root_->open_stream(u"book", workbook_);
    // "Damaged" is reported only when "workbook" was damaged and "book" also failed: a damaged
    // "workbook" beside a good "book" still opens.
    if (workbook == CompoundFile::kDamaged && !CompoundFile::succeeded(book))
        return biff_codes::kDamagedCompoundFile;
    if (!CompoundFile::succeeded(book)) return biff_codes::kNoWorkbook;
    position_ = 0;
    return biff_codes::kOk;
}

int TXLSReadStream::open_plain(std::span<const std::uint8_t>* bytes) {
    root_.reset();
    plain_ = true;
    position_ = 0;
    if (bytes) {
        owned_plain_ =
            std::make_unique<std::istringstream>(std::string(bytes->begin(), bytes->end()));
        plain_stream_ = owned_plain_.get();
    } else if (source_stream_) {
        plain_stream_ = source_stream_;
    } else {
        // A bare stream is read whole through the platform's file access: its BOF is looked at
        // first, so that a file of some other kind is not read at all.
        std::vector<std::uint8_t> whole;
        std::string error;
        // The whole file is read only after its first four bytes show a BOF id.
        if (!read_file(file_name_, whole, error, 4) || whole.size() < 4 ||
            le::get_u16(std::span(whole), 0) != kBof || !read_file(file_name_, whole, error))
            return biff_codes::kNoWorkbook;
        owned_plain_ =
            std::make_unique<std::istringstream>(std::string(whole.begin(), whole.end()));
        plain_stream_ = owned_plain_.get();
    }
    std::uint8_t header[4];
    // With ahead_ empty, this read comes straight from plain_stream_.
    std::size_t n = read_raw(header, 4);
    bool bof = n == 4 && le::get_u16(std::span(header), 0) == kBof;
    std::uint16_t size = bof ? le::get_u16(std::span(header), 2) : 0;
    // A BOF body of 16 bytes passes, for example, while a size of 2 or 0x100 rejects the source.
    if (bof && size >= 4 && size <= 30) {
        // clear() drops any fail bit a short read set, so seekg can rewind and ReadHeader meets
        // the BOF again.
        plain_stream_->clear();
        plain_stream_->seekg(0);
        return biff_codes::kOk;
    }
    owned_plain_.reset();
    plain_stream_ = nullptr;
    return biff_codes::kNoWorkbook;
}

int TXLSReadStream::CloseWorkbookStream() {
    // In plain mode the caller's stream is only let go, never closed, and plain_ stays set.
    if (plain_) {
        owned_plain_.reset();
        plain_stream_ = nullptr;
    } else {
        workbook_.reset();
        ahead_at_ = ahead_end_ = 0;
    }
    position_ = 0;
    return biff_codes::kOk;
}

int TXLSReadStream::ReleaseStorage() {
    if (!plain_) {
        // The workbook stream comes from the root storage, so both are dropped together.
        workbook_.reset();
        ahead_at_ = ahead_end_ = 0;
        root_.reset();
    }
    return biff_codes::kOk;
}

std::size_t TXLSReadStream::read_raw(std::uint8_t* buffer, std::size_t count) {
    // Most records lie in the block read ahead.
    if (count != 0 && count <= ahead_end_ - ahead_at_) {
        std::memcpy(buffer, ahead_.data() + ahead_at_, count);
        ahead_at_ += count;
        return count;
    }
    if (plain_) {
        if (!plain_stream_) return 0;
        // A read error counts as nothing read.
        plain_stream_->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
        if (plain_stream_->bad()) return 0;
        return static_cast<std::size_t>(plain_stream_->gcount());
    }
    if (!workbook_) return 0;
    std::size_t n = 0;
    while (n < count) {
        if (ahead_at_ == ahead_end_) {
            if (ahead_.empty()) ahead_.resize(kReadAheadSize);
            ahead_at_ = ahead_end_ = 0;
            // read fills ahead_ and sets ahead_end_ to the bytes it gave; 0 means the stream has
            // ended, and the caller gets a short count.
            workbook_->read(ahead_, ahead_end_);
            if (ahead_end_ == 0) break;
        }
        const std::size_t take = std::min(count - n, ahead_end_ - ahead_at_);
        std::memcpy(buffer + n, ahead_.data() + ahead_at_, take);
        ahead_at_ += take;
        n += take;
    }
    return n;
}

int TXLSReadStream::ReadHeader(std::uint16_t& id, std::uint16_t& size) {
    id = 0;
    size = 0;
    if (held_body_) {  // nobody asked for the held body: it stays as stored
        decrypter_->Skip(last_body_size_);
        held_body_ = false;
    }
    std::uint8_t header[4];
    std::size_t n = read_raw(header, 4);
    // Headers are never encrypted but take their place in the key stream.
    if (decrypting_) decrypter_->Skip(static_cast<std::uint32_t>(n));
    // A short final header still moves the position, for example by 3 when only 3 bytes remain.
    position_ += static_cast<std::uint32_t>(n);
    if (n < 4) return biff_codes::kEndOfStream;
    id = le::get_u16(std::span(header), 0);
    size = le::get_u16(std::span(header), 2);
    last_id_ = id;
    // ReadBody clears this flag after it reads the next body.
    if (never_encrypted(id)) skip_next_body_ = true;
    return biff_codes::kOk;
}

int TXLSReadStream::ReadBody(std::uint16_t size, std::unique_ptr<TXLSBlob>& body) {
    // The caller's buffer is taken out and handed back only on success, so `body` is null for size
    // 0 and after a short read.
    std::unique_ptr<TXLSBlob> buffer = std::move(body);
    // StartDecryption uses this offset to place the key stream at the start of the body.
    last_body_offset_ = position_;
    last_body_size_ = 0;
    if (size == 0) {
        skip_next_body_ = false;
        return biff_codes::kOk;
    }
    if (!buffer || buffer->capacity() < size) buffer = std::make_unique<TXLSBlob>(size);
    std::size_t n = buffer->capacity() >= size ? read_raw(buffer->storage().data(), size) : 0;
    auto count = static_cast<std::uint32_t>(n);
    // The key stream moves by the bytes actually read, even on a short read, so it stays in line
    // with position_.
    if (decrypting_) {
        if (skip_next_body_)
            decrypter_->Skip(count);
        else
            decrypter_->Decrypt(*buffer, count);
    }
    position_ += count;
    last_body_size_ = count;
    skip_next_body_ = false;
    if (n != size) return biff_codes::kFail;
    buffer->set_length(size);
    body = std::move(buffer);
    return biff_codes::kOk;
}

namespace {

// A FILEPASS of type 1 with the CryptoAPI header: version 2.2, 3.2 or 4.2.
bool is_crypto_api_header(std::span<const std::uint8_t> body) {
    // The type, major and minor version words take six bytes.
    if (body.size() < 6) return false;
    const std::uint16_t major = le::get_u16(body, 2);
    // For example, major 3 with minor 2 picks CryptoAPI, and major 1 with minor 1 falls through to
    // RC4.
    return major >= 2 && major <= 4 && le::get_u16(body, 4) == 2;
}

}  // namespace

int TXLSReadStream::StartDecryption(std::span<const std::uint8_t> body) {
    decrypter_.reset();
    decrypting_ = false;
    skip_next_body_ = false;
    held_body_ = false;
    if (body.size() < 2) return biff_codes::kFilePassTooShort;
    std::uint16_t type = le::get_u16(body, 0);
    // A 4-byte body selects XOR whatever its type word says.
    if (type == 0 || body.size() == 4)
        decrypter_ = std::make_unique<TXLSDecrypterXOR>();
    else if (type == 1 && is_crypto_api_header(body))
        decrypter_ = std::make_unique<TXLSDecrypterCryptoAPI>();
    else if (type == 1)
        decrypter_ = std::make_unique<TXLSDecrypterRC4>();
    else
        return biff_codes::kUnknownEncryption;

    // The default workbook password is tried first; the caller's password is tried only after that
    // fails, and an empty one gives kPasswordRequired.
    int result = decrypter_->Verify(body, kDefaultWorkbookPassword);
    if (result != biff_codes::kOk) {
        result =
            password_.empty() ? biff_codes::kPasswordRequired : decrypter_->Verify(body, password_);
    }
    if (result != biff_codes::kOk) {
        decrypter_.reset();
        return result;
    }
    decrypting_ = true;
    // The key stream stands at the start of the last body read; decrypt_held_body or the next
    // header moves it past that body.
    decrypter_->Skip(last_body_offset_);
    held_body_ = last_body_offset_ + last_body_size_ == position_;
    // If a header has already been read after that body (position_ 128), no body is held and
    // Skip(24) brings the key stream to 128.
    if (!held_body_) decrypter_->Skip(position_ - last_body_offset_);
    return biff_codes::kOk;
}

void TXLSReadStream::decrypt_held_body(TXLSBlob* body) {
    if (!held_body_) return;
    held_body_ = false;
    // Without a buffer, or for a kind that is never encrypted, the key stream only passes over the
    // body.
    if (!body || never_encrypted(last_id_))
        decrypter_->Skip(last_body_size_);
    else
        decrypter_->Decrypt(*body, last_body_size_);
}
