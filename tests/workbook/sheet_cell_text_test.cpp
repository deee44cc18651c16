// Display texts of cells: each kind of value, date-formatted numbers by the codes of their number
// format, and the date and time codes one by one.
#include "workbook/sheet_cell_text.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "workbook/cell_formats.h"
#include "workbook/number_format_text.h"
#include "workbook/number_formats.h"
#include "workbook/range.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// One cell case: a label for failure messages, the value, an optional format, the expected text
// and the expected alignment.
struct DisplayCase {
    const char* what;
    Variant value;
    const char16_t* format;  // a number format given to the cell; nullptr for none
    const char16_t* text;
    CellAlign align;
};

}  // namespace

// Strings align left, numbers right and Booleans centre. A number without a format takes the
// general form, where 0.00001 shows as 1E-5.
TEST(CellDisplay, ShowsEachKindOfValueAsASpreadsheetDoes) {
    const DisplayCase cases[] = {
        {"string", Variant(u"姓名"), nullptr, u"姓名", CellAlign::left},
        {"number", Variant(3.5), nullptr, u"3.5", CellAlign::right},
        {"small number", Variant(0.00001), nullptr, u"1E-5", CellAlign::right},
        {"Boolean", Variant(true), nullptr, u"TRUE", CellAlign::center},
        {"date", Variant(45296.0), u"yyyy\"年\"m\"月\"d\"日\"", u"2024年1月5日", CellAlign::right},
        {"time", Variant(0.75), u"h:mm AM/PM", u"6:00 PM", CellAlign::right},
    };
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSStyleXFs& styles = book.Styles();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const DisplayCase& c = cases[i];
        // Item is 1-based, while SetCellXF and cell_display take a 0-based row and column, so row
        // i + 1 here is row i below.
        sheet.Cells()->Item(i + 1, 1)->SetValue(c.value);
        if (c.format != nullptr) {
            // The format text gets a built-in or new custom id. The style index returned by
            // SetNumFormat(15, id) is set on the cell.
            const int id = styles.NumFormats().FindOrAddFormat(c.format);
            sheet.SetCellXF(i, 0, styles.SetNumFormat(15, id));
        }
        const CellDisplay shown = cell_display(sheet, i, 0);
        EXPECT_EQ(shown.text, std::u16string(c.text)) << c.what;
        EXPECT_EQ(shown.align, c.align) << c.what;
    }
    // A cell never written shows an empty text aligned left.
    const CellDisplay nothing = cell_display(sheet, 100, 3);
    EXPECT_TRUE(nothing.text.empty());
    EXPECT_EQ(nothing.align, CellAlign::left);
}

// One case: a format, a serial day number whose fraction is the time of day, and the expected
// text.
struct DateCase {
    const char16_t* format;
    double serial;
    const char16_t* text;
};

// Googletest calls PrintTo to name a failing parameter, so the UTF-16 format is shown as UTF-8.
void PrintTo(const DateCase& c, std::ostream* out) {
    *out << CodePage::utf16_to_utf8(c.format) << " " << c.serial;
}

class DateFormats : public ::testing::TestWithParam<DateCase> {};

// "m" after an hour or before seconds means minutes, and otherwise month. AM/PM and a/p give
// 12-hour time, [h] counts hours past one day, and ".00" adds hundredths of a second. A locale
// prefix, a colour, an escaped "-" and a second section are all handled. Formats without date
// codes and serials that are negative or too large give the empty text.
TEST_P(DateFormats, WriteTheDateAndTimeCodes) {
    EXPECT_EQ(format_date_time(GetParam().format, GetParam().serial),
              std::u16string(GetParam().text));
}

// 45296.75 is Friday 5 January 2024, 18:00.
INSTANTIATE_TEST_SUITE_P(
    Codes, DateFormats,
    ::testing::Values(
        DateCase{u"yyyy-mm-dd", 45296.75, u"2024-01-05"},
        DateCase{u"yy/m/d h:mm", 45296.75, u"24/1/5 18:00"}, DateCase{u"m/d/yy", 45296, u"1/5/24"},
        DateCase{u"mmm d, yyyy", 45296, u"Jan 5, 2024"},
        DateCase{u"dddd mmmm dd", 45296, u"Friday January 05"},
        DateCase{u"hh:mm:ss", 45296.75 + 1.0 / 86400, u"18:00:01"},
        DateCase{u"h:mm:ss.00", 0.5 + 0.123 / 86400, u"12:00:00.12"},
        DateCase{u"mm:ss", 0.5 + 61.0 / 86400, u"01:01"}, DateCase{u"h AM/PM", 0.0, u"12 AM"},
        DateCase{u"h a/p", 0.5, u"12 p"}, DateCase{u"[h]:mm", 1.5, u"36:00"},
        DateCase{u"[$-804]yyyy\"年\"m\"月\"", 45296, u"2024年1月"},
        DateCase{u"[Red]d\\-m;@", 45296, u"5-1"},
        DateCase{u"h:mm", 0.99999999, u"0:00"},  // rounds into the next day
        DateCase{u"General", 45296, u""}, DateCase{u"yyyy", -1, u""}, DateCase{u"yyyy", 3e6, u""}));

struct NumberCase {
    const char16_t* format;
    double value;
    const char16_t* text;  // nullptr: left to the general form
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << CodePage::utf16_to_utf8(c.format) << " " << c.value;
}

class NumberFormats : public ::testing::TestWithParam<NumberCase> {};

// format_number gives no value for formats it does not handle, and such cases expect none.
TEST_P(NumberFormats, WriteTheDigitPlacesAndTexts) {
    const std::optional<std::u16string> text = format_number(GetParam().format, GetParam().value);
    if (GetParam().text == nullptr) {
        EXPECT_FALSE(text.has_value()) << CodePage::utf16_to_utf8(*text);
    } else {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, std::u16string(GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NumberFormats,
    ::testing::Values(
        NumberCase{u"0.00", 87816.5, u"87816.50"}, NumberCase{u"0.00", -0.004, u"0.00"},
        NumberCase{u"0.00", 2.675, u"2.68"}, NumberCase{u"0", 2.5, u"3"},
        NumberCase{u"#,##0", 1234567.8, u"1,234,568"},
        NumberCase{u"#,##0.00", -1234.5, u"-1,234.50"},
        NumberCase{u"#,##0.00_);(#,##0.00)", -1234.5, u"(1,234.50)"},
        NumberCase{u"#,##0.00_);(#,##0.00)", 12, u"12.00 "}, NumberCase{u"0.0%", 0.1234, u"12.3%"},
        NumberCase{u"0%", 1, u"100%"}, NumberCase{u"0.00E+00", 12345, u"1.23E+04"},
        NumberCase{u"0.0E+0", 0.000123, u"1.2E-4"}, NumberCase{u"0.00E+00", 9.999, u"1.00E+01"},
        NumberCase{u"0E+00", 9.6, u"1E+01"}, NumberCase{u"0.00", 0.005, u"0.01"},
        NumberCase{u"\"¥\"#,##0.00", 5, u"¥5.00"}, NumberCase{u"[$¥-804]#,##0.00", 5, u"¥5.00"},
        NumberCase{u"[Red]0.00", 1.5, u"1.50"}, NumberCase{u"#,##0,\"K\"", 1234567, u"1,235K"},
        NumberCase{u"0.###", 1.5, u"1.5"}, NumberCase{u"0.0??", 1.5, u"1.5  "},
        NumberCase{u"#.##", 0.5, u".5"}, NumberCase{u"00000", 42, u"00042"},
        NumberCase{u"0 \"件\"", 12, u"12 件"}, NumberCase{u"0;-0;\"零\"", 0, u"零"},
        NumberCase{u";;;", 3, u""}, NumberCase{u"0.00;;", -2, u""},
        NumberCase{u"\"Yes\"", 1, u"Yes"}, NumberCase{u"General", 1.5, nullptr},
        NumberCase{u"# ?/?", 1.5, nullptr}, NumberCase{u"[>100]0;0.00", 5, nullptr},
        NumberCase{u"00000000000000000000000000000000000000000000000000000000000000000000", 1,
                   nullptr},
        NumberCase{u"0.00", 1.0 / 0.0, nullptr}));

// Built-in ids go straight to SetNumFormat without FindOrAddFormat.
TEST(CellDisplay, NumbersFollowTheirNumberFormat) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSStyleXFs& styles = book.Styles();
    sheet.Cells()->Item(1, 1)->SetValue(Variant(87816.5));
    sheet.SetCellXF(0, 0, styles.SetNumFormat(15, 2));  // built-in 2: 0.00
    sheet.Cells()->Item(2, 1)->SetValue(Variant(0.25));
    sheet.SetCellXF(1, 0, styles.SetNumFormat(15, 9));  // built-in 9: 0%
    sheet.Cells()->Item(3, 1)->SetValue(Variant(0.125));
    EXPECT_EQ(cell_display(sheet, 0, 0).text, u"87816.50");
    EXPECT_EQ(cell_display(sheet, 1, 0).text, u"25%");
    EXPECT_EQ(cell_display(sheet, 2, 0).text, u"0.125");  // General
}
