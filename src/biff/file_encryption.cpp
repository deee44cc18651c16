/*
 * Reports which protection a workbook carries without decrypting anything. It opens the workbook
 * stream, reads records from the start looking for FILEPASS, and classifies that record's body by
 * its type word and header version. When no workbook stream opens, an EncryptedPackage stream in
 * the compound root marks an encrypted Office Open XML package. Exceptions raised while opening or
 * reading come back as none.
 */
#include "biff/file_encryption.h"

#include <exception>
#include <memory>
#include <string>

#include "biff/biff_format.h"
#include "biff/read_stream.h"
#include "biff/result_codes.h"
#include "platform/byte_reader.h"

namespace {

// FILEPASS comes right after the globals' BOF in files we know of; a few records leave room
// for writers that put others first, and keep a damaged stream from being walked through.
constexpr int kRecordsBeforeFilePass = 64;

// The stream an encrypted Office Open XML package is kept in.
constexpr std::u16string_view kEncryptedPackage = u"EncryptedPackage";

FileEncryption kind_of_file_pass(std::span<const std::uint8_t> body) {
    // The size test must come before reading a type word, because a BIFF5 body starts directly
    // with the key.
    if (body.size() == 4) return FileEncryption::xor_obfuscation;  // BIFF5: key and verifier
    if (body.size() < 2) return FileEncryption::unknown;
    const std::uint16_t type = le::get_u16(body, 0);
    if (type == 0) return FileEncryption::xor_obfuscation;
    if (type != 1 || body.size() < 6) return FileEncryption::unknown;
    const std::uint16_t major = le::get_u16(body, 2);
    const std::uint16_t minor = le::get_u16(body, 4);
    // Type 1 with version 1.1 is RC4 with MD5; versions 2.2, 3.2 and 4.2 are CryptoAPI; 2.3 is
    // unknown.
    if (major == 1 && minor == 1) return FileEncryption::rc4;
    if (major >= 2 && major <= 4 && minor == 2) return FileEncryption::rc4_cryptoapi;
    return FileEncryption::unknown;
}

FileEncryption encryption_of(TXLSReadStream& stream, int opened) {
    // A failed open counts as no BIFF workbook unless the root storage holds an encrypted package
    // stream.
    if (opened != biff_codes::kOk) {
        std::unique_ptr<CompoundStream> package;
        CompoundStorage* root = stream.root_storage();
        if (root != nullptr &&
            CompoundFile::succeeded(root->open_stream(kEncryptedPackage, package)))
            return FileEncryption::encrypted_package;
        return FileEncryption::none;
    }
    std::unique_ptr<TXLSBlob> body;
    // The search stops at the first failed read or an EOF record, and after 64 records at most.
    for (int i = 0; i < kRecordsBeforeFilePass; ++i) {
        std::uint16_t id = 0;
        std::uint16_t size = 0;
        if (stream.ReadHeader(id, size) != biff_codes::kOk) break;
        if (stream.ReadBody(size, body) != biff_codes::kOk) break;
        if (id == biff_record::kFilePass)
            return kind_of_file_pass(body ? body->bytes() : std::span<const std::uint8_t>());
        if (id == biff_record::kEof) break;
    }
    return FileEncryption::none;
}

}  // namespace

FileEncryption file_encryption(std::span<const std::uint8_t> bytes) {
    try {
        TXLSReadStream stream;
        return encryption_of(stream, stream.open_bytes(bytes));
    } catch (const std::exception&) {
        return FileEncryption::none;
    }
}

FileEncryption file_encryption(const std::filesystem::path& file) {
    try {
        TXLSReadStream stream;
        return encryption_of(stream, stream.OpenFile(file));
    } catch (const std::exception&) {
        return FileEncryption::none;
    }
}
