// What the window's conversion does at the limits of a DBF table, on workbooks written by
// openpyxl (user_workbooks.py): headers alike in their first ten bytes give unique field names,
// and a column whose text no character field holds is refused by name, writing nothing.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "platform/code_page.h"
#include "window_fixture.h"

using gui_test::Window;

namespace {

// The field names stored in a table file's descriptors.
std::vector<std::string> stored_names(const std::filesystem::path& table) {
    const std::vector<std::uint8_t> bytes = test_support::read_file(table);
    std::vector<std::string> names;
    for (std::size_t at = 32; at + 32 <= bytes.size() && bytes[at] != 0x0D; at += 32) {
        std::string name;
        for (std::size_t i = 0; i < 11 && bytes[at + i] != 0; ++i)
            name += static_cast<char>(bytes[at + i]);
        names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(ConversionLimits, HeadersAlikeInTenBytesGiveUniqueFieldNames) {
    test_support::TempDir out;
    Window window;
    window.open_and_convert(gui_test::user_workbook("headers.xlsx"), "3", "3");
    EXPECT_TRUE(window.prompts.messages.empty());
    DataSetTableModel& grid = window.grid();
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("应收账款期"));
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), QStringLiteral("应收账款_2"));
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), QStringLiteral("科目名称"));
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.data(grid.index(1, 1)).toString(), QStringLiteral("400.25"));

    window.save(out / "科目.dbf");
    EXPECT_EQ(window.prompts.message_texts(), std::vector<QString>{QStringLiteral("保存完成...")});
    const auto gbk = [](const char16_t* text) { return CodePage::from_utf16(text, 936); };
    EXPECT_EQ(stored_names(out / "科目.dbf"),
              (std::vector<std::string>{gbk(u"应收账款期"), gbk(u"应收账款_2"), gbk(u"科目名称")}));
}

TEST(ConversionLimits, ColumnTooLongForAFieldIsRefusedByName) {
    Window window;
    Tfrm_main& form = window.form();
    window.open_and_convert(gui_test::user_workbook("long_text.xlsx"), "3", "3");
    EXPECT_EQ(
        window.prompts.message_texts(),
        std::vector<QString>{QStringLiteral("列 C（第 3 列）中的文字长达 65534 字节，超出 dbf "
                                            "字符字段的长度上限，没有生成 dbf 文件...")});
    EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingTableName)));
    EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingCsvName)));
    EXPECT_FALSE(form.converter().dbf_app.Active());
    EXPECT_FALSE(form.btn_save->isEnabled());
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);

    // Without the long row the block converts.
    window.prompts.messages.clear();
    window.set_block("1", "2", "1", "3");
    window.convert();
    EXPECT_TRUE(window.prompts.messages.empty());
    EXPECT_EQ(window.grid().rowCount(), 1);
}
