// The record stream over the real workbooks of the corpus: every workbook opens and reads to a
// clean end, encrypted ones decrypt with their passwords, and what the records hold agrees with
// the oracle an independent reader wrote (sheet names, number cells).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "biff/biff_string.h"
#include "biff/read_stream.h"
#include "biff/record_loop.h"
#include "biff/result_codes.h"
#include "compound_oracles.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"

using namespace oracles;

namespace {

// If bit 1 is set, the upper 30 bits are a signed integer, kept signed by the arithmetic shift;
// otherwise they become the high bits of a double whose low 34 bits are 0. Bit 0 divides by 100,
// so 0x0E gives 3 and 0x0F gives 0.03.
double rk_value(std::uint32_t rk) {
    double v = (rk & 2) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                        : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    return (rk & 1) ? v / 100.0 : v;
}

// Follows substreams like the workbook reader, starts decryption at FILEPASS, and collects
// sheet names and numbers.
class CorpusHandler : public RecordGroupHandler {
public:
    explicit CorpusHandler(TXLSReadStream& stream) : stream_(stream) {}

    // Only the first chunk of a group is read; BOF (0x0809) pushes its substream type, and a short
    // BOF pushes nothing.
    int handle_group(std::uint16_t id, TXLSBlobList& group) override {
        const TXLSBlob* body = group.chunk(0);
        std::span<const std::uint8_t> b = body ? body->bytes() : std::span<const std::uint8_t>{};
        ++records;
        if (id == 0x0809) {
            if (b.size() < 4) return biff_codes::kOk;
            std::uint16_t version = le::get_u16(b, 0), type = le::get_u16(b, 2);
            // Only the outermost globals BOF (type 5) sets the version, so the BOFs of nested
            // substreams never change it.
            if (stack.empty() && type == 0x0005) biff_version = version;
            stack.push_back(type);
            ++bofs;
            return biff_codes::kOk;
        }
        if (id == 0x000A) {
            // An EOF with nothing open is counted as stray rather than popped, and records outside
            // every substream are ignored.
            if (stack.empty())
                ++stray_eofs;
            else
                stack.pop_back();
            return biff_codes::kOk;
        }
        if (stack.empty()) return biff_codes::kOk;
        // Only globals can return a code other than kOk: the result of StartDecryption, which lets
        // password errors reach the result of read_record_groups.
        if (stack.back() == 0x0005) return globals(id, b);
        if (stack.back() == 0x0010) cells(id, b);
        return biff_codes::kOk;
    }
    bool in_chart_sheet() const override {
        // Only an outermost substream of type 0x0020 counts, so a chart nested inside a worksheet
        // does not.
        return !stack.empty() && stack.back() == 0x0020 && stack.size() == 1;
    }
    bool between_substreams() const override { return stack.empty(); }

    std::vector<std::uint16_t> stack;
    int bofs = 0, stray_eofs = 0;
    std::size_t records = 0;
    std::uint16_t biff_version = 0;
    // 1252 is used until a CODEPAGE record arrives, and -1 marks that no record was read.
    int code_page = 1252;
    int stored_code_page = -1;  // the CODEPAGE record as read
    std::vector<std::u16string> sheet_names;
    std::vector<double> numbers;

private:
    int globals(std::uint16_t id, std::span<const std::uint8_t> b) {
        if (id == 0x002F) return stream_.StartDecryption(b);
        if (id == 0x0042 && b.size() >= 2) {
            stored_code_page = code_page = le::get_u16(b, 0);
            // 1200 is decoded as 1252 for 8-bit names, while stored_code_page keeps 1200 for the
            // oracle comparison.
            if (code_page == 1200) code_page = 1252;
        }
        // The name starts at offset 6, after the 4-byte stream position and 2 option bytes; before
        // BIFF8 it is a length byte followed by bytes, clamped to what the body holds, so a length
        // of 20 in a 15-byte body gives 8 characters.
        if (id == 0x0085 && b.size() >= 8) {
            std::size_t offset = 6;
            if (biff_version >= 0x0600) {
                sheet_names.push_back(ReadBiffString(b, offset, true, true));
            } else {
                std::size_t n = std::min<std::size_t>(b[6], b.size() - 7);
                sheet_names.push_back(CodePage::to_utf16(
                    std::string(b.begin() + 7, b.begin() + 7 + static_cast<std::ptrdiff_t>(n)),
                    code_page));
            }
        }
        return biff_codes::kOk;
    }
    void cells(std::uint16_t id, std::span<const std::uint8_t> b) {
        // NUMBER and RK hold their value at offset 6, after the row, column and XF fields of 2
        // bytes each.
        if (id == 0x0203 && b.size() >= 14) numbers.push_back(le::get_f64(b, 6));
        if (id == 0x027E && b.size() >= 10) numbers.push_back(rk_value(le::get_u32(b, 6)));
        // MULRK has 6-byte XF/RK pairs after 4 bytes and ends with 2 bytes for the last column; an
        // 18-byte body gives the pairs at offsets 4 and 10.
        if (id == 0x00BD && b.size() >= 6)
            for (std::size_t at = 4; at + 6 <= b.size() - 2; at += 6)
                numbers.push_back(rk_value(le::get_u32(b, at + 2)));
        // A FORMULA's cached result is a number unless bytes 12–13 are 0xFFFF.
        if ((id == 0x0006 || id == 0x0406) && b.size() >= 14 && le::get_u16(b, 12) != 0xFFFF)
            numbers.push_back(le::get_f64(b, 6));
    }

    TXLSReadStream& stream_;
};

// read stays 0 when OpenFile failed, because the records are then never read.
struct ReadResult {
    int open = 0;
    int read = 0;
    std::unique_ptr<CorpusHandler> handler;
    bool plain = false;
};

ReadResult read_workbook(const std::filesystem::path& file, const std::string& password) {
    ReadResult r;
    TXLSReadStream stream(CodePage::utf8_to_utf16(password));
    r.open = stream.OpenFile(file);
    r.plain = stream.plain_mode();
    r.handler = std::make_unique<CorpusHandler>(stream);
    if (r.open == biff_codes::kOk) r.read = read_record_groups(stream, *r.handler);
    return r;
}

struct Oracle {
    int code_page = -1;
    std::vector<std::u16string> sheets;
    std::vector<double> numbers;
};

// Each output line is kind, a tab, then a value; lines without a tab and unknown kinds are
// skipped, and code_page stays -1 without a codepage line.
Oracle oracle_of(const CorpusFile& c) {
    Oracle o;
    auto run = test_support::run_command(
        "/usr/bin/python3 " + test_support::shell_quote(script("oracle_values.py").string()) + " " +
        test_support::shell_quote((corpus_dir() / "oracle" / (c.file + ".json")).string()));
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string kind = line.substr(0, tab), value = line.substr(tab + 1);
        if (kind == "sheet") o.sheets.push_back(CodePage::utf8_to_utf16(value));
        if (kind == "number") o.numbers.push_back(std::strtod(value.c_str(), nullptr));
        if (kind == "codepage") o.code_page = std::stoi(value);
    }
    return o;
}

// Checks that the records agree with the oracle: the CODEPAGE record (in encrypted files often
// the first record decrypted), every oracle sheet has a BOUNDSHEET, and every oracle number is
// held by some number, RK, MULRK or formula record.
void expect_matches_oracle(const CorpusFile& c, const CorpusHandler& h) {
    Oracle o = oracle_of(c);
    ASSERT_FALSE(o.sheets.empty()) << c.file;
    // The code page is compared only when both the oracle and the file give one.
    if (o.code_page >= 0 && h.stored_code_page >= 0) {  // the oracle assumes 1200 without a record
        EXPECT_EQ(h.stored_code_page, o.code_page) << c.file;
    }
    std::set<std::u16string> names(h.sheet_names.begin(), h.sheet_names.end());
    // 8-bit names can only be compared in a code page the platform converts.
    if (h.biff_version >= 0x0600 || CodePage::is_supported(h.code_page)) {
        for (const auto& s : o.sheets)
            EXPECT_TRUE(names.count(s)) << c.file << ": sheet " << CodePage::utf16_to_utf8(s);
    }
    // A lookup does not remove the match, so one read number can satisfy several equal oracle
    // numbers, and extra read numbers are allowed. The tolerance is |v|·1e-12: 100 accepts 100 ±
    // 1e-10, while 0 must match exactly.
    std::multiset<double> ours(h.numbers.begin(), h.numbers.end());
    std::size_t missing = 0;
    for (double v : o.numbers) {
        auto it = ours.lower_bound(v - std::fabs(v) * 1e-12);
        if (it == ours.end() || *it > v + std::fabs(v) * 1e-12) ++missing;
    }
    EXPECT_EQ(missing, 0u) << c.file << ": " << missing << " of " << o.numbers.size()
                           << " oracle numbers not found";
}

}  // namespace

TEST(BiffCorpus, EveryWorkbookReadsToACleanEnd) {
    auto files = corpus_xls();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    for (const auto& c : files) {
        // A password nobody knows is the next test's.
        if (c.encryption != "none" && c.password.empty()) continue;
        ReadResult r = read_workbook(corpus_dir() / c.file, c.password);
        if (c.file.find("BIFF4") != std::string::npos) {  // a BIFF4 BOF is no BIFF5/8 stream
            EXPECT_EQ(r.open, biff_codes::kNoWorkbook) << c.file;
            continue;
        }
        ASSERT_EQ(r.open, biff_codes::kOk) << c.file;
        // Plain mode is expected exactly for the BARE_BIFF files, and those skip the oracle
        // comparison.
        EXPECT_EQ(r.plain, c.format == "BARE_BIFF") << c.file;
        EXPECT_EQ(r.read, biff_codes::kOk) << c.file << ": " << biff_codes::describe(r.read);
        EXPECT_GT(r.handler->bofs, 0) << c.file;
        EXPECT_EQ(r.handler->stray_eofs, 0) << c.file;
        if (c.oracle && c.format != "BARE_BIFF") expect_matches_oracle(c, *r.handler);
    }
}

TEST(BiffCorpus, EncryptedWorkbooksNeedTheirPasswords) {
    auto files = corpus_xls();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    int encrypted = 0;
    for (const auto& c : files) {
        if (c.encryption == "none") continue;
        ++encrypted;
        std::filesystem::path path = corpus_dir() / c.file;
        // Files with the default password read even with an empty one; every other encrypted file
        // must fail with kPasswordRequired when given none.
        bool default_password = c.password == "VelvetSweatshop";
        EXPECT_EQ(read_workbook(path, "").read,
                  default_password ? biff_codes::kOk : biff_codes::kPasswordRequired)
            << c.file;
        if (default_password) continue;
        EXPECT_EQ(read_workbook(path, "wrong").read, biff_codes::kWrongPassword) << c.file;
        if (c.encryption == "rc4") {
            // A 32-character password must be refused as too long for RC4 files.
            EXPECT_EQ(read_workbook(path, std::string(32, 'p')).read, biff_codes::kPasswordTooLong)
                << c.file;
        }
    }
    // At least 10 encrypted files must have been seen, so the test cannot pass on a corpus without
    // any.
    EXPECT_GE(encrypted, 10);
}
