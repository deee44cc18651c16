// The delimited text writer checked by Python's csv module: every field it reads back must be the
// value's text, whatever quotes, separators, line breaks or Chinese characters it holds.
#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/variant_text.h"
#include "support/test_support.h"
#include "textexport/csv_saver.h"

namespace {

// Fills the 15 cells row by row: i / 3 gives the row (0 to 4) and i % 3 gives the column (0 to 2),
// so the sample forms 5 rows of 3.
Variant tricky_values() {
    const Variant cells[] = {
        Variant(u"plain"),
        Variant(u"a,b"),
        Variant(u"tab\there"),
        Variant(u"say \"hi\""),
        Variant(u"two\r\nlines"),
        Variant(u"中文，表格"),
        Variant(1.5),
        Variant(-1e-7),
        Variant::date_time(45000.25),
        Variant(true),
        Variant::null(),
        Variant(u" lead and trail "),
        Variant(u"\""),
        Variant(u""),
        Variant(std::int32_t{42}),
    };
    VariantArray a(0, 5, 0, 3);
    for (int i = 0; i < 15; ++i)
        a.at(i / 3, i % 3) = cells[i];
    return Variant(std::move(a));
}

// The fields as Python should read them: unit separator between fields, record separator
// after each row, UTF-8.
std::string expected_fields(const Variant& values) {
    // The unit and record separator characters appear in none of the values, so fields that hold
    // commas, tabs, quotes or line breaks can still be compared exactly. Each expected field is
    // the VariantText of its cell, in UTF-8.
    std::string out;
    const VariantArray& a = values.array();
    for (int r = 0; r < a.count(0); ++r) {
        for (int c = 0; c < a.count(1); ++c) {
            if (c > 0) out += '\x1f';
            out += CodePage::utf16_to_utf8(VariantText(a.at(r, c)));
        }
        out += '\x1e';
    }
    return out;
}

// newline='' is needed for csv.reader to keep the CRLF inside a quoted field as part of that
// field. Python prints the fields with the same separators that expected_fields uses.
std::string python_fields(const std::string& path, const char* encoding, const char* delimiter) {
    const std::string script =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
        "    rows = list(csv.reader(f, delimiter=sys.argv[3]))\n"
        "sys.stdout.buffer.write(''.join('\\x1f'.join(r) + '\\x1e' for r in rows)"
        ".encode('utf-8'))\n";
    auto result =
        test_support::run_command("/usr/bin/python3 -c " + test_support::shell_quote(script) + " " +
                                  test_support::shell_quote(path) + " " + encoding + " " +
                                  test_support::shell_quote(delimiter));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
}

}  // namespace

TEST(CsvSaverInterop, PythonReadsBackEveryField) {
    test_support::TempDir dir;
    const Variant values = tricky_values();
    const std::string expected = expected_fields(values);
    struct Flavour {
        int format;
        const char* encoding;
        const char* delimiter;
    };
    // Formats 5 to 8 are paired with the encoding and delimiter Python must read them with: gbk or
    // utf-16, each with a comma and with a tab.
    for (Flavour f : {Flavour{5, "gbk", ","}, Flavour{6, "gbk", "\t"}, Flavour{7, "utf-16", ","},
                      Flavour{8, "utf-16", "\t"}}) {
        const std::string path = (dir / ("out" + std::to_string(f.format) + ".csv")).string();
        auto saver = make_text_saver(f.format);
        // SaveToFile returns 1 on success. The path is converted to UTF-16 because the saver takes
        // a UTF-16 name.
        ASSERT_EQ(saver->SaveToFile(CodePage::utf8_to_utf16(path), values), 1);
        EXPECT_EQ(python_fields(path, f.encoding, f.delimiter), expected) << f.format;
    }
}
