/*
 * Checks the workbook's sheet list: adding and inserting sheets with default names and ids,
 * finding sheets by position, id and name, and activating them. It also checks which names SetName
 * rejects. Positions are 1-based, and each sheet keeps the id it got when it was made.
 */
#include "workbook/sheet_list.h"

#include <gtest/gtest.h>

#include "platform/regional_settings.h"
#include "workbook/workbook.h"

TEST(SheetList, InsertNamesNumbersAndActivates) {
    TXLSWorkbook book;
    IXLSWorkSheets& sheets = book.Worksheets();
    EXPECT_EQ(sheets.Count(), 0);
    EXPECT_EQ(book.ActiveSheet(), nullptr);
    // Only the first sheet added becomes active; later adds leave the active sheet as it is.
    IXLSWorksheet* first = sheets.Add();
    EXPECT_EQ(book.ActiveSheet(), first);  // the only sheet is activated
    IXLSWorksheet* second = sheets.Add();
    EXPECT_EQ(book.ActiveSheet(), first);
    EXPECT_EQ(second->Name(), u"Sheet2");

    // Insert(1) puts the new sheet first and moves the others down one place. It gets the next
    // name and id, 3.
    IXLSWorksheet* inserted = sheets.Insert(1);
    EXPECT_EQ(inserted->Name(), u"Sheet3");
    EXPECT_EQ(inserted->SheetId(), 3);
    EXPECT_EQ(sheets.Item(1), inserted);
    EXPECT_EQ(first->Index(), 2);
    EXPECT_EQ(second->Index(), 3);
    EXPECT_EQ(sheets.Item(0), nullptr);
    EXPECT_EQ(sheets.Item(4), nullptr);

    // Id 1 belongs to the first sheet added, now at position 2. Unknown ids and names give -1.
    EXPECT_EQ(sheets.IndexOfSheetId(1), 2);
    EXPECT_EQ(sheets.IndexOfSheetId(9), -1);
    EXPECT_EQ(sheets.SheetIdOfName(u"Sheet3"), 3);
    EXPECT_EQ(sheets.IndexOfName(u"sheet1"), -1);  // names compare case-sensitively
    EXPECT_EQ(sheets.IndexOfName(u"Sheet1"), 2);

    // A default name skips names already taken.
    second->SetName(u"Sheet4");
    EXPECT_EQ(sheets.DefaultSheetName(), u"Sheet5");

    // Activate takes a position, marks the sheet selected, and returns false past the last sheet.
    EXPECT_TRUE(sheets.Activate(3));
    EXPECT_EQ(book.ActiveSheet(), second);
    EXPECT_TRUE(second->View().selected);
    EXPECT_FALSE(sheets.Activate(4));
    EXPECT_EQ(second->Select(), 1);
    EXPECT_EQ(book.FirstVisibleTab(), 2);
}

TEST(SheetList, InvalidNamesAreIgnoredSilently) {
    TXLSWorkbook book;
    IXLSWorksheet& one = *book.Worksheets().Add();
    IXLSWorksheet& two = *book.Worksheets().Add();
    const std::u16string name31(31, u'n');
    two.SetName(name31);
    EXPECT_EQ(two.Name(), name31);
    for (const std::u16string& bad :
         {std::u16string(32, u'x'), std::u16string(u"a:b"), std::u16string(u"[x]"),
          std::u16string(u"a/b"), std::u16string(u"a\\b"), std::u16string(u"a?"),
          std::u16string(u"*"), std::u16string(u"Sheet1"), std::u16string()}) {
        two.SetName(bad);
        EXPECT_EQ(two.Name(), name31);
    }
    one.SetName(u"Sheet1");  // its own name is no clash
    EXPECT_EQ(one.Name(), u"Sheet1");
    two.SetName(u"销售");
    EXPECT_EQ(two.Name(), u"销售");
    // A character the ANSI code page lacks is no forbidden character: workbooks written
    // elsewhere keep their sheet names.
    ScopedRegionalSettings latin1({1252, 437, '.', "M/d/yyyy", "h:mm:ss", "h:mm"});
    two.SetName(u"表");
    EXPECT_EQ(two.Name(), u"表");
    two.SetName(u"Blätt?");
    EXPECT_EQ(two.Name(), u"表");
}
