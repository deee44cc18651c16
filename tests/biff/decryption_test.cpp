/*
 * Checks the FILEPASS handling of TXLSReadStream and of the XOR and RC4 decrypters. One part is
 * the result code StartDecryption gives for each header form and password; the other is whether a
 * stream encrypted record by record decrypts back to its plain records. encrypt_stream builds
 * those streams: it leaves BOF, FILEPASS and INTERFACEHDR bodies alone and hands each later body,
 * with its stream offset, to an encrypt function supplied by the test. expect_decrypts reads the
 * stream back through read_record_groups and compares every group body with the plain list. The
 * XOR test encrypts with the key array of a verified decrypter, and the RC4 test uses the
 * decrypter itself, since its keystream applied twice restores the bytes.
 */
#include <gtest/gtest.h>

#include "biff/decrypter.h"
#include "biff/read_stream.h"
#include "record_fixtures.h"
#include "support/test_support.h"

using namespace fixtures;
using test_support::hex_bytes;

namespace {

// FILEPASS bodies of real workbooks: XOR (BIFF8, password "abc"), XOR (BIFF5, "password"),
// XOR (BIFF5, the default password), RC4 ("password") and RC4 (the default password).
const Bytes kXorAbc = hex_bytes("00 00 4a 51 1a cc");
const Bytes kXorBiff5Password = hex_bytes("7a 14 af 83");
const Bytes kXorBiff5Default = hex_bytes("59 b3 0a 9a");
const Bytes kRc4Password = hex_bytes(
    "01 00 01 00 01 00 68 a7 5d ab 8d ff 01 c4 fa 37 63 68 e6 5e fc 5f da a7 a3 6e 24 21 fb a3"
    "6a b4 ec 92 fa 2a a0 9a f7 89 69 35 e1 c3 ad b7 16 28 ed b7 54 3c 09 fa");
const Bytes kRc4Default = hex_bytes(
    "01 00 01 00 01 00 4e cf 3b 2b e7 22 00 4a c3 53 91 be 10 61 bf 46 0e f2 38 ba b2 17 36 0b"
    "45 28 f6 a2 08 2d 66 c1 6c a9 c6 32 57 36 ec 4d 15 d7 f7 e7 37 41 07 42");

// A fresh stream per call holds only the password, so no state carries from one case to the next,
// and StartDecryption sees a bare FILEPASS body with no workbook opened.
int start(const Bytes& file_pass, std::u16string password) {
    TXLSReadStream stream(std::move(password));
    return stream.StartDecryption(file_pass);
}

}  // namespace

TEST(Decryption, XorPasswordHash) {
    auto hash = [](std::string_view pw) {
        // password_hash works on bytes, so the string_view's characters are reinterpreted as
        // uint8_t with no conversion.
        return TXLSDecrypterXOR::password_hash(
            std::span(reinterpret_cast<const std::uint8_t*>(pw.data()), pw.size()));
    };
    EXPECT_EQ(hash("abc"), 0xCC1A);  // the verifier stored by the workbook above
    // An empty input still yields a nonzero hash value.
    EXPECT_EQ(hash(""), 0xCE4B);
}

TEST(Decryption, StartDecryptionResults) {
    struct Case {
        const char* what;
        Bytes body;
        std::u16string password;
        int expected;
    };
    // The 14 header bytes are padded with 0x5C up to 200 bytes, so the body is long enough and its
    // CryptoAPI form, not its size, decides the result.
    Bytes crypto_api = hex_bytes("01 00 04 00 02 00 0c 00 00 00 7e 00 00 00");  // CryptoAPI header
    crypto_api.resize(200, 0x5C);
    // Rows worth noting: a default-password RC4 file opens with any password given, "other"
    // included. 31 UTF-16 units are still checked against the verifier, and only 32 give
    // kPasswordTooLong. An RC4 body one byte short of 54 counts as a wrong password, not as too
    // short. Empty, one-byte and two-byte bodies, and a five-byte body starting with a zero word,
    // give kFilePassTooShort.
    const Case cases[] = {
        {"XOR with its password", kXorAbc, u"abc", biff_codes::kOk},
        {"XOR without a password", kXorAbc, u"", biff_codes::kPasswordRequired},
        {"XOR with a wrong password", kXorAbc, u"abd", biff_codes::kWrongPassword},
        {"BIFF5 XOR with its password", kXorBiff5Password, u"password", biff_codes::kOk},
        {"BIFF5 XOR, default password", kXorBiff5Default, u"", biff_codes::kOk},
        {"RC4 with its password", kRc4Password, u"password", biff_codes::kOk},
        {"RC4 without a password", kRc4Password, u"", biff_codes::kPasswordRequired},
        {"RC4 with a wrong password", kRc4Password, u"Password", biff_codes::kWrongPassword},
        {"RC4, default password", kRc4Default, u"", biff_codes::kOk},
        {"RC4, default password, another given", kRc4Default, u"other", biff_codes::kOk},
        {"RC4 with 31 characters", kRc4Password, std::u16string(31, u'x'),
         biff_codes::kWrongPassword},
        {"RC4 with 32 characters", kRc4Password, std::u16string(32, u'x'),
         biff_codes::kPasswordTooLong},
        {"RC4 CryptoAPI form", crypto_api, u"VelvetSweatshop", biff_codes::kWrongPassword},
        {"RC4 body shorter than 54", Bytes(kRc4Default.begin(), kRc4Default.end() - 1), u"x",
         biff_codes::kWrongPassword},
        {"empty body", {}, u"x", biff_codes::kFilePassTooShort},
        {"one byte", {0}, u"x", biff_codes::kFilePassTooShort},
        {"XOR body of 2 bytes", {0, 0}, u"x", biff_codes::kFilePassTooShort},
        {"XOR body of 5 bytes", {0, 0, 0x4a, 0x51, 0x1a}, u"abc", biff_codes::kFilePassTooShort},
        {"unknown type", {2, 0, 1, 0, 1, 0}, u"x", biff_codes::kUnknownEncryption},
    };
    // The case text goes into each failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(start(c.body, c.password), c.expected) << c.what;
}

namespace {

// One record before encryption: its id and plain body, kept in stream order.
struct Plain {
    std::uint16_t id;
    Bytes body;
};

// Encrypts a record stream as a protecting program does: headers, BOF, FILEPASS and
// INTERFACEHDR bodies stay as they are; every other body after FILEPASS is encrypted at its
// stream offset. `encrypt` gets a body and its offset.
Bytes encrypt_stream(const std::vector<Plain>& records,
                     const std::function<void(Bytes&, std::uint32_t)>& encrypt) {
    Bytes out;
    bool after_file_pass = false;
    for (const auto& r : records) {
        Bytes body = r.body;
        // 0x00E1 is the INTERFACEHDR id, which stays unencrypted even after FILEPASS, as do BOF
        // and FILEPASS.
        bool clear = r.id == kBof || r.id == kFilePass || r.id == 0x00E1;
        // The offset passed is that of the body, past the 4-byte header. With a 16-byte BOF body,
        // the BOF record takes bytes 0..19, the FILEPASS header takes 20..23 and its body starts
        // at 24.
        if (after_file_pass && !clear) encrypt(body, static_cast<std::uint32_t>(out.size() + 4));
        Bytes rec = record(r.id, body);
        out.insert(out.end(), rec.begin(), rec.end());
        // The flag is set only after FILEPASS is written, so FILEPASS's own body is never passed
        // to encrypt, while every later body that is not kept clear is.
        if (r.id == kFilePass) after_file_pass = true;
    }
    return out;
}

// The globals substream holds FILEPASS, an optional INTERFACEHDR, a 3000-byte record followed by a
// 1500-byte kRecordContinue record, and EOF. The worksheet substream then holds 150 records of 14
// bytes, each filled with its index, so the whole stream runs across many 1024-byte blocks.
std::vector<Plain> sample_records(const Bytes& file_pass, bool interface_header) {
    std::vector<Plain> records = {{kBof, bof_body(kGlobals)}, {kFilePass, file_pass}};
    if (interface_header) records.push_back({0x00E1, {0xB0, 0x04}});
    records.push_back({0x0042, {0xB0, 0x04}});
    records.push_back({0x013D, {0x01, 0x00}});
    // Worked: with the 54-byte RC4 FILEPASS and no INTERFACEHDR, this body starts at 94 (20 for
    // BOF, 58 for FILEPASS, 6 each for the two small records, 4 for its header) and ends at 3094,
    // crossing 1024, 2048 and 3072.
    records.push_back({0x00FC, Bytes(3000, 0x41)});  // crosses 1024-byte blocks
    records.push_back({kRecordContinue, Bytes(1500, 0x42)});
    records.push_back({0x0031, Bytes(20, 0x07)});
    records.push_back({kEof, {}});
    records.push_back({kBof, bof_body(kWorksheet)});
    for (int i = 0; i < 150; ++i)
        records.push_back({0x0203, Bytes(14, static_cast<std::uint8_t>(i))});
    records.push_back({kEof, {}});
    return records;
}

// Runs the record loop over an encrypted stream and compares every group with the plain records.
void expect_decrypts(const std::vector<Plain>& records, const Bytes& encrypted,
                     const std::u16string& password) {
    TXLSReadStream stream(password);
    ASSERT_EQ(stream.open_bytes(compound_with({{u"Workbook", encrypted}})), biff_codes::kOk);
    TrackingHandler handler(stream);
    ASSERT_EQ(read_record_groups(stream, handler), biff_codes::kOk);
    std::vector<Plain> seen;
    // A group carries its record's body first and then one body per CONTINUE, so the flat list is
    // rebuilt with kRecordContinue as the id of every body after the first.
    for (const auto& g : handler.groups)
        for (std::size_t i = 0; i < g.bodies.size(); ++i)
            seen.push_back({i == 0 ? g.id : kRecordContinue, g.bodies[i]});
    // ASSERT ends the function on a count mismatch, so the loop below never indexes records past
    // its end.
    ASSERT_EQ(seen.size(), records.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].id, records[i].id) << "record " << i;
        EXPECT_EQ(seen[i].body, records[i].body) << "record " << i << " id " << records[i].id;
    }
}

}  // namespace

TEST(Decryption, XorStreamDecryptsEveryRecordAfterFilePass) {
    TXLSDecrypterXOR keyed;
    ASSERT_EQ(keyed.Verify(kXorAbc, u"abc"), biff_codes::kOk);
    auto encrypt = [&](Bytes& body, std::uint32_t offset) {
        // The key index starts at (offset + size) mod 16, not at the offset. With XOR and no
        // INTERFACEHDR, the CODEPAGE body sits at 34 with 2 bytes, so k starts at 4; with
        // INTERFACEHDR it sits at 40 and k starts at 10.
        std::size_t k = (offset + body.size()) % 16;
        for (auto& b : body) {
            std::uint8_t x = static_cast<std::uint8_t>(b ^ keyed.XorArray()[k]);
            // Each byte is XORed with the key and then rotated right by 3 within 8 bits. The cast
            // drops the bits shifted past bit 7, so undoing it takes a left rotation by 3 followed
            // by the same XOR.
            b = static_cast<std::uint8_t>((x >> 3) | (x << 5));
            k = (k + 1) % 16;
        }
    };
    // Both with the record after FILEPASS encrypted (CODEPAGE) and not (INTERFACEHDR).
    for (bool interface_header : {false, true}) {
        auto records = sample_records(kXorAbc, interface_header);
        expect_decrypts(records, encrypt_stream(records, encrypt), u"abc");
    }
}

TEST(Decryption, Rc4StreamDecryptsAcrossBlocks) {
    // RC4 is its own inverse: a decrypter moved straight to a body's offset encrypts it.
    auto encrypt = [&](Bytes& body, std::uint32_t offset) {
        // A fresh decrypter per body starts from the verified state, so Skip(offset) alone sets
        // its keystream position; one shared decrypter would carry on from the previous body.
        TXLSDecrypterRC4 keyed;
        ASSERT_EQ(keyed.Verify(kRc4Password, u"password"), biff_codes::kOk);
        keyed.Skip(offset);
        TXLSBlob blob(body.size());
        blob.append_bytes(body);
        keyed.Decrypt(blob, static_cast<std::uint32_t>(body.size()));
        body.assign(blob.bytes().begin(), blob.bytes().end());
    };
    for (bool interface_header : {false, true}) {
        auto records = sample_records(kRc4Password, interface_header);
        expect_decrypts(records, encrypt_stream(records, encrypt), u"password");
    }
}

TEST(Decryption, WrongPasswordEndsTheRead) {
    auto records = sample_records(kRc4Password, true);
    // Bodies stay plain: the test only checks the code returned once FILEPASS fails to verify, and
    // never looks at the records after it.
    Bytes stream_bytes = encrypt_stream(records, [](Bytes&, std::uint32_t) {});
    for (auto [password, expected] : {std::pair{u"", biff_codes::kPasswordRequired},
                                      std::pair{u"nope", biff_codes::kWrongPassword}}) {
        TXLSReadStream stream(password);
        ASSERT_EQ(stream.open_bytes(compound_with({{u"Workbook", stream_bytes}})), biff_codes::kOk);
        TrackingHandler handler(stream);
        EXPECT_EQ(read_record_groups(stream, handler), expected);
        // After a failed start the stream is left in the not-decrypting state.
        EXPECT_FALSE(stream.decrypting());
    }
}
