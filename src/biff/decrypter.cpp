/*
 * Implements three FILEPASS decrypters that share one contract. Verify checks the password against
 * the FILEPASS body and builds the key material. The stream reader then calls Skip for bytes left
 * in clear and Decrypt for encrypted bytes, in stream order, so each decrypter's position tracks
 * the workbook stream offset. The XOR scheme builds a 16-byte array from the password and a key
 * word. The two RC4 schemes derive an RC4 key for each 1024-byte block from a password hash (MD5
 * or SHA-1) and rekey at every block boundary.
 */
#include "biff/decrypter.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <vector>

#include "biff/result_codes.h"
#include "biff/xls_blob.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"

namespace {

// The shift is done in int and the cast drops bits pushed past bit 7: 0x81 rotated by 2 gives
// 0x06.
std::uint8_t rotate_left(std::uint8_t b, unsigned n) {
    return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

// One-shot digest through nettle's init, update and digest calls; sha1 below follows the same
// pattern.
std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), bytes.data());
    std::array<std::uint8_t, 16> digest{};
    md5_digest(&ctx, digest.size(), digest.data());
    return digest;
}

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, bytes.size(), bytes.data());
    std::array<std::uint8_t, 20> digest{};
    sha1_digest(&ctx, digest.size(), digest.data());
    return digest;
}

// The password's UTF-16LE code units as bytes.
std::vector<std::uint8_t> utf16le(std::u16string_view password) {
    // Each code unit becomes two bytes, low byte first, with no terminator: u"A" gives 41 00.
    std::vector<std::uint8_t> bytes(password.size() * 2);
    for (std::size_t i = 0; i < password.size(); ++i)
        le::put_u16(bytes, i * 2, password[i]);
    return bytes;
}

}  // namespace

// ---- XOR obfuscation ----

std::uint16_t TXLSDecrypterXOR::password_hash(std::span<const std::uint8_t> password) {
    std::uint32_t hash = 0;
    for (std::size_t i = 0; i < password.size(); ++i) {
        // The character rotated left by its 1-based position within 15 bits.
        std::uint32_t v = static_cast<std::uint32_t>(password[i]) << (i + 1);
        // Bits shifted past bit 14 fold back to the low end: a character at position 15 is shifted
        // by 15, so it lands back unrotated.
        hash ^= (v & 0x7FFF) | ((v & 0x3FFF8000) >> 15);
    }
    // The length and the fixed constant are mixed in after all characters; only the low 16 bits
    // are kept.
    hash ^= static_cast<std::uint32_t>(password.size()) ^ 0xCE4B;
    return static_cast<std::uint16_t>(hash);
}

int TXLSDecrypterXOR::Verify(std::span<const std::uint8_t> body, std::u16string_view password) {
    std::uint16_t key = 0, verifier = 0;
    if (body.size() == 4) {  // BIFF5: no encryption type word
        key = le::get_u16(body, 0);
        verifier = le::get_u16(body, 2);
    } else if (body.size() >= 6) {
        key = le::get_u16(body, 2);
        verifier = le::get_u16(body, 4);
    } else {
        return biff_codes::kFilePassTooShort;
    }
    // The hash works on code-page bytes rather than UTF-16, so the password is first converted
    // with the regional ANSI code page.
    std::string bytes = CodePage::from_utf16(password, regional_settings().ansi_code_page);
    std::span<const std::uint8_t> pw(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
    if (password_hash(pw) != verifier) return biff_codes::kWrongPassword;

    // The array starts with up to 16 password bytes and is filled out from the fixed pad: a 5-byte
    // password takes the first 11 pad bytes.
    static constexpr std::uint8_t kPad[16] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                              0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00, 0x00};
    std::size_t n = std::min<std::size_t>(16, pw.size());
    std::copy(pw.begin(), pw.begin() + static_cast<std::ptrdiff_t>(n), xor_array_.begin());
    std::copy(std::begin(kPad), std::begin(kPad) + static_cast<std::ptrdiff_t>(16 - n),
              xor_array_.begin() + static_cast<std::ptrdiff_t>(n));
    // Even indices are XORed with the key's low byte and odd indices with its high byte, then
    // rotated left by 2.
    for (std::size_t i = 0; i < 16; ++i) {
        std::uint8_t k = (i % 2 == 0) ? static_cast<std::uint8_t>(key & 0xFF)
                                      : static_cast<std::uint8_t>(key >> 8);
        xor_array_[i] = rotate_left(static_cast<std::uint8_t>(xor_array_[i] ^ k), 2);
    }
    // The position restarts at zero; the caller's Skip and Decrypt calls then advance it along the
    // stream.
    position_ = 0;
    return biff_codes::kOk;
}

void TXLSDecrypterXOR::Skip(std::uint32_t count) {
    // XOR keeps no running key stream, so skipping only moves the position.
    position_ += count;
}

void TXLSDecrypterXOR::Decrypt(TXLSBlob& blob, std::uint32_t count) {
    std::span<std::uint8_t> bytes = blob.storage();
    count = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes.size()));
    // The array index starts from the stream offset just past the body, as the scheme defines.
    std::size_t k = (position_ + count) % 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each byte is rotated left by 3 before the XOR. With position 0 and count 10, the first
        // byte uses index 10 and the seventh wraps to index 0.
        bytes[i] = static_cast<std::uint8_t>(rotate_left(bytes[i], 3) ^ xor_array_[k]);
        k = (k + 1) % 16;
    }
    position_ += count;
}

// ---- RC4 key stream by 1024-byte blocks ----

void TXLSDecrypterRC4Blocks::key_block(std::int64_t block) {
    // Setting the key restarts the RC4 key stream at the first byte of that block.
    const std::vector<std::uint8_t> key = block_key(static_cast<std::uint32_t>(block));
    arcfour_set_key(&rc4_, key.size(), key.data());
    block_ = block;
}

void TXLSDecrypterRC4Blocks::crypt(std::uint8_t* data, std::size_t count) {
    arcfour_crypt(&rc4_, count, data, data);
}

void TXLSDecrypterRC4Blocks::discard(std::uint32_t count) {
    // Moves the key stream forward by encrypting throwaway scratch bytes, at most 1024 per pass.
    std::uint8_t scratch[1024];
    while (count > 0) {
        std::uint32_t n = std::min<std::uint32_t>(count, sizeof scratch);
        crypt(scratch, n);
        count -= n;
    }
}

void TXLSDecrypterRC4Blocks::Skip(std::uint32_t count) {
    if (count == 0) return;
    // A skip that ends in another block, or comes before any block is keyed, keys the end's block
    // fresh and discards only the offset within it. Position 1000 plus 100 ends at 1100, in block
    // 1, so 76 bytes are discarded.
    std::uint32_t end = position_ + count;
    if (end / 1024 != block_) {
        key_block(end / 1024);
        discard(end % 1024);
    } else {
        // Within the same block, the key stream simply runs forward over the skipped bytes.
        discard(count);
    }
    position_ = end;
}

void TXLSDecrypterRC4Blocks::Decrypt(TXLSBlob& blob, std::uint32_t count) {
    std::span<std::uint8_t> bytes = blob.storage();
    count = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes.size()));
    if (count == 0) return;
    // The state must stand at the current offset's block; it always does after a Skip.
    if (position_ / 1024 != block_) {
        key_block(position_ / 1024);
        discard(position_ % 1024);
    }
    std::uint8_t* data = bytes.data();
    std::uint32_t remaining = count;
    // The key stream restarts at every 1024-byte block of the stream.
    while ((position_ + remaining) / 1024 != block_) {
        std::uint32_t n = 1024 - position_ % 1024;
        crypt(data, n);
        data += n;
        remaining -= n;
        position_ += n;
        key_block(block_ + 1);
    }
    crypt(data, remaining);
    position_ += remaining;
}

// ---- RC4 with MD5 ----

std::vector<std::uint8_t> TXLSDecrypterRC4::block_key(std::uint32_t block) const {
    // The block key is MD5 of the first 5 bytes of h1_ followed by the block number as 4
    // little-endian bytes.
    std::uint8_t material[9];
    std::copy(h1_.begin(), h1_.begin() + 5, material);
    le::put_u32(std::span(material), 5, block);
    const std::array<std::uint8_t, 16> key = md5(material);
    return {key.begin(), key.end()};
}

int TXLSDecrypterRC4::Verify(std::span<const std::uint8_t> body, std::u16string_view password) {
    // Passwords of 32 or more UTF-16 units are refused. A body under 54 bytes cannot hold the
    // version, the 16-byte salt, the verifier and its hash read below.
    if (password.size() >= 32) return biff_codes::kPasswordTooLong;
    if (body.size() < 54) return biff_codes::kWrongPassword;
    std::array<std::uint8_t, 16> h0 = md5(utf16le(password));
    std::span<const std::uint8_t> salt = body.subspan(6, 16);
    std::vector<std::uint8_t> buffer;
    buffer.reserve(336);
    // h1_ is MD5 of 16 repetitions of the password hash's first 5 bytes plus the salt, 16 × 21 =
    // 336 bytes.
    for (int i = 0; i < 16; ++i) {
        buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
        buffer.insert(buffer.end(), salt.begin(), salt.end());
    }
    h1_ = md5(buffer);

    // Block 0's key stream runs over the verifier and then its hash as one continuous run, so the
    // order of the two crypt calls matters.
    key_block(0);
    std::array<std::uint8_t, 16> verifier{}, verifier_hash{};
    std::copy_n(body.begin() + 22, 16, verifier.begin());
    std::copy_n(body.begin() + 38, 16, verifier_hash.begin());
    crypt(verifier.data(), verifier.size());
    crypt(verifier_hash.data(), verifier_hash.size());
    // The password is right when MD5 of the decrypted verifier equals the decrypted hash.
    if (md5(verifier) != verifier_hash) return biff_codes::kWrongPassword;
    // Drops the state used for verifying, so the first Skip or Decrypt keys block 0 again from its
    // start.
    reset_position();
    return biff_codes::kOk;
}

// ---- RC4 CryptoAPI ----

namespace {

// Offsets in the FILEPASS body: the type word, the version (4 bytes), the header flags (4), the
// header size (4), the EncryptionHeader, then the EncryptionVerifier.
constexpr std::size_t kHeaderSizeAt = 10;
constexpr std::size_t kHeaderAt = 14;
constexpr std::size_t kKeySizeInHeader = 16;  // after Flags, SizeExtra, AlgID and AlgIDHash
// Salt size, salt, encrypted verifier, hash size and a 20-byte hash: 60 bytes in all.
constexpr std::size_t kVerifierBytes = 4 + 16 + 16 + 4 + 20;
constexpr std::uint32_t kSha1Bytes = 20;

}  // namespace

// SHA-1 of h0_ and the block number, cut to the key size. A 40-bit key keeps 5 bytes, padded with
// zeros to 16 bytes while pad_short_key_ is set.
std::vector<std::uint8_t> TXLSDecrypterCryptoAPI::block_key(std::uint32_t block) const {
    std::uint8_t material[24];
    std::copy(h0_.begin(), h0_.end(), material);
    le::put_u32(std::span(material), 20, block);
    const std::array<std::uint8_t, 20> hash = sha1(material);
    std::vector<std::uint8_t> key(hash.begin(), hash.begin() + key_bytes_);
    if (key_bytes_ == 5 && pad_short_key_) key.resize(16, 0);
    return key;
}

int TXLSDecrypterCryptoAPI::Verify(std::span<const std::uint8_t> body,
                                   std::u16string_view password) {
    if (password.size() > 255) return biff_codes::kPasswordTooLong;
    if (body.size() < kHeaderAt) return biff_codes::kWrongPassword;
    const std::uint32_t header_size = le::get_u32(body, kHeaderSizeAt);
    // Each test subtracts only after the earlier ones have shown the subtraction cannot go below
    // zero. The header must reach the key size field and leave room for the whole verifier after
    // it.
    if (header_size < kKeySizeInHeader + 4 || header_size > body.size() - kHeaderAt ||
        body.size() - kHeaderAt - header_size < kVerifierBytes)
        return biff_codes::kWrongPassword;
    // A key size of 0 stands for 40 bits; RC4 keys here are 40 to 128 bits in steps of 8.
    std::uint32_t key_bits = le::get_u32(body, kHeaderAt + kKeySizeInHeader);
    if (key_bits == 0) key_bits = 40;
    if (key_bits < 40 || key_bits > 128 || key_bits % 8 != 0) return biff_codes::kWrongPassword;
    // 128 bits gives 16 key bytes; 40 bits gives 5.
    key_bytes_ = key_bits / 8;

    const std::span<const std::uint8_t> verifier_part = body.subspan(kHeaderAt + header_size);
    // Only a 16-byte salt and a 20-byte SHA-1 hash match the offsets read below.
    if (le::get_u32(verifier_part, 0) != 16 || le::get_u32(verifier_part, 36) != kSha1Bytes)
        return biff_codes::kWrongPassword;
    // h0_ is SHA-1 of the salt followed by the password's UTF-16LE bytes.
    std::vector<std::uint8_t> salted(verifier_part.begin() + 4, verifier_part.begin() + 20);
    const std::vector<std::uint8_t> pw = utf16le(password);
    salted.insert(salted.end(), pw.begin(), pw.end());
    h0_ = sha1(salted);

    // A 5-byte key is tried padded first, then alone. Any other key size gets only the first pass,
    // where padding has no effect.
    for (bool pad : {true, false}) {
        if (!pad && key_bytes_ != 5) break;
        pad_short_key_ = pad;
        key_block(0);
        std::array<std::uint8_t, 16> verifier{};
        std::array<std::uint8_t, 20> verifier_hash{};
        std::copy_n(verifier_part.begin() + 20, 16, verifier.begin());
        std::copy_n(verifier_part.begin() + 40, 20, verifier_hash.begin());
        crypt(verifier.data(), verifier.size());
        crypt(verifier_hash.data(), verifier_hash.size());
        // On success pad_short_key_ keeps the form that matched, and block_key uses it for every
        // later block.
        if (sha1(verifier) == verifier_hash) {
            reset_position();
            return biff_codes::kOk;
        }
    }
    return biff_codes::kWrongPassword;
}
