// Decryption of protected workbook streams (the FILEPASS record): XOR obfuscation and the
// Office binary document RC4 scheme with MD5. Both key streams follow the workbook stream's
// byte offsets, so bytes that are not encrypted (record headers, BOF bodies) are skipped over.
#pragma once

#include <nettle/arcfour.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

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

class TXLSDecrypterRC4 final : public TXLSDecrypter {
public:
    int Verify(std::span<const std::uint8_t> file_pass_body, std::u16string_view password) override;
    void Skip(std::uint32_t count) override;
    void Decrypt(TXLSBlob& blob, std::uint32_t count) override;

private:
    void key_block(std::int64_t block);
    void discard(std::uint32_t count);
    void crypt(std::uint8_t* data, std::size_t count);

    std::uint32_t position_ = 0;
    std::int64_t block_ = -1;  // the 1024-byte block the RC4 state is keyed for, -1 for none
    std::array<std::uint8_t, 16> h1_{};
    arcfour_ctx rc4_{};
};

// The password the format defines for workbooks encrypted without a password to open.
inline constexpr std::u16string_view kDefaultWorkbookPassword = u"VelvetSweatshop";
