// Formulas that lead through long chains of defined names, or round in circles, run through a
// real xls2dbf under the default stack: a chain of 20,000 names in an .xlsx and an .xls file
// gives its value and leaves nothing behind; circular references are warned about once, by
// their cells and names, and leave their cells empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "biff/workbook_fixtures.h"
#include "platform/compound_file.h"
#include "support/test_support.h"
#include "xlsx/package_builder.h"

using test_support::names_in;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

constexpr int kChain = 20000;

std::string chain_name(int i) {
    return "Chain_" + std::to_string(i);
}

// Chain_1 names Chain_2, ... and the last is 42; A1 of the one sheet holds =Chain_1 without a
// value kept in the file.
void write_chain_xlsx(const fs::path& path) {
    std::string names = "<definedNames>";
    for (int i = 1; i <= kChain; ++i)
        names += "<definedName name=\"" + chain_name(i) + "\">" +
                 (i < kChain ? chain_name(i + 1) : "42") + "</definedName>";
    names += "</definedNames>";
    const std::string cell = "<row r=\"1\"><c r=\"A1\"><f>Chain_1</f></c></row>";
    test_support::write_file(path,
                             make_package({SheetFixture("S", worksheet(cell))}, {}, "", names));
}

void write_compound(const fs::path& path, const std::vector<std::uint8_t>& stream) {
    std::unique_ptr<CompoundStorage> root;
    std::unique_ptr<CompoundStream> workbook;
    ASSERT_EQ(CompoundFile::create_file(path, root), CompoundFile::kOk);
    ASSERT_EQ(root->create_stream(u"Workbook", workbook), CompoundFile::kOk);
    std::size_t written = 0;
    ASSERT_EQ(workbook->write(stream, written), CompoundFile::kOk);
    workbook.reset();
    ASSERT_EQ(root->commit(), CompoundFile::kOk);
}

// The same chain as BIFF8 NAME records whose tokens name the next name (tName), and A1's FORMULA
// with a text result but no STRING record after it, so that no value is kept from the file.
void write_chain_xls(const fs::path& path) {
    using fixtures::Body;
    fixtures::StreamBuilder book;
    book.bof(0x0005).bound_sheet("S");
    for (int i = 1; i <= kChain; ++i) {
        const std::string name = chain_name(i);
        const Body tokens = i < kChain
                                ? Body().u8(0x23).u16(static_cast<std::uint16_t>(i + 1)).u16(0)
                                : Body().u8(0x1E).u16(42);
        Body record;
        record.u16(0).u8(0).u8(static_cast<std::uint8_t>(name.size()));
        record.u16(static_cast<std::uint16_t>(tokens.bytes().size())).u16(0).u16(0).zeros(4);
        record.u8(0).text(name).text(std::string(tokens.bytes().begin(), tokens.bytes().end()));
        book.add(0x0018, record);
    }
    book.eof().bof(0x0010);
    book.formula_tokens(0, 0, 0, fixtures::special_result(0), Body().u8(0x23).u16(1).u16(0));
    book.eof();
    write_compound(path, book.bytes());
}

std::string text_of(const fs::path& path) {
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(FormulaChains, TwentyThousandNamesInAChainGiveTheirValueUnderTheDefaultStack) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "out");
    write_chain_xlsx(dir / "chain.xlsx");
    write_chain_xls(dir / "chain.xls");
    // The default stack, and one of 1 MB, which recursion through the chain would overflow.
    for (const char* stack : {"8192", "1024"}) {
        const std::string run = std::string("ulimit -s ") + stack +
                                "; TMPDIR=" + shell_quote((dir / "tmp").string()) + " " +
                                xls2dbf() + " ";
        for (const char* book : {"chain.xlsx", "chain.xls"}) {
            SCOPED_TRACE(std::string(book) + " with a stack of " + stack + " KB");
            const std::string in = shell_quote((dir / book).string()) + " ";
            const fs::path out = dir / "out";
            const auto converted =
                run_command(run + "convert " + in + shell_quote((out / "t.dbf").string()));
            EXPECT_EQ(converted.exit_code, 0) << converted.output;
            EXPECT_EQ(converted.output, "");
            const auto dumped =
                run_command(xls2dbf() + " dump " + shell_quote((out / "t.dbf").string()));
            EXPECT_NE(dumped.output.find("42"), std::string::npos) << dumped.output;
            const auto csv = run_command(run + "csv " + in + shell_quote((out / "t.csv").string()));
            EXPECT_EQ(csv.exit_code, 0) << csv.output;
            EXPECT_EQ(text_of(out / "t.csv").substr(0, 2), "42");
            const auto resaved =
                run_command(run + "resave " + in + shell_quote((out / "t.xls").string()));
            EXPECT_EQ(resaved.exit_code, 0) << resaved.output;
            // The copy keeps the chain and the value.
            const auto again = run_command(run + "csv " + shell_quote((out / "t.xls").string()) +
                                           " " + shell_quote((out / "again.csv").string()));
            EXPECT_EQ(again.exit_code, 0) << again.output;
            EXPECT_EQ(text_of(out / "again.csv").substr(0, 2), "42");
            // Nothing but the outputs: no temporary beside them, no working folder.
            EXPECT_EQ(names_in(out),
                      (std::vector<std::string>{"again.csv", "t.csv", "t.dbf", "t.xls"}));
            EXPECT_TRUE(fs::is_empty(dir / "tmp"));
            fs::remove_all(out);
            fs::create_directory(out);
        }
    }
}

TEST(FormulaChains, CircularReferencesAreWarnedAboutOnceByTheirCellsAndNames) {
    TempDir dir;
    // One!A1 and 'Two Sheets'!A1 refer to each other, One!B1 to itself, One!C1 to a name of a
    // circle of names; One!D1 depends on A1, One!E1 is a plain number.
    auto f = [](const char* cell, const char* text) {
        return std::string("<c r=\"") + cell + "\"><f>" + text + "</f></c>";
    };
    const std::string one = "<row r=\"1\">" + f("A1", "'Two Sheets'!A1+1") + f("B1", "B1*2") +
                            f("C1", "Loop_a") + f("D1", "A1+1") + "<c r=\"E1\"><v>5</v></c></row>";
    const std::string two = "<row r=\"1\">" + f("A1", "One!A1+1") + "</row>";
    const std::string names =
        "<definedNames><definedName name=\"Loop_a\">Loop_b+1</definedName>"
        "<definedName name=\"Loop_b\">Loop_a*2</definedName></definedNames>";
    test_support::write_file(dir / "loops.xlsx",
                             make_package({SheetFixture("One", worksheet(one)),
                                           SheetFixture("Two Sheets", worksheet(two))},
                                          {}, "", names));
    const std::string in = shell_quote((dir / "loops.xlsx").string()) + " ";
    const std::string warning =
        "warning: circular reference at One!A1, One!B1 and the name Loop_a; the formulas that "
        "depend on it have no value\n";

    const auto converted =
        run_command(xls2dbf() + " convert " + in + shell_quote((dir / "t.dbf").string()));
    EXPECT_EQ(converted.exit_code, 0) << converted.output;
    EXPECT_EQ(converted.output, "xls2dbf convert: " + warning);
    const auto csv = run_command(xls2dbf() + " csv " + in + shell_quote((dir / "t.csv").string()));
    EXPECT_EQ(csv.exit_code, 0) << csv.output;
    EXPECT_EQ(csv.output, "xls2dbf csv: " + warning);
    EXPECT_EQ(text_of(dir / "t.csv").substr(0, 6), ",,,,5\r");

    const auto two_sheets = run_command(
        xls2dbf() + " csv " + in + shell_quote((dir / "2.csv").string()) + " --sheet 'Two Sheets'");
    EXPECT_EQ(count_of(two_sheets.output, "warning"), 1u) << two_sheets.output;
    EXPECT_NE(two_sheets.output.find("at 'Two Sheets'!A1;"), std::string::npos)
        << two_sheets.output;

    const auto evaluated = run_command(xls2dbf() + " eval " + in + "D1");
    EXPECT_EQ(evaluated.exit_code, 1);
    EXPECT_EQ(evaluated.output,
              "xls2dbf eval: warning: circular reference at One!A1; the formulas that depend on "
              "it have no value\nxls2dbf eval: result -101 (circular reference)\n");
}
