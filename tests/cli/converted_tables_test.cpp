// The tables `convert` writes stay the same byte for byte: every corpus workbook (without and with
// a heading row) and generated workbooks shaped like the benchmark inputs are converted, and each
// table's SHA-256 (the header's date and time of the last change zeroed) is compared with the
// digest recorded in fixtures/converted_tables.tsv. A run with SHEETWELL_RECORD_DIGESTS=FILE writes
// the digests it found to FILE instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xlsx/package_builder.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

std::string q(const fs::path& p) {
    return shell_quote(p.string());
}

// The SHA-256 of a table with the date and time of its last change (header bytes 1 to 3 and 16
// to 19) zeroed, or how the conversion failed.
std::string table_digest(const test_support::CommandResult& run, const fs::path& table,
                         const fs::path& scratch) {
    if (run.exit_code != 0) return "exit-" + std::to_string(run.exit_code);
    std::vector<std::uint8_t> bytes = test_support::read_file(table);
    for (std::size_t i : {1, 2, 3, 16, 17, 18, 19})
        if (i < bytes.size()) bytes[i] = 0;
    test_support::write_file(scratch, bytes);
    const auto sum = run_command("sha256sum " + q(scratch));
    return sum.exit_code == 0 ? sum.output.substr(0, 64) : "no-sha256sum";
}

std::map<std::string, std::string> read_digests(const fs::path& path) {
    std::map<std::string, std::string> digests;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        digests[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return digests;
}

// One column of a bench-shaped row: whole numbers, decimals with two places, codes, free texts,
// Chinese texts, dates and a column with gaps, as the shared benchmark inputs hold them.
std::string shaped_cell(const std::string& ref, int col, int r, std::uint32_t& seed,
                        std::vector<std::string>& strings) {
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    auto number = [&](const std::string& v, const char* style = "") {
        return "<c r=\"" + ref + "\"" + style + "><v>" + v + "</v></c>";
    };
    auto text = [&](const std::string& v) {
        strings.push_back("<t>" + v + "</t>");
        return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(strings.size() - 1) + "</v></c>";
    };
    static const char* const words[] = {"alpha", "bravo", "charlie delta", "echo", "foxtrot"};
    static const char* const cities[] = {"北京", "上海市", "广州", "深圳市南山区", "杭州"};
    switch (col % 10) {
        case 0:
            return number(std::to_string(r));
        case 1:
            return number(std::to_string(next() % 100000));
        case 2:
            return number(std::to_string(static_cast<int>(next() % 10001) - 5000));
        case 3:
            return number(std::to_string(next() % 10000000 / 100.0), " s=\"1\"");
        case 4:
            return number(std::to_string((static_cast<int>(next() % 10000001) - 5000000) / 100.0),
                          " s=\"1\"");
        case 5:
            return text("A" + std::string(6, static_cast<char>('0' + r % 10)));
        case 6:
            return text(std::string(words[next() % 5]) + " " + words[next() % 5] + " " +
                        static_cast<char>('a' + r % 26));
        case 7:
            return text(cities[next() % 5]);
        case 8:
            return number(std::to_string(32874 + next() % 14975), " s=\"2\"");
        default:
            return r % 10 == 0 ? "" : number(std::to_string(next() % 10000));
    }
}

std::string column_letters(int col) {
    std::string letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

// A bench-shaped workbook: a heading row, then `rows` rows of `columns` columns.
void write_shaped_workbook(const fs::path& path, int rows, int columns) {
    static const char* const names[] = {"ID",   "QTY",  "SCORE", "PRICE", "AMOUNT",
                                        "CODE", "NAME", "CITY",  "HIRED", "BONUS"};
    std::vector<std::string> strings;
    std::string xml = "<row r=\"1\">";
    for (int c = 0; c < columns; ++c) {
        strings.push_back("<t>" + std::string(names[c % 10]) +
                          (columns > 10 ? std::to_string(c / 10 + 1) : "") + "</t>");
        xml += "<c r=\"" + column_letters(c) + "1\" t=\"s\"><v>" +
               std::to_string(strings.size() - 1) + "</v></c>";
    }
    xml += "</row>";
    std::uint32_t seed = 12345;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r + 1);
        xml += "<row r=\"" + n + "\">";
        for (int c = 0; c < columns; ++c)
            xml += shaped_cell(column_letters(c) + n, c, r, seed, strings);
        xml += "</row>";
    }
    const std::string styles = styles_part(
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"2\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs>");
    test_support::write_file(path, make_package({SheetFixture("Data", worksheet(xml))},
                                                {{"xl/sharedStrings.xml", shared_strings(strings)},
                                                 {"xl/styles.xml", styles}}));
}

struct Conversion {
    std::string name;  // the key in the fixture
    fs::path workbook;
    std::string options;
};

// Every corpus workbook, without and with a heading row.
std::vector<Conversion> corpus_conversions(const fs::path& corpus) {
    std::vector<Conversion> list;
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // the column names
    while (std::getline(manifest, line)) {
        std::vector<std::string> field;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');)
            field.push_back(f);
        if (field.size() < 7) continue;
        const std::string password = field[6].empty() ? "" : " --password " + shell_quote(field[6]);
        list.push_back({"corpus/" + field[0], corpus / field[0], password});
        list.push_back(
            {"corpus/" + field[0] + " --header", corpus / field[0], password + " --header"});
    }
    return list;
}

}  // namespace

TEST(ConvertedTables, SameBytesAsRecorded) {
    TempDir dir;
    std::vector<Conversion> conversions;
    struct Shape {
        const char* name;
        int rows;
        int columns;
    };
    // Big enough (70,000 and 80,000 cells) for the conversion to share its work with a second
    // thread.
    for (const Shape& shape : {Shape{"large", 7000, 10}, Shape{"wide", 400, 200}}) {
        const fs::path xlsx = dir / (std::string(shape.name) + ".xlsx");
        write_shaped_workbook(xlsx, shape.rows, shape.columns);
        const fs::path xls = dir / (std::string(shape.name) + ".xls");
        const auto resaved = run_command(xls2dbf() + " resave " + q(xlsx) + " " + q(xls));
        ASSERT_EQ(resaved.exit_code, 0) << resaved.output;
        const std::string n = shape.name;
        conversions.push_back({n + ".xlsx --header", xlsx, " --header"});
        conversions.push_back({n + ".xls --header", xls, " --header"});
        conversions.push_back({n + ".xlsx", xlsx, ""});
        conversions.push_back({n + ".xlsx block", xlsx, " --rows 3:200 --cols B:I"});
    }
    const fs::path corpus = test_support::corpus_dir();
    if (!corpus.empty()) {
        for (Conversion& c : corpus_conversions(corpus))
            conversions.push_back(std::move(c));
    }

    const fs::path fixture = test_support::source_dir() / "tests/cli/fixtures/converted_tables.tsv";
    const std::map<std::string, std::string> recorded = read_digests(fixture);
    const char* record_to = std::getenv("SHEETWELL_RECORD_DIGESTS");
    std::ofstream record;
    if (record_to) record.open(record_to);
    for (const Conversion& c : conversions) {
        const fs::path table = dir / "out.dbf";
        fs::remove(table);
        const auto run =
            run_command(xls2dbf() + " convert " + q(c.workbook) + " " + q(table) + c.options);
        const std::string digest = table_digest(run, table, dir / "digest.bin");
        if (record_to) {
            record << c.name << '\t' << digest << '\n';
            continue;
        }
        const auto it = recorded.find(c.name);
        ASSERT_NE(it, recorded.end()) << "no digest recorded for " << c.name;
        EXPECT_EQ(digest, it->second) << c.name << "\n" << run.output;
    }
    if (corpus.empty()) GTEST_SKIP() << "no corpus: only the generated workbooks were compared";
}
