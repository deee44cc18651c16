// Workbook files saved through create_workbook_file, read by python3-xlrd and python3-olefile.
#include <gtest/gtest.h>

#include "biff/file_items.h"
#include "biff/read_stream.h"
#include "biff/record_writer.h"
#include "biff/result_codes.h"
#include "biff/workbook_file.h"
#include "compound_oracles.h"

using namespace oracles;
using test_support::TempDir;

namespace {

// Builds one record as its 4-byte header (id, then the body length cut to 16 bits) followed by the
// body that `body` appends. The header is not split here; AddRecord below does the splitting into
// CONTINUE records.
std::unique_ptr<TXLSBlob> record(std::uint16_t id, const std::function<void(TXLSBlob&)>& body) {
    TXLSBlob content;
    body(content);
    auto r = std::make_unique<TXLSBlob>(content.length() + 4);
    r->append_u16(id);
    r->append_u16(static_cast<std::uint16_t>(content.length() & 0xFFFF));
    r->append_blob(content);
    return r;
}

// BOF record 0x0809 with BIFF version 0x0600. `type` is 0x0005 for the globals and 0x0010 for the
// sheet, as the calls below use it.
std::unique_ptr<TXLSBlob> bof(std::uint16_t type) {
    return record(0x0809, [&](TXLSBlob& b) {
        b.append_u16(0x0600);
        b.append_u16(type);
        b.append_u16(6319);
        b.append_u16(1997);
        b.append_i32(0x000080C9);
        b.append_i32(0x00000106);
    });
}

// A minimal BIFF8 workbook: one sheet "Zahlen" with numbers in column A, and a long record in the
// globals that AddRecord splits into CONTINUE records.
class MinimalWorkbook : public WorkbookRecordWriter {
public:
    // Fills two record lists, the globals and then the sheet, each through AddRecord, which adds
    // every record's written bytes to the running size it is given. WriteLists later writes the
    // lists in that same order.
    int WriteBiff() override {
        const std::u16string name = u"Zahlen";
        std::uint32_t globals_size = 0, sheet_size = 0;
        AddRecord(globals_, bof(0x0005), kBiff8RecordLimit, globals_size);
        // CODEPAGE 1200, so the workbook's texts are UTF-16.
        AddRecord(globals_, record(0x0042, [](TXLSBlob& b) { b.append_u16(1200); }),
                  kBiff8RecordLimit, globals_size);
        // 20000 bytes are far above kBiff8RecordLimit, so this one record leaves globals_size
        // larger than 20004 because of the added CONTINUE headers.
        AddRecord(globals_, record(0x0089, [](TXLSBlob& b) { b.fill(0, 20000, 0x5A); }),
                  kBiff8RecordLimit, globals_size);
        // BOUNDSHEET must give the stream offset of the sheet's BOF, which comes after the
        // BOUNDSHEET and the EOF still to be added. That is 4 + 8 + 2 per name character + 4
        // bytes. For "Zahlen" this is 4 + 8 + 12 + 4 = 28 bytes past the current size.
        std::uint32_t sheet_position =
            globals_size + 4 + 8 + static_cast<std::uint32_t>(name.size() * 2) + 4;
        AddRecord(globals_,
                  record(0x0085,
                         [&](TXLSBlob& b) {
                             // The offset, then two zero bytes for visibility and sheet type, then
                             // the character count, and flag 1 for a name stored as 16-bit
                             // characters.
                             b.append_i32(static_cast<std::int32_t>(sheet_position));
                             b.append_u8(0);
                             b.append_u8(0);
                             b.append_u8(static_cast<std::uint8_t>(name.size()));
                             b.append_u8(1);
                             b.append_text16(name);
                         }),
                  kBiff8RecordLimit, globals_size);
        AddRecord(globals_, record(0x000A, [](TXLSBlob&) {}), kBiff8RecordLimit, globals_size);
        // Checks the offset arithmetic above against the size that AddRecord actually counted.
        EXPECT_EQ(globals_size, sheet_position);

        AddRecord(sheet_, bof(0x0010), kBiff8RecordLimit, sheet_size);
        // DIMENSIONS: rows 0 up to `rows` (exclusive), column 0 up to 1 (exclusive), then a
        // reserved zero.
        AddRecord(sheet_,
                  record(0x0200,
                         [](TXLSBlob& b) {
                             b.append_i32(0);
                             b.append_i32(rows);
                             b.append_u16(0);
                             b.append_u16(1);
                             b.append_u16(0);
                         }),
                  kBiff8RecordLimit, sheet_size);
        // One NUMBER record per row in column A with XF 0. Row r holds r * 0.25, so row 299 holds
        // 74.75, as the xlrd test expects.
        for (int r = 0; r < rows; ++r)
            AddRecord(sheet_,
                      record(0x0203,
                             [&](TXLSBlob& b) {
                                 b.append_u16(static_cast<std::uint16_t>(r));
                                 b.append_u16(0);
                                 b.append_u16(0);
                                 b.append_f64(r * 0.25);
                             }),
                      kBiff8RecordLimit, sheet_size);
        AddRecord(sheet_, record(0x000A, [](TXLSBlob&) {}), kBiff8RecordLimit, sheet_size);
        return biff_codes::kOk;
    }
    // Writes the globals before the sheet, which the BOUNDSHEET offset relies on. The sheet is
    // skipped if the globals fail, and that first error is returned.
    int WriteLists(CompoundStream& stream) override {
        int result = globals_.write_to(stream);
        return result == biff_codes::kOk ? sheet_.write_to(stream) : result;
    }
    static constexpr int rows = 300;

private:
    TXLSBlobList globals_, sheet_;
};

}  // namespace

// xlrd must report BIFF version 80, the sheet name, 300 rows, and the values of the first and last
// rows. olefile must then find a Workbook stream whose length is a whole number of 512-byte
// sectors.
TEST(BiffWriteInterop, SavedWorkbookOpensInXlrd) {
    TempDir dir;
    MinimalWorkbook writer;
    ASSERT_EQ(create_workbook_file(dir / "minimal.xls", nullptr, 0x0600, writer), biff_codes::kOk);
    const char* program = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
print(book.biff_version, sheet.name, sheet.nrows, sheet.cell_value(0, 0), sheet.cell_value(299, 0))
)";
    test_support::write_file(dir / "read.py", std::string(program));
    auto run = test_support::run_command(
        "/usr/bin/python3 " + test_support::shell_quote((dir / "read.py").string()) + " " +
        test_support::shell_quote((dir / "minimal.xls").string()));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("80 Zahlen 300 0.0 74.75"), std::string::npos) << run.output;

    std::string error;
    Tree tree = olefile_tree(dir / "minimal.xls", true, error);
    ASSERT_EQ(error, "");
    ASSERT_TRUE(tree.count("Workbook"));
    EXPECT_EQ(tree["Workbook"].second.size() % 512, 0u);
}

// Reads only each corpus file's first record (its BOF) to learn the BIFF version. It then captures
// the VBA storage and the Ctls stream and writes them beside the minimal workbook. The test
// requires olefile to see the same entries with the same contents under the VBA prefix and Ctls.
TEST(BiffWriteInterop, VbaProjectOfARealWorkbookIsWrittenBackWhole) {
    for (const char* name :
         {"xls/php_visibility.xls", "xls/edr_Test_Excel_Dataset.xls", "xls/poi_60284.xls"}) {
        std::filesystem::path source = corpus_dir() / name;
        // GTEST_SKIP returns from the whole test, so a missing file skips the remaining names too.
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus at " << corpus_dir();
        TXLSReadStream stream;
        ASSERT_EQ(stream.OpenFile(source), biff_codes::kOk) << name;
        std::uint16_t id = 0, size = 0, version = 0;
        std::unique_ptr<TXLSBlob> body;
        ASSERT_EQ(stream.ReadHeader(id, size), biff_codes::kOk);
        ASSERT_EQ(stream.ReadBody(size, body), biff_codes::kOk);
        version = body->get_u16(0);
        stream.CloseWorkbookStream();
        WorkbookCaptures captures = capture_vba_and_controls(stream, version);
        stream.ReleaseStorage();
        ASSERT_NE(captures.VBAStorage, nullptr) << name;

        TempDir dir;
        MinimalWorkbook writer;
        ASSERT_EQ(create_workbook_file(dir / "copy.xls", nullptr, version, writer,
                                       {captures.VBAStorage.get(), captures.ControlsStream.get()}),
                  biff_codes::kOk);
        std::string error;
        Tree original = olefile_tree(source, false, error);
        Tree copy = olefile_tree(dir / "copy.xls", true, error);
        ASSERT_EQ(error, "") << name;
        // BIFF8 files keep the project in _VBA_PROJECT_CUR, and older versions keep it in
        // _VBA_PROJECT.
        std::string prefix = version == 0x0600 ? "_VBA_PROJECT_CUR" : "_VBA_PROJECT";
        Tree want, got;
        for (auto& [path, value] : original)
            if (path.rfind(prefix, 0) == 0 || path == "Ctls") want[path] = value;
        for (auto& [path, value] : copy)
            if (path.rfind(prefix, 0) == 0 || path == "Ctls") got[path] = value;
        // More than two entries ensures the comparison that follows is not made between near-empty
        // trees.
        EXPECT_GT(want.size(), 2u) << name;
        EXPECT_EQ(tree_difference(want, got), "") << name;
    }
}
