// Decryption of protected workbook streams (the FILEPASS record): XOR obfuscation, the Office
// binary document RC4 scheme with MD5 and the RC4 CryptoAPI scheme with SHA-1. Every key stream
// follows the workbook stream's byte offsets, so bytes that are not encrypted (record headers,
// BOF bodies) are skipped over.
#pragma once

#include <nettle/arcfour.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class TXLSBlob;

class TXLSDecrypter {
public:
    virtual ~TXLSDecrypter() = default;
    // Checks the password against the FILEPASS body and prepares the key material: 1, or
    // -1001 (body too short), -1004 (password too long), -1005 (wrong password or a layout
    // that cannot be verified).
    virtual int Verify(std::span<const std::uint8_t> file_pass_body,
                       std::u16string_view password) = 0;
    // Advances the key stream over `count` bytes that are not decrypted.
    virtual void Skip(std::uint32_t count) = 0;
    // Decrypts the first `count` bytes of the buffer in place (at most its capacity) and
    // advances the key stream.
    virtual void Decrypt(TXLSBlob& blob, std::uint32_t count) = 0;
};

class TXLSDecrypterXOR final : public TXLSDecrypter {
public:
    int Verify(std::span<const std::uint8_t> file_pass_body, std::u16string_view password) override;
    void Skip(std::uint32_t count) override;
    void Decrypt(TXLSBlob& blob, std::uint32_t count) override;

    // The 16-bit password hash the verifier is compared with; the password as code-page bytes.
    static std::uint16_t password_hash(std::span<const std::uint8_t> password);
    const std::array<std::uint8_t, 16>& XorArray() const { return xor_array_; }

private:
    std::uint32_t position_ = 0;
    std::array<std::uint8_t, 16> xor_array_{};
};

// The RC4 key stream both RC4 schemes share: it follows the workbook stream's offsets and is keyed
// afresh for every 1024-byte block of the stream; only the key of a block differs.
class TXLSDecrypterRC4Blocks : public TXLSDecrypter {
public:
    void Skip(std::uint32_t count) override;
    void Decrypt(TXLSBlob& blob, std::uint32_t count) override;

protected:
    // The RC4 key of a block of the stream (block 0 also verifies the password).
    virtual std::vector<std::uint8_t> block_key(std::uint32_t block) const = 0;
    // Keys the RC4 state for a block and sets the key stream to its start.
    void key_block(std::int64_t block);
    void crypt(std::uint8_t* data, std::size_t count);
    // After a successful Verify: no block keyed, the key stream at offset 0.
    void reset_position() {
        block_ = -1;
        position_ = 0;
    }

private:
    void discard(std::uint32_t count);

    std::uint32_t position_ = 0;
    std::int64_t block_ = -1;  // the 1024-byte block the RC4 state is keyed for, -1 for none
    arcfour_ctx rc4_{};
};

// The Office binary document RC4 scheme with MD5 (FILEPASS header version 1.1).
class TXLSDecrypterRC4 final : public TXLSDecrypterRC4Blocks {
public:
    int Verify(std::span<const std::uint8_t> file_pass_body, std::u16string_view password) override;

private:
    std::vector<std::uint8_t> block_key(std::uint32_t block) const override;
    std::array<std::uint8_t, 16> h1_{};
};

// The RC4 CryptoAPI scheme (FILEPASS header versions 2.2 to 4.2): an EncryptionHeader naming the
// key size, and an EncryptionVerifier with the salt; keys are SHA-1 based.
class TXLSDecrypterCryptoAPI final : public TXLSDecrypterRC4Blocks {
public:
    int Verify(std::span<const std::uint8_t> file_pass_body, std::u16string_view password) override;

private:
    std::vector<std::uint8_t> block_key(std::uint32_t block) const override;
    std::array<std::uint8_t, 20> h0_{};  // SHA-1 of the salt and the password
    std::size_t key_bytes_ = 16;
    // A 40-bit key is taken as 128 bits with 88 zero bits after it; when the verifier says
    // otherwise, as the 5 bytes alone.
    bool pad_short_key_ = true;
};

// The password the format defines for workbooks encrypted without a password to open.
inline constexpr std::u16string_view kDefaultWorkbookPassword = u"VelvetSweatshop";
