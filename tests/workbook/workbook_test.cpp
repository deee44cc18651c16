/*
 * Checks how TXLSWorkbook picks a reader from a file's leading bytes, which writer or text export
 * a save goes to, what result codes failures return, and which defaults a new book has and
 * ResetContents restores. OpenFixture installs fake formats: the readers log each call to log and
 * name the first sheet after themselves, and the writer appends to writes. A test learns which
 * path ran from those records and from the sheet name. The factories read biff_result when they
 * run, so a change to it applies to the next Open.
 */
#include "workbook/workbook.h"

#include <gtest/gtest.h>

#include <sstream>

#include "model_fakes.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/string_table.h"

using model_fakes::FakeReader;
using model_fakes::FakeWriter;
using model_fakes::ReaderLog;

namespace {

// The workbook API takes UTF-16 file names, so each path goes through its narrow string and
// CodePage::utf8_to_utf16.
std::u16string u16(const std::filesystem::path& path) {
    return CodePage::utf8_to_utf16(path.string());
}

// Registers fake BIFF and XLSX readers (format 2 and 0) and a fake BIFF writer.
struct OpenFixture : ::testing::Test {
    // Filled by the fake readers, as "file:<path>:<password>" for a path and "stream:<bytes>:" for
    // a stream, judging by the assertions below.
    ReaderLog log;
    std::vector<std::string> writes;
    // Handed to each new fake BIFF reader when the factory runs, so setting it before an Open
    // changes what that Open returns.
    int biff_result = 1;
    // The lambdas capture this rather than copies, so they see later changes to log, writes and
    // biff_result.
    ScopedWorkbookFormats formats{WorkbookFormats{
        [this] { return std::make_unique<FakeReader>(log, u"biff", biff_result, ffBIFF8); },
        [this] { return std::make_unique<FakeReader>(log, u"xlsx", 1, 0); },
        [this] { return std::make_unique<FakeWriter>(writes); },
        {}}};
    test_support::TempDir dir;
    // Declared after dir, so the workbook is destroyed before the temporary folder.
    TXLSWorkbook book;

    // Writes the bytes to a file in the temporary folder and returns its path in the UTF-16 form
    // Open takes.
    std::u16string file(const std::string& name, const std::string& bytes) {
        test_support::write_file(dir / name, bytes);
        return u16(dir / name);
    }
    // Item is 1-based here; with no sheet the result is empty rather than a null dereference.
    std::u16string first_sheet_name() {
        IXLSWorksheet* sheet = book.Worksheets().Item(1);
        return sheet ? sheet->Name() : u"";
    }
};

using WorkbookOpen = OpenFixture;
using WorkbookSave = OpenFixture;

}  // namespace

TEST_F(WorkbookOpen, ClassifiesByTheFirstFourBytes) {
    struct OpenCase {
        std::string bytes;
        int result;
        const char16_t* reader;
    };
    // A result of 1 means a reader ran; "<HTML" and "<hTmL" both give -3001, so that check ignores
    // letter case, and the empty file gives -3000.
    const OpenCase cases[] = {
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 1, u"biff"},
        {std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8), 1, u"biff"},  // bare BIFF stream
        {std::string("PK\x03\x04", 4), 1, u"xlsx"},
        {"<HTML><body>", -3001, nullptr},
        {"<hTmL>", -3001, nullptr},
        {"<xml version", -3002, nullptr},
        {"<?xml version", -3000, nullptr},  // the fourth byte is "?"
        {"abc", -3000, nullptr},
        {"", -3000, nullptr},
        {"PK\x05\x06", -3000, nullptr},
    };
    // Each case starts from a fresh book holding a sheet named "before": a failed Open must leave
    // it, and a successful one must replace it with the reader's sheet.
    for (const OpenCase& c : cases) {
        TXLSWorkbook fresh;
        fresh.Worksheets().Add()->SetName(u"before");
        EXPECT_EQ(fresh.Open(file("in.bin", c.bytes)), c.result) << c.bytes;
        EXPECT_EQ(fresh.Worksheets().Item(1)->Name(), c.reader ? c.reader : u"before");
    }
}

TEST_F(WorkbookOpen, BiffFilesGoByPathWithThePasswordAndXlsxByStream) {
    const std::u16string xls = file("a.xls", "\xD0\xCF\x11\xE0");
    // The BIFF reader gets the path and the password; the xlsx reader below gets the stream.
    ASSERT_EQ(book.Open(xls, u"pw"), 1);
    EXPECT_EQ(log.calls.back(), "file:" + (dir / "a.xls").string() + ":pw");
    EXPECT_EQ(book.FileName(), xls);
    EXPECT_EQ(book.FileFormat(), ffBIFF8);
    EXPECT_EQ(book.SourceFormat(), ffBIFF8);

    // After the stream open the generation reads 1 again, so a successful Open resets it.
    book.SetRecalcGeneration(7);
    std::istringstream zip(std::string("PK\x03\x04rest", 8));
    zip.seekg(0);
    ASSERT_EQ(book.Open(zip), 1);
    EXPECT_EQ(log.calls.back(), "stream:PK\x03\x04:");  // the reader starts at the first byte
    EXPECT_EQ(book.FileName(), u"");                    // a stream has no name
    // 0 is the format the fake xlsx reader was built with, so FileFormat follows the reader.
    EXPECT_EQ(book.FileFormat(), 0);
    EXPECT_EQ(book.RecalcGeneration(), 1);
    EXPECT_EQ(first_sheet_name(), u"xlsx");
}

TEST_F(WorkbookOpen, FailuresKeepTheEarlierFileDetails) {
    ASSERT_EQ(book.Open(file("a.xls", "\xD0\xCF\x11\xE0")), 1);
    // Neither a missing path nor a folder reaches a reader, and both give -1.
    EXPECT_EQ(book.Open(u16(dir / "missing.xls")), -1);
    EXPECT_EQ(book.Open(u16(dir.path())), -1);  // a folder is no file
    EXPECT_EQ(first_sheet_name(), u"biff");
    biff_result = -1005;
    // The reader's own failure code comes back unchanged, and FileName still names a.xls, the last
    // file that opened.
    EXPECT_EQ(book.Open(file("b.xls", "\xD0\xCF\x11\xE0")), -1005);
    EXPECT_EQ(book.FileName(), u16(dir / "a.xls"));

    // Without registered readers nobody can read the file.
    ScopedWorkbookFormats none{WorkbookFormats{}};
    // With no readers a recognized header gives -3000, the same code as an unrecognized one.
    EXPECT_EQ(book.Open(file("c.xls", "\xD0\xCF\x11\xE0")), -3000);
}

TEST_F(WorkbookOpen, AFileThatCannotBeOpenedReachesNoReader) {
    const std::u16string xls = file("locked.xls", "\xD0\xCF\x11\xE0");
    ScopedFileFault fault(FileOperation::open, "locked.xls");
    // The fault makes the open fail, and the empty log shows no reader was created for it.
    EXPECT_EQ(book.Open(xls), -1);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(WorkbookSave, DispatchesByFormat) {
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    sheet.Range(u"A1")->SetValue(Variant(u"x"));

    // With no format given, SaveAs uses the default save format, ffBIFF8, and takes on the new
    // name and format.
    EXPECT_EQ(book.SaveAs(u16(dir / "a.xls")), 1);
    EXPECT_EQ(writes.back(), "file:" + (dir / "a.xls").string() + ":2");
    EXPECT_EQ(book.FileName(), u16(dir / "a.xls"));
    EXPECT_EQ(book.FileFormat(), ffBIFF8);
    // Save reuses the name and format the last SaveAs left.
    EXPECT_EQ(book.Save(), 1);
    EXPECT_EQ(writes.back(), "file:" + (dir / "a.xls").string() + ":2");

    std::ostringstream stream;
    // The stream form writes through the same fake writer, and a successful stream save also sets
    // FileFormat.
    EXPECT_EQ(book.SaveAs(stream, ffBIFF5), 1);
    EXPECT_EQ(stream.str(), "BIFF1");
    EXPECT_EQ(book.FileFormat(), ffBIFF5);

    EXPECT_EQ(book.SaveAs(u"  ", ffBIFF8), -1);  // no file name
    for (int format : {ffHTML, ffRTF, ffXLSX}) {
        EXPECT_EQ(book.SaveAs(u16(dir / "x"), format), -1) << format;
    }
    // Three writes in all, so the blank name and the HTML, RTF and XLSX requests never reached the
    // writer.
    EXPECT_EQ(writes.size(), 3u);

    // Text formats write the active sheet's used range.
    EXPECT_EQ(book.SaveAs(u16(dir / "a.txt"), ffTabTextUnicode), 1);
    EXPECT_EQ(test_support::read_file(dir / "a.txt"),
              test_support::hex_bytes("FF FE 78 00 0D 00 0A 00"));

    // Save needs a name and a format of 1 to 3.
    TXLSWorkbook fresh;
    EXPECT_EQ(fresh.Save(), -4);
    EXPECT_EQ(fresh.SaveAs(u16(dir / "b.csv"), ffCSV), -1);  // no sheet to write
    EXPECT_EQ(fresh.SaveAs(u16(dir / "c.xls"), ffXLSX), -1);
    // The failed SaveAs calls gave the fresh book no name, so Save still returns -4.
    EXPECT_EQ(fresh.Save(), -4);

    ScopedWorkbookFormats none{WorkbookFormats{}};
    // With no writer registered a file save gives -2 and a stream save -3.
    EXPECT_EQ(book.SaveAs(u16(dir / "d.xls")), -2);
    std::ostringstream nowhere;
    EXPECT_EQ(book.SaveAs(nowhere), -3);
}

TEST(Workbook, StartsWithDefaultsAndResetContentsEmptiesIt) {
    model_fakes::WithFakeCalculator calculator;
    TXLSWorkbook book;
    EXPECT_EQ(book.CodePage(), 1252);
    EXPECT_EQ(book.DefaultSaveFormat(), ffBIFF8);
    EXPECT_EQ(book.FileFormat(), 0);
    EXPECT_EQ(book.RecalcGeneration(), 1);
    EXPECT_EQ(book.ReferenceStyle(), 1);
    EXPECT_FALSE(book.Date1904());
    EXPECT_EQ(book.Styles().Count(), 21);
    EXPECT_EQ(book.GetPaletteColor(1), 0);
    EXPECT_EQ(book.GetPaletteColor(3), 0x0000FF);  // red
    // Palette indices 1 and 3 are valid; 57 is outside the palette and gives -1.
    EXPECT_EQ(book.GetPaletteColor(57), -1);
    EXPECT_EQ(book.Close(), 1);

    IXLSWorksheet& sheet = *book.Worksheets().Add();
    sheet.Range(u"A1")->SetValue(Variant(u"text"));
    sheet.Range(u"A2")->SetValue(Variant(u"=7"));
    // Setting the text "=7" stores a formula, so evaluating =A2 yields the number 7.
    EXPECT_EQ(book.Evaluate(u"=A2"), Variant(7.0));
    // A formula that does not compile evaluates to a null Variant.
    EXPECT_TRUE(book.Evaluate(u"1+").is_null());
    ASSERT_NE(book.Calculator(), nullptr);
    book.SetReferenceStyle(0);
    book.SetPaletteColor(3, 0x123456);
    // Giving the book a VBA storage part is what makes HasMacros true.
    book.VBAStorage() = std::make_unique<TXLSKeptPart>();
    EXPECT_TRUE(book.HasMacros());
    book.Close();
    EXPECT_EQ(book.Worksheets().Count(), 1);  // Close keeps the contents

    // Unlike Close, ResetContents empties sheets, strings, styles, calculator and macros, and sets
    // the reference style and palette back to their defaults; sheet ids restart, so the next sheet
    // gets id 1.
    book.ResetContents();
    EXPECT_EQ(book.Worksheets().Count(), 0);
    EXPECT_EQ(book.Worksheets().NextSheetId(), 0);
    EXPECT_EQ(book.Strings().UniqueCount(), 0);
    EXPECT_EQ(book.Styles().Count(), 0);
    EXPECT_EQ(book.Calculator(), nullptr);
    EXPECT_FALSE(book.HasMacros());
    EXPECT_EQ(book.ReferenceStyle(), 1);
    EXPECT_EQ(book.GetPaletteColor(3), 0x0000FF);
    EXPECT_EQ(book.Worksheets().Add()->SheetId(), 1);
}
