/*
 * Checks how number formats are recognised and listed. is_date_format_text flags a format text as
 * a date or time format. TXLSNumFormatList maps ids to texts, with built-in ids below 164 and
 * custom ids from 164 up. SetFormat overrides an id's text and its date flag, and FindOrAddFormat
 * reuses an id whose text matches before it takes a new one.
 */
#include "workbook/number_formats.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

struct DateRuleCase {
    const char16_t* text;
    bool date;
};

class DateRule : public ::testing::TestWithParam<DateRuleCase> {};

TEST_P(DateRule, LooksForDoubledDateAndTimeLetters) {
    EXPECT_EQ(is_date_format_text(GetParam().text), GetParam().date)
        << CodePage::utf16_to_utf8(GetParam().text);
}

// A run of two or more date or time letters counts, in either case, inside quotes or after a
// bracketed prefix. Single letters alone, as in "d/m/y", do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateRule,
    ::testing::Values(DateRuleCase{u"yyyy-mm-dd", true}, DateRuleCase{u"h:mm:ss", true},
                      DateRuleCase{u"mmm", true}, DateRuleCase{u"yyyy/m/d", true},
                      DateRuleCase{u"[h]:mm:ss", true}, DateRuleCase{u"HH", true},
                      DateRuleCase{u"0.00 \"mm\"", true},  // quoted text counts too
                      DateRuleCase{u"[$-F800]dddd", true}, DateRuleCase{u"yyyy年m月d日", true},
                      DateRuleCase{u"d/m/y", false}, DateRuleCase{u"d-m-y", false},
                      DateRuleCase{u"0.00", false}, DateRuleCase{u"General", false},
                      DateRuleCase{u"#,##0", false}, DateRuleCase{u"", false},
                      // 丏 is 81 44 in GBK: its trail byte and the "d" after it read as "DD".
                      DateRuleCase{u"丏d", true}, DateRuleCase{u"丏", false}));

// Ids without a built-in text, such as 30 or 164, give the empty text, and so do negative ids.
TEST(NumFormatList, HasTheBuiltInTexts) {
    TXLSNumFormatList list;
    EXPECT_EQ(list.FormatText(0), u"General");
    EXPECT_EQ(list.FormatText(2), u"0.00");
    EXPECT_EQ(list.FormatText(5), u"\"$\"#,##0_);(\"$\"#,##0)");
    EXPECT_EQ(list.FormatText(13), u"# ?\?/??");
    EXPECT_EQ(list.FormatText(14), u"YYYY/M/D");
    EXPECT_EQ(list.FormatText(22), u"YYYY/M/D H:mm");
    EXPECT_EQ(list.FormatText(43), u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)");
    EXPECT_EQ(list.FormatText(49), u"@");
    EXPECT_EQ(list.FormatText(30), u"");
    EXPECT_EQ(list.FormatText(164), u"");
    EXPECT_EQ(list.FormatText(-1), u"");
    EXPECT_TRUE(list.CustomFormats().empty());
    EXPECT_EQ(list.NextCustomId(), 164);
}

// Ids 14 and 22 follow the regional short date and time. Date letters are upper-cased, AMPM
// becomes AM/PM, and 22 joins the date and the time with a space.
TEST(NumFormatList, TakesTheRegionalDateAndTimeFormats) {
    RegionalSettings s;
    s.short_date_format = "d/M/yyyy";
    s.short_time_format = "h:mm AMPM";
    ScopedRegionalSettings scope(s);
    TXLSNumFormatList list;
    EXPECT_EQ(list.FormatText(14), u"D/M/YYYY");
    EXPECT_EQ(list.FormatText(22), u"D/M/YYYY h:mm AM/PM");
}

TEST(NumFormatList, FlagsTheBuiltInDateFormats) {
    TXLSNumFormatList list;
    for (int id = 0; id < 200; ++id) {
        const bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
        EXPECT_EQ(list.IsDateFormatId(id), date) << id;
    }
    EXPECT_FALSE(list.IsDateFormatId(-5));
}

TEST(NumFormatList, OwnFormatsOverrideAndCarryTheirDateFlag) {
    TXLSNumFormatList list;
    // Setting 176 a second time replaces its entry, so the overridden 14 and 176 make two custom
    // entries.
    list.SetFormat(176, u"yyyy/m/d");
    EXPECT_TRUE(list.IsDateFormatId(176));
    EXPECT_EQ(list.FormatText(176), u"yyyy/m/d");
    list.SetFormat(14, u"0.0");
    EXPECT_FALSE(list.IsDateFormatId(14));
    EXPECT_EQ(list.FormatText(14), u"0.0");
    list.SetFormat(176, u"0.00");
    EXPECT_FALSE(list.IsDateFormatId(176));
    EXPECT_EQ(list.CustomFormats().size(), 2u);
}

TEST(NumFormatList, FindOrAddFormatPrefersExistingFormats) {
    TXLSNumFormatList list;
    // "0.00" is built-in 2 and takes no id. A repeated text finds its first id, and "YYYY/M/D"
    // finds built-in 14, so only 164 and 165 are used.
    EXPECT_EQ(list.FindOrAddFormat(u"0.00"), 2);
    EXPECT_EQ(list.FindOrAddFormat(u"0.000"), 164);
    EXPECT_EQ(list.FindOrAddFormat(u"0.000"), 164);
    EXPECT_EQ(list.FindOrAddFormat(u"yyyy-mm-dd"), 165);
    EXPECT_TRUE(list.IsDateFormatId(165));
    EXPECT_FALSE(list.IsDateFormatId(164));
    EXPECT_EQ(list.FindOrAddFormat(u"YYYY/M/D"), 14);
    EXPECT_EQ(list.NextCustomId(), 166);
}

TEST(NumFormatList, FindOrAddFormatLeavesAFilesOwnIdsAlone) {
    TXLSNumFormatList list;
    // 164 and 165 hold the file's own texts, so a new text goes to 166. "0.00" no longer matches
    // 2, whose text is now "0.0000".
    list.SetFormat(164, u"0.0%");
    list.SetFormat(165, u"#,##0.0");
    list.SetFormat(2, u"0.0000");  // a redefined built-in no longer shows its built-in text
    EXPECT_EQ(list.FindOrAddFormat(u"#,##0.0"), 165);
    EXPECT_EQ(list.FindOrAddFormat(u"0.00"), 166);
    EXPECT_EQ(list.FormatText(164), u"0.0%");
    EXPECT_EQ(list.FindOrAddFormat(u"0.0000"), 2);
}
