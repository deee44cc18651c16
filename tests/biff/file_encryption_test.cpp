// Telling the protection of a workbook from its FILEPASS record: built streams for each header
// form, and the protected files of the shared corpus.
#include "biff/file_encryption.h"

#include <gtest/gtest.h>

#include "record_fixtures.h"
#include "support/test_support.h"

using namespace fixtures;

namespace {

// A bare workbook stream: globals BOF, then FILEPASS with the body, then EOF.
Bytes with_file_pass(const Bytes& body) {
    // Only the FILEPASS body varies between calls. A six-byte body, for example, gives 20 + 10 + 4
    // = 34 bytes.
    return concat({record(kBof, bof_body(kGlobals)), record(kFilePass, body), record(kEof, {})});
}

}  // namespace

TEST(FileEncryption, TellsTheFormFromTheFilePassHeader) {
    struct Case {
        const char* what;
        Bytes stream;
        FileEncryption expected;
    };
    // A stream with BOF and EOF but no FILEPASS at all.
    const Bytes plain = concat({record(kBof, bof_body(kGlobals)), record(kEof, {})});
    // Just the six RC4 header bytes, used below to cut a FILEPASS record short.
    const Bytes rc4 = with_file_pass({1, 0, 1, 0, 1, 0});
    // "FILEPASS cut off" drops 6 bytes from rc4: the 4-byte EOF and 2 of the 6 body bytes. Its
    // header then declares more than remains, and the record counts as absent (none). "one byte",
    // by contrast, is a whole record and gives unknown.
    const Case cases[] = {
        {"no FILEPASS", plain, FileEncryption::none},
        {"XOR", with_file_pass({0, 0, 0x1a, 0xcc, 0x4a, 0x51}), FileEncryption::xor_obfuscation},
        {"BIFF5 XOR", with_file_pass({0x1a, 0xcc, 0x4a, 0x51}), FileEncryption::xor_obfuscation},
        {"RC4 1.1", with_file_pass(concat({{1, 0, 1, 0, 1, 0}, filled(48, 7)})),
         FileEncryption::rc4},
        {"RC4 CryptoAPI 2.2", with_file_pass(concat({{1, 0, 2, 0, 2, 0}, filled(48, 7)})),
         FileEncryption::rc4_cryptoapi},
        {"RC4 CryptoAPI 4.2", with_file_pass(concat({{1, 0, 4, 0, 2, 0}, filled(48, 7)})),
         FileEncryption::rc4_cryptoapi},
        {"RC4, other version", with_file_pass({1, 0, 3, 0, 3, 0}), FileEncryption::unknown},
        {"another type", with_file_pass({2, 0, 1, 0, 1, 0}), FileEncryption::unknown},
        {"one byte", with_file_pass({1}), FileEncryption::unknown},
        {"FILEPASS cut off", Bytes(rc4.begin(), rc4.end() - 6), FileEncryption::none},
        {"in a compound file", compound_with({{u"Workbook", with_file_pass({0, 0, 1, 2, 3, 4})}}),
         FileEncryption::xor_obfuscation},
        {"encrypted package",
         compound_with({{u"EncryptionInfo", filled(8, 0)}, {u"EncryptedPackage", filled(64, 1)}}),
         FileEncryption::encrypted_package},
        {"compound file without a workbook", compound_with({{u"Other", filled(8, 0)}}),
         FileEncryption::none},
        {"no workbook at all", Bytes{'t', 'e', 'x', 't'}, FileEncryption::none},
        {"nothing", Bytes{}, FileEncryption::none},
    };
    // file_encryption is given the raw bytes here; the corpus test passes a path instead.
    for (const Case& c : cases)
        EXPECT_EQ(file_encryption(c.stream), c.expected) << c.what;

    // Every shorter stream reads cleanly to no protection or a FILEPASS it cannot place.
    const Bytes cryptoapi = with_file_pass(concat({{1, 0, 4, 0, 2, 0}, filled(48, 7)}));
    // Worked: cryptoapi is 20 + 4 + 54 + 4 = 82 bytes, so n runs from 0 to 77, and every prefix
    // ends inside the BOF record or inside FILEPASS, never with the whole FILEPASS present.
    for (std::size_t n = 0; n < cryptoapi.size() - 4; ++n) {
        // first(n) views a prefix of the same buffer, so no copy is made for each length.
        const FileEncryption found = file_encryption(std::span(cryptoapi).first(n));
        EXPECT_TRUE(found == FileEncryption::none || found == FileEncryption::unknown) << n;
    }
}

TEST(FileEncryption, NamesTheFormOfTheCorpusFiles) {
    const std::filesystem::path corpus = test_support::corpus_dir();
    // The corpus is optional: without its directory the test is skipped rather than failed.
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    struct Case {
        const char* file;
        FileEncryption expected;
    };
    for (const Case& c : {Case{"xls/poi_xor-encryption-abc.xls", FileEncryption::xor_obfuscation},
                          Case{"xls/poi_password.xls", FileEncryption::rc4},
                          Case{"xls/poi_51832.xls", FileEncryption::rc4},
                          Case{"xls/edr_Test_git_issue_242_std_rc4_pwd_password.xls",
                               FileEncryption::rc4_cryptoapi},
                          Case{"xls/poi_35897-type4.xls", FileEncryption::rc4_cryptoapi},
                          Case{"xlsx/edr_standard_AES128_SHA1_ECB_pwd_password.xlsx",
                               FileEncryption::encrypted_package},
                          Case{"xls/poi_chinese-provinces.xls", FileEncryption::none},
                          Case{"xls/missing.xls", FileEncryption::none}})
        EXPECT_EQ(file_encryption(corpus / c.file), c.expected) << c.file;
}
