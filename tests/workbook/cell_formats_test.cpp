/*
 * Tests TXLSStyleXFs, a list of format entries with their own lists of fonts, borders, fills,
 * styles and number formats. A new list holds a fixed default set of 21 entries. A non-style entry
 * resolves each attribute group from itself or from its parent style, using the used-attribute
 * bits. Each setter returns the position of an equal copy already present, or of a newly added
 * one, and moves one use count from the old position to the new. Later tests cover ClearStyles and
 * the defaults reloaded for a reader. The last tests cover the output numbering built by
 * CreateReferredList, which skips unused entries and, with unique keys, merges equal ones.
 */
#include "workbook/cell_formats.h"

#include <gtest/gtest.h>

namespace {

// Builds a non-style entry: locked without the style flag, based on parent, with the given used
// bits; every other field keeps its default.
TXLSStyleXF cell_xf(int parent, std::uint8_t used = 0) {
    TXLSStyleXF xf;
    xf.ParentXF = parent;
    xf.Protection = kProtectionLocked;
    xf.UsedAttributes = used;
    return xf;
}

}  // namespace

TEST(StyleXFs, NewListHoldsTheDefaultSet) {
    TXLSStyleXFs xfs;
    // All 21 default entries are fixed, and none counts as in use.
    ASSERT_EQ(xfs.Count(), 21);
    EXPECT_EQ(xfs.FixedCount(), 21);
    EXPECT_EQ(xfs.InUse(), 0);
    const int fonts[21] = {0, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    for (int i = 0; i < 21; ++i) {
        const TXLSStyleXF& xf = *xfs.KeyAt(i);
        EXPECT_EQ(xf.Font, fonts[i]) << i;
        EXPECT_EQ(xf.VerticalAlignment, 2) << i;
        // Position 15 is the only non-style entry in the default set: parent 0, locked without the
        // style flag, no used bits.
        if (i == 15) {
            EXPECT_EQ(xf.ParentXF, 0);
            EXPECT_EQ(xf.Protection, kProtectionLocked);
            EXPECT_EQ(xf.UsedAttributes, 0);
            continue;
        }
        EXPECT_EQ(xf.ParentXF, -1) << i;
        EXPECT_EQ(xf.Protection, kProtectionLocked | kProtectionStyleXF) << i;
        // The used bits differ by range: none at 0, one mask for 1 to 14, another for 16 to 20.
        EXPECT_EQ(xf.UsedAttributes, i == 0 ? 0 : i <= 14 ? 0xF4 : 0x3E) << i;
    }
    // Positions 16 to 20 carry these number formats in this order.
    const int number_formats[5] = {44, 42, 9, 43, 41};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(xfs.KeyAt(16 + i)->NumFormat, number_formats[i]);

    ASSERT_EQ(xfs.Fonts().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(xfs.Fonts().KeyAt(i)->Name, u"Arial");
        EXPECT_EQ(xfs.Fonts().KeyAt(i)->Height, 200);
        EXPECT_EQ(xfs.Fonts().KeyAt(i)->Color, TXLSStyleColor::indexed(0x7FFF));
    }
    ASSERT_EQ(xfs.Borders().Count(), 1);
    EXPECT_EQ(*xfs.Borders().KeyAt(0), TXLSStyleBorder{});
    ASSERT_EQ(xfs.Fills().Count(), 2);
    EXPECT_EQ(xfs.Fills().KeyAt(0)->Pattern, 0);
    EXPECT_EQ(xfs.Fills().KeyAt(1)->Pattern, 17);

    // Items() must equal these six styles in exactly this order.
    const std::vector<TXLSStyle> styles = {{3, 19, -1, {}}, {4, 16, -1, {}}, {6, 20, -1, {}},
                                           {7, 17, -1, {}}, {5, 18, -1, {}}, {0, 0, -1, {}}};
    EXPECT_EQ(xfs.Styles().Items(), styles);
    // Custom formats 5 to 8 start out as the built-in text for the same ids.
    ASSERT_EQ(xfs.NumFormats().CustomFormats().size(), 4u);
    for (int id = 5; id <= 8; ++id)
        EXPECT_EQ(xfs.NumFormats().CustomFormats().at(id), xfs.NumFormats().BuiltInText(id));
}

TEST(StyleXFs, DefaultCellFormatIsNoDate) {
    TXLSStyleXFs xfs;
    // Position 15 resolves to number format 0, which is not a date; position 18 resolves to 9 from
    // the default set.
    EXPECT_EQ(xfs.NumFormatOf(15), 0);
    EXPECT_FALSE(xfs.IsDateFormat(15));
    EXPECT_EQ(xfs.IsDateFormat(0), xfs.IsDateFormat(15));
    EXPECT_EQ(xfs.NumFormatOf(18), 9);
    EXPECT_FALSE(xfs.IsDateFormat(500));  // no such format: a default cell format
}

TEST(StyleXFs, DateFlagFollowsTheResolvedNumberFormat) {
    TXLSStyleXFs xfs;
    // Format 176 is reached three ways: at 21 directly by a cell entry with its used bit set, at
    // 22 by a style, and at 23 through that style by a cell entry without the bit.
    xfs.NumFormats().SetFormat(176, u"yyyy/m/d");
    TXLSStyleXF own = cell_xf(0, kUsedNumFormat);
    own.NumFormat = 176;
    xfs.PutAt(21, own);
    TXLSStyleXF style;
    style.ParentXF = -1;
    style.Protection = kProtectionLocked | kProtectionStyleXF;
    style.NumFormat = 176;
    xfs.PutAt(22, style);
    xfs.PutAt(23, cell_xf(22));  // inherits 176 from its style
    // The number-format group resolves from the parent only when neither entry sets its used bit.
    // Here the parent's bit is set, so 24 keeps its own default format, which is no date.
    xfs.PutAt(24, cell_xf(21));  // the parent's used bit leaves the group to the cell
    for (int xf : {21, 22, 23})
        EXPECT_TRUE(xfs.IsDateFormat(xf)) << xf;
    EXPECT_FALSE(xfs.IsDateFormat(24));
    EXPECT_FALSE(xfs.IsDateFormat(15));
}

struct ResolveCase {
    std::uint8_t own_used;
    std::uint8_t parent_used;
    int expected_font;
};

class AttributeResolution : public ::testing::TestWithParam<ResolveCase> {};

// A cell entry takes its own Font and Border when its own used bit or the parent style's used bit
// for that group is set; otherwise it takes the parent's value. The grandparent's 9 never appears,
// so resolution looks only one level up.
TEST_P(AttributeResolution, LooksAtTheParentStyleOnce) {
    TXLSStyleXFs xfs;
    TXLSStyleXF grandparent;  // never consulted
    grandparent.ParentXF = -1;
    grandparent.Font = 9;
    grandparent.Border = 9;
    xfs.PutAt(21, grandparent);
    TXLSStyleXF parent;
    parent.ParentXF = 21;
    parent.Protection = kProtectionStyleXF;
    parent.Font = 3;
    parent.Border = 3;
    parent.UsedAttributes = GetParam().parent_used;
    xfs.PutAt(22, parent);
    TXLSStyleXF child = cell_xf(22, GetParam().own_used);
    child.Font = 5;
    child.Border = 5;
    xfs.PutAt(23, child);
    EXPECT_EQ(xfs.FontOf(23), GetParam().expected_font);
    // Font and border share the expected value because each case sets the same bits for both
    // groups.
    EXPECT_EQ(xfs.BorderOf(23), GetParam().expected_font);
}

// Own bits alone give 5, no bits give the style's 3, the style's bits alone give 5, and both give
// 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeResolution,
    ::testing::Values(ResolveCase{kUsedFont | kUsedBorder, 0, 5},  // own group set
                      ResolveCase{0, 0, 3},                        // the style's value
                      ResolveCase{0, kUsedFont | kUsedBorder, 5},  // the style leaves it
                      ResolveCase{kUsedFont | kUsedBorder, kUsedFont | kUsedBorder, 5}));

// A parent below zero is read as position 0. The orphan has no used bits, so it takes Fill 1 from
// entry 0 rather than its own 0.
TEST(StyleXFs, ParentBelowZeroCountsAsZero) {
    TXLSStyleXFs xfs;
    xfs.PutAt(0, [] {
        TXLSStyleXF x;
        x.ParentXF = -1;
        x.Fill = 1;
        return x;
    }());
    TXLSStyleXF orphan = cell_xf(-1);
    orphan.Fill = 0;
    xfs.PutAt(21, orphan);
    EXPECT_EQ(xfs.FillOf(21), 1);
}

TEST(StyleXFs, ProtectionComesFromTheStyleUnlessUsed) {
    TXLSStyleXFs xfs;
    // Entry 15 has no protection bit, so its protection comes from style 0.
    EXPECT_EQ(xfs.ProtectionOf(15), xfs.KeyAt(0)->Protection);
    // The new position sets the protection used bit, so its own value wins.
    const int hidden = xfs.SetProtection(15, kProtectionHidden);
    EXPECT_EQ(xfs.ProtectionOf(hidden), kProtectionHidden);
}

TEST(StyleXFs, SettingADateFormatRegistersOneSharedCopy) {
    TXLSStyleXFs xfs;
    // The first change to a default entry adds a copy at 21, the first position past the fixed
    // part. The same change again finds that copy and adds a use instead of a second copy.
    EXPECT_EQ(xfs.SetNumFormat(15, 14), 21);  // the first counted position
    EXPECT_EQ(xfs.UseCount(21), 1);
    EXPECT_EQ(xfs.SetNumFormat(15, 14), 21);
    EXPECT_EQ(xfs.UseCount(21), 2);
    // Three requests end up as three uses of one copy.
    EXPECT_EQ(xfs.SetNumFormat(0, 14), 21);  // 0 stands for 15
    EXPECT_EQ(xfs.UseCount(21), 3);
    EXPECT_TRUE(xfs.IsDateFormat(21));
    const TXLSStyleXF& copy = *xfs.KeyAt(21);
    // The copy is based on style 0 and marks only the number-format group as its own.
    EXPECT_EQ(copy.ParentXF, 0);
    EXPECT_EQ(copy.UsedAttributes, kUsedNumFormat);
    EXPECT_EQ(xfs.Count(), 22);
    // InUse counts positions holding uses; only 21 does.
    EXPECT_EQ(xfs.InUse(), 1);
}

TEST(StyleXFs, SettersMoveTheHoldersUse) {
    TXLSStyleXFs xfs;
    const int date = xfs.SetNumFormat(15, 14);
    // Changing 21 adds 22 and moves the single use from 21 to 22, leaving 21 unused.
    const int wrapped = xfs.SetWrapText(date, true);
    EXPECT_EQ(wrapped, 22);
    EXPECT_EQ(xfs.UseCount(date), 0);
    EXPECT_EQ(xfs.UseCount(wrapped), 1);
    EXPECT_EQ(xfs.InUse(), 1);
    // A setter whose value is already in effect returns the same position and leaves the counts
    // alone; 0 with wrap off is such a case.
    EXPECT_EQ(xfs.SetWrapText(wrapped, true), wrapped);  // already wraps
    EXPECT_EQ(xfs.UseCount(wrapped), 1);
    EXPECT_EQ(xfs.SetWrapText(0, false), 0);
    // The copy keeps 21's number-format bit and adds the alignment bit for wrap.
    EXPECT_EQ(xfs.KeyAt(wrapped)->UsedAttributes, kUsedNumFormat | kUsedAlignment);
    // A second cell taking the same steps finds both copies again.
    EXPECT_EQ(xfs.SetNumFormat(0, 14), date);
    EXPECT_EQ(xfs.UseCount(date), 1);
    // Each lookup finds an existing copy, so the count stays at 23.
    EXPECT_EQ(xfs.SetWrapText(date, true), wrapped);
    EXPECT_EQ(xfs.UseCount(date), 0);
    EXPECT_EQ(xfs.UseCount(wrapped), 2);
    EXPECT_EQ(xfs.Count(), 23);
}

TEST(StyleXFs, CopyOfAStyleBecomesACellFormatBasedOnIt) {
    TXLSStyleXFs xfs;
    // Changing a style entry adds a non-style copy based on it: parent 18, plain locked
    // protection, the style's number format 9 kept, and font 3 set.
    const int xf = xfs.SetFont(18, 3);
    ASSERT_EQ(xf, 21);
    const TXLSStyleXF& copy = *xfs.KeyAt(xf);
    EXPECT_EQ(copy.ParentXF, 18);
    EXPECT_FALSE(copy.is_style());
    EXPECT_EQ(copy.Protection, kProtectionLocked);
    EXPECT_EQ(copy.NumFormat, 9);
    EXPECT_EQ(xfs.FontOf(xf), 3);
    EXPECT_EQ(xfs.NumFormatOf(xf), 9);
}

TEST(StyleXFs, EverySetterChangesItsOwnField) {
    TXLSStyleXFs xfs;
    auto changed = [&](int xf) { return *xfs.KeyAt(xf); };
    // Each setter on 15 adds its own copy with only that field changed. Ten setters plus the
    // hidden protection make the 11 additions counted at the end.
    EXPECT_EQ(changed(xfs.SetBorder(15, 1)).Border, 1);
    EXPECT_EQ(changed(xfs.SetFill(15, 1)).Fill, 1);
    EXPECT_EQ(changed(xfs.SetHorizontalAlignment(15, 2)).HorizontalAlignment, 2);
    EXPECT_EQ(changed(xfs.SetVerticalAlignment(15, 0)).VerticalAlignment, 0);
    EXPECT_EQ(changed(xfs.SetRotation(15, 90)).Rotation, 90);
    EXPECT_EQ(changed(xfs.SetIndent(15, 3)).Indent, 3);
    EXPECT_TRUE(changed(xfs.SetShrinkToFit(15, true)).ShrinkToFit);
    EXPECT_EQ(changed(xfs.SetReadingOrder(15, 2)).ReadingOrder, 2);
    EXPECT_TRUE(changed(xfs.SetJustifyLastLine(15, true)).JustifyLastLine);
    EXPECT_EQ(changed(xfs.SetRelativeIndent(15, -1)).RelativeIndent, -1);
    const TXLSStyleXF hidden = changed(xfs.SetProtection(15, kProtectionHidden));
    EXPECT_EQ(hidden.Protection, kProtectionHidden);
    EXPECT_EQ(hidden.UsedAttributes, kUsedProtection);
    // Setting the protection 15 already resolves to returns 15 itself and adds nothing.
    EXPECT_EQ(xfs.SetProtection(15, kProtectionLocked | kProtectionStyleXF), 15);
    EXPECT_EQ(xfs.Count(), 21 + 11);
}

TEST(StyleXFs, ClearStylesEmptiesForAReader) {
    TXLSStyleXFs xfs;
    // State is added first so the test shows that ClearStyles removes entries, fonts, borders,
    // fills, styles and custom formats alike.
    xfs.SetNumFormat(15, 14);
    xfs.NumFormats().FindOrAddFormat(u"0.000");
    xfs.Fonts().SetFixedCount(9);
    xfs.ClearStyles();
    EXPECT_EQ(xfs.Count(), 0);
    // After clearing, the fixed part is 16 entries and 4 fonts, and custom ids restart at 164.
    EXPECT_EQ(xfs.FixedCount(), 16);
    EXPECT_EQ(xfs.InUse(), 0);
    EXPECT_EQ(xfs.Fonts().Count(), 0);
    EXPECT_EQ(xfs.Fonts().FixedCount(), 4);
    EXPECT_EQ(xfs.Borders().Count(), 0);
    EXPECT_EQ(xfs.Fills().Count(), 0);
    EXPECT_EQ(xfs.Styles().Count(), 0);
    EXPECT_TRUE(xfs.NumFormats().CustomFormats().empty());
    EXPECT_EQ(xfs.NumFormats().NextCustomId(), 164);
    // The first 16 formats a reader loads carry no use count.
    for (int i = 0; i <= 16; ++i)
        xfs.PutAt(i, cell_xf(0));
    EXPECT_EQ(xfs.UseCount(15), 0);
    EXPECT_EQ(xfs.UseCount(16), 1);
    // ResetFills restores the two default fills on an emptied list.
    xfs.ResetFills();
    EXPECT_EQ(xfs.Fills().Count(), 2);
    EXPECT_EQ(xfs.Fills().KeyAt(1)->Pattern, 17);
}

TEST(StyleXFs, ResetToDefaultsXlsxUsesCalibri) {
    TXLSStyleXFs xfs;
    xfs.ClearStyles();
    // This swaps the default fonts to Calibri at 220 in place of Arial at 200 but keeps the fixed
    // count of 16; ResetToDefaults then restores Arial.
    xfs.ResetToDefaultsXLSX();
    ASSERT_EQ(xfs.Fonts().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(xfs.Fonts().KeyAt(i)->Name, u"Calibri");
        EXPECT_EQ(xfs.Fonts().KeyAt(i)->Height, 220);
    }
    EXPECT_EQ(xfs.Fonts().DefaultKey().Name, u"Calibri");
    EXPECT_EQ(xfs.Count(), 21);
    EXPECT_EQ(xfs.FixedCount(), 16);  // the reader's fixed part stays
    EXPECT_EQ(xfs.NumFormats().CustomFormats().size(), 4u);
    xfs.ResetToDefaults();
    EXPECT_EQ(xfs.Fonts().KeyAt(0)->Name, u"Arial");
}

TEST(StyleXFs, OutputNumberingSkipsUnusedFormats) {
    TXLSStyleXFs xfs;
    const int date = xfs.SetNumFormat(15, 14);        // 21, one use
    const int wrapped = xfs.SetWrapText(date, true);  // 22; 21 loses its use
    const int bordered = xfs.SetBorder(15, 1);        // 23
    // Unused entries past the fixed part get output index 0 and are left out, and later entries
    // shift down: 22 goes out at 21 and 23 at 22. Position 0 and negative positions also give 0.
    xfs.CreateReferredList();
    EXPECT_EQ(xfs.OutputList().size(), 23u);
    EXPECT_EQ(xfs.XFOutputIndex(15), 15);
    EXPECT_EQ(xfs.XFOutputIndex(date), 0);  // left out
    EXPECT_EQ(xfs.OutputPosition(date), 0);
    EXPECT_EQ(xfs.XFOutputIndex(wrapped), 21);
    EXPECT_EQ(xfs.XFOutputIndex(bordered), 22);
    EXPECT_EQ(xfs.XFOutputIndex(0), 0);
    EXPECT_EQ(xfs.XFOutputIndex(-3), 0);
}

TEST(StyleXFs, UniqueKeysShareTheEarlierOutputPosition) {
    TXLSStyleXFs xfs;
    xfs.PutAt(21, cell_xf(0, kUsedFont));
    xfs.PutAt(22, cell_xf(0, kUsedFont));  // equal to 21, both in use
    xfs.PutAt(23, *xfs.KeyAt(15));         // equal to a fixed entry
    xfs.SetUniqueKeys(true);
    xfs.CreateReferredList();
    // OutputPosition is one above the output index here. With unique keys, equal entries share the
    // earliest output position: 22 goes with 21 and 23 with fixed 15, so only one entry is added
    // and the list holds 22 items.
    EXPECT_EQ(xfs.OutputPosition(21), 22);
    EXPECT_EQ(xfs.OutputPosition(22), 22);
    EXPECT_EQ(xfs.OutputPosition(23), 16);
    EXPECT_EQ(xfs.OutputList().size(), 22u);
    xfs.SetUniqueKeys(false);
    xfs.CreateReferredList();
    // Without unique keys, 22 and 23 each get their own position again.
    EXPECT_EQ(xfs.OutputPosition(22), 23);
    EXPECT_EQ(xfs.OutputPosition(23), 24);
}

TEST(StyleFonts, OutputIndexSkipsFourAndUnusedFonts) {
    TXLSStyleXFs xfs;
    TXLSStyleFont bold;
    bold.Bold = true;
    TXLSStyleFont italic;
    italic.Italic = true;
    xfs.Fonts().PutAt(4, bold);
    xfs.Fonts().PutAt(5, italic);
    xfs.Fonts().ReleaseUse(4);  // nobody uses the bold font
    // Fonts 0 to 3 map to themselves and the unused font 4 maps to 0. Font 5 keeps index 5, so
    // index 4 is never handed out.
    xfs.Fonts().CreateReferredList();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(xfs.Fonts().FontOutputIndex(i), i);
    EXPECT_EQ(xfs.Fonts().FontOutputIndex(4), 0);
    EXPECT_EQ(xfs.Fonts().FontOutputIndex(5), 5);
}
