// Which protection a workbook file carries, read from the FILEPASS record of its workbook stream
// (or, for an encrypted .xlsx, from the compound file that wraps its package), so that a caller
// can tell a password worth asking for from an encryption form no reader here opens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

enum class FileEncryption {
    none,               // no FILEPASS record before the end of the workbook globals
    xor_obfuscation,    // FILEPASS type 0 (or a BIFF5 body of four bytes)
    rc4,                // FILEPASS type 1, RC4 header version 1.1
    rc4_cryptoapi,      // FILEPASS type 1 with a CryptoAPI header (versions 2.2 to 4.2)
    unknown,            // a FILEPASS of any other type or layout
    encrypted_package,  // a compound file holding an encrypted Office Open XML package
};

// The protection of a workbook held in memory or in a file; none for anything that is no BIFF
// workbook (the readers report those themselves). Never throws.
FileEncryption file_encryption(std::span<const std::uint8_t> bytes);
FileEncryption file_encryption(const std::filesystem::path& file);
