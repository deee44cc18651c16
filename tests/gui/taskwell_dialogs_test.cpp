// Taskwell's three dialogs on their own, offscreen: the Excel parameters dialog (sheets, proposed
// ends, the checks of OK in order with their focus), the field mapping dialog with its grid
// (prefill, type picks, masks, the checks of OK, FieldMap) and the import dialog (timer, progress,
// summary, error path).
#include <gtest/gtest.h>

#include <QRegularExpressionValidator>

#include "batch/excel_lib.h"
#include "batch/window/ts_grid_lib.h"
#include "platform/code_page.h"
#include "taskwell_fixture.h"
#include "window_fixture.h"

using taskwell_test::qstr;
using taskwell_test::task_workbook;

namespace {

std::string gbk(const char16_t* text) {
    return CodePage::from_utf16(text, 936);
}

// The Excel parameters dialog shown for people.xlsx.
struct ExcelDialog {
    ExcelDialog() : form(prompts) {
        form.SetFileName(qstr(task_workbook("people.xlsx")));
        form.FormShow();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
    }
    ScriptedPrompts prompts;
    TfrmExcel form;
};

// The field mapping dialog shown for a sheet (by default "人员" of people.xlsx).
struct DbfDialog {
    DbfDialog(int start_row, int start_col, int end_col, const char* workbook = "people.xlsx",
              QString sheet = QStringLiteral("人员"))
        : form(prompts) {
        form.FExcelFile = qstr(task_workbook(workbook));
        form.FSheetName = sheet;
        form.FStartRow = start_row;
        form.FStartCol = start_col;
        form.FEndCol = end_col;
        form.FormShow();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
    }
    QString cell(const char16_t* heading, int row) const {
        return form.TsGrid1->CellText(form.col(heading), row);
    }
    void set(const char16_t* heading, int row, const QString& value) {
        form.TsGrid1->SetCell(form.col(heading), row, value);
    }
    bool locked(const char16_t* heading, int row) const {
        return form.TsGrid1->CellReadOnly(form.col(heading), row);
    }
    ScriptedPrompts prompts;
    TfrmDbf form;
};

}  // namespace

TEST(TaskwellExcelDialog, ListsTheSheetsWithTheActiveOneAndProposesItsSize) {
    ExcelDialog d;
    TfrmExcel& f = d.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("设置 Excel 参数"));
    ASSERT_EQ(f.CBoxSheet->count(), 3);
    EXPECT_EQ(f.CBoxSheet->itemText(0), QStringLiteral("Sheet1"));
    EXPECT_EQ(f.CBoxSheet->itemText(1), QStringLiteral("人员"));
    EXPECT_EQ(f.CBoxSheet->itemText(2), QStringLiteral("Sheet3"));
    EXPECT_EQ(f.CBoxSheet->currentIndex(), 1);
    EXPECT_FALSE(f.CBoxSheet->isEditable());
    EXPECT_EQ(f.TBoxStartRow->text(), QStringLiteral("2"));
    EXPECT_EQ(f.TBoxEndRow->text(), QStringLiteral("11"));
    EXPECT_EQ(f.TBoxStartCol->text(), QStringLiteral("1"));
    EXPECT_EQ(f.TBoxEndCol->text(), QStringLiteral("5"));
    EXPECT_TRUE(f.BtnOK->isDefault());
    gui_test::save_screenshot(f, "taskwell_excel_dialog.png");

    // Sheet3 holds B3:C12: the proposal is the used range's size, 10 rows and 2 columns.
    f.CBoxSheet->setCurrentIndex(2);
    emit f.CBoxSheet->activated(2);
    EXPECT_EQ(f.TBoxEndRow->text(), QStringLiteral("10"));
    EXPECT_EQ(f.TBoxEndCol->text(), QStringLiteral("2"));
    EXPECT_EQ(f.excel().WorkSheet().Name(), u"Sheet3");
    EXPECT_TRUE(d.prompts.messages.empty());
}

TEST(TaskwellExcelDialog, ChecksOfOkInOrderWithTheirFocusAndTheValuesTaken) {
    struct BoxCase {
        const char* start_row;
        const char* end_row;
        const char* start_col;
        const char* end_col;
        QString message;  // empty: the dialog closes with OK
        const char* focus;
        int values[4];  // StartRow, EndRow, StartCol, EndCol when accepted
    };
    const std::vector<BoxCase> cases = {
        {"2", "11", "1", "5", {}, nullptr, {2, 11, 1, 5}},
        {" 3 ", "", "2", "", {}, nullptr, {3, 0, 2, 0}},
        {"0", "", "1", "", {}, nullptr, {1, 0, 1, 0}},
        {"-5", "4", "-1", "3", {}, nullptr, {1, 4, 1, 3}},
        {"", "65536", "", "256", {}, nullptr, {1, 65536, 1, 256}},
        {"10", "10", "4", "4", {}, nullptr, {10, 10, 4, 4}},
        {"2x", "", "1", "", "起始行不是有效整数", "TBoxStartRow", {}},
        {"65537", "", "1", "", "起始行不能大于 65536", "TBoxStartRow", {}},
        {"2", "1.5", "1", "", "结束行不是有效整数", "TBoxEndRow", {}},
        {"2", "70000", "1", "", "结束行不能大于 65536", "TBoxEndRow", {}},
        {"2", "", "abc", "", "起始列不是有效整数", "TBoxStartCol", {}},
        {"2", "", "257", "", "起始列不能大于 256", "TBoxStartCol", {}},
        {"2", "", "1", "e", "结束列不是有效整数", "TBoxEndCol", {}},
        {"2", "", "1", "300", "结束列不能大于 256", "TBoxEndCol", {}},
        {"10", "5", "1", "", "结束行不能小于起始行", "TBoxEndRow", {}},
        {"-5", "0", "3", "2", "结束列不能小于起始列", "TBoxEndCol", {}},
        // The first failing check wins.
        {"x", "y", "z", "w", "起始行不是有效整数", "TBoxStartRow", {}},
        {"2", "y", "999", "1", "结束行不是有效整数", "TBoxEndRow", {}},
    };
    for (const BoxCase& c : cases) {
        ExcelDialog d;
        TfrmExcel& f = d.form;
        f.TBoxStartRow->setText(QString::fromUtf8(c.start_row));
        f.TBoxEndRow->setText(QString::fromUtf8(c.end_row));
        f.TBoxStartCol->setText(QString::fromUtf8(c.start_col));
        f.TBoxEndCol->setText(QString::fromUtf8(c.end_col));
        f.BtnOK->setFocus();
        f.BtnOK->click();
        const std::string what =
            std::string(c.start_row) + "/" + c.end_row + "/" + c.start_col + "/" + c.end_col;
        if (c.message.isEmpty()) {
            EXPECT_EQ(f.result(), QDialog::Accepted) << what;
            EXPECT_TRUE(d.prompts.messages.empty()) << what;
            EXPECT_EQ(f.SheetName(), QStringLiteral("人员"));
            EXPECT_EQ(f.StartRow(), c.values[0]) << what;
            EXPECT_EQ(f.EndRow(), c.values[1]) << what;
            EXPECT_EQ(f.StartCol(), c.values[2]) << what;
            EXPECT_EQ(f.EndCol(), c.values[3]) << what;
            continue;
        }
        EXPECT_TRUE(f.isVisible()) << what;  // the dialog stays open
        ASSERT_EQ(d.prompts.messages.size(), 1u) << what;
        EXPECT_EQ(d.prompts.messages[0].text, c.message) << what;
        EXPECT_EQ(d.prompts.messages[0].icon, PromptIcon::warning);
        EXPECT_EQ(d.prompts.messages[0].title, QStringLiteral("设置 Excel 参数"));
        ASSERT_NE(f.focusWidget(), nullptr) << what;
        EXPECT_EQ(f.focusWidget()->objectName(), QString::fromLatin1(c.focus)) << what;
    }

    // No sheet to pick (an empty list): the first check, focus on the list.
    ExcelDialog d;
    d.form.CBoxSheet->clear();
    d.form.BtnOK->click();
    ASSERT_EQ(d.prompts.messages.size(), 1u);
    EXPECT_EQ(d.prompts.messages[0].text, QStringLiteral("请选择一张工作表"));
    EXPECT_EQ(d.form.focusWidget(), d.form.CBoxSheet);
}

TEST(TaskwellMappingGrid, HeadingsFindColumnsAndTheTypeColumnBecomesADropDown) {
    TsGrid grid;
    for (const char* heading : {"A", "B", "B"}) {
        TsGridColumn column;
        column.Heading = QString::fromLatin1(heading);
        column.Width = 77;
        grid.AddColumn(std::move(column));
    }
    EXPECT_EQ(TTsGridLib::ColByHeading(grid, "A"), 1);
    EXPECT_EQ(TTsGridLib::ColByHeading(grid, "B"), 2);  // the first of two
    EXPECT_EQ(TTsGridLib::ColByHeading(grid, "b"), 0);  // exact headings only
    EXPECT_EQ(TTsGridLib::ColByHeading(grid, "C"), 0);
    EXPECT_EQ(TTsGridLib::MakeComboCol(grid, "C"), nullptr);
    TsGridCombo* combo = TTsGridLib::MakeComboCol(grid, "B");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(grid.Col(2).Kind, TsCellKind::combo);
    EXPECT_FALSE(grid.Col(2).UsesGridCombo);
    EXPECT_EQ(combo->Rows(), 0);
    EXPECT_EQ(combo->DataCols, 1);
    EXPECT_EQ(combo->ColWidth, 77);
    EXPECT_EQ(combo->RowHeight, 21);
    EXPECT_EQ(combo->DropDownRows, 8);
    EXPECT_TRUE(combo->DropDownList);
    EXPECT_TRUE(combo->AutoSearch);
    // Made again, the column keeps its list, emptied.
    combo->SetRows(2);
    EXPECT_EQ(TTsGridLib::MakeComboCol(grid, "B"), combo);
    EXPECT_EQ(combo->Rows(), 0);
}

TEST(TaskwellMappingDialog, GridIsPrefilledFromTheHeadingRow) {
    DbfDialog d(2, 2, 4);  // PRICE, BORN and the column without heading
    TfrmDbf& f = d.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("设置 Dbf 参数"));
    TsGrid& grid = *f.TsGrid1;
    ASSERT_EQ(grid.Cols(), 7);
    const QStringList headings = {"Excel列", "导入", "字段名", "类型", "宽度", "小数位数", "列号"};
    const int widths[] = {130, 40, 110, 110, 80, 80, 80};
    for (int c = 1; c <= 7; ++c) {
        EXPECT_EQ(grid.Col(c).Heading, headings[c - 1]);
        EXPECT_EQ(grid.Col(c).Width, widths[c - 1]);
    }
    EXPECT_TRUE(grid.isColumnHidden(6));
    EXPECT_EQ(grid.Col(2).Kind, TsCellKind::check);
    EXPECT_EQ(grid.Col(4).Kind, TsCellKind::combo);
    EXPECT_EQ(grid.MaskExpression(5), QStringLiteral("[0-9]{0,3}"));
    EXPECT_EQ(grid.MaskExpression(6), QStringLiteral("[0-9]{0,3}"));
    ASSERT_EQ(grid.Rows(), 3);
    const char* excel[] = {"PRICE", "BORN", ""};
    const char* names[] = {"PRICE", "BORN", "C3"};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(d.cell(dbf_form_text::kExcelCol, r), QString::fromLatin1(excel[r - 1]));
        EXPECT_EQ(d.cell(dbf_form_text::kImport, r), QStringLiteral("Y"));
        EXPECT_EQ(d.cell(dbf_form_text::kFieldName, r), QString::fromLatin1(names[r - 1]));
        EXPECT_EQ(d.cell(dbf_form_text::kType, r), QStringLiteral("字符型"));
        EXPECT_EQ(d.cell(dbf_form_text::kWidth, r), QStringLiteral("20"));
        EXPECT_EQ(d.cell(dbf_form_text::kDecimals, r), QString());
        EXPECT_EQ(d.cell(dbf_form_text::kColNo, r), QString::number(r + 1));
        for (const char16_t* h :
             {dbf_form_text::kFieldName, dbf_form_text::kWidth, dbf_form_text::kDecimals})
            EXPECT_FALSE(d.locked(h, r));
    }
    gui_test::save_screenshot(f, "taskwell_mapping_dialog.png");

    DbfDialog first(1, 4, 5);  // start row 1: the headings come from row 1 itself
    EXPECT_EQ(first.cell(dbf_form_text::kFieldName, 1), QStringLiteral("C1"));
    EXPECT_EQ(first.cell(dbf_form_text::kFieldName, 2), QStringLiteral("NOTE"));

    DbfDialog none(2, 1, 0);  // end column left blank: no rows, and OK leaves FieldMap empty
    EXPECT_EQ(none.form.TsGrid1->Rows(), 0);
    FieldMap.push_back({});
    DbfDialog again(2, 1, 0);
    EXPECT_TRUE(FieldMap.empty());  // emptied when the dialog is made
    again.form.BtnOK->click();
    EXPECT_EQ(again.form.result(), QDialog::Accepted);
    EXPECT_TRUE(FieldMap.empty());
}

TEST(TaskwellMappingDialog, TypePicksSetAndLockWidthAndDecimals) {
    DbfDialog d(2, 1, 3);
    using namespace dbf_form_text;
    taskwell_test::pick_type(d.form, 1, 3);  // 日期型
    EXPECT_EQ(d.cell(kType, 1), QStringLiteral("日期型"));
    EXPECT_EQ(d.cell(kWidth, 1), QStringLiteral("8"));
    EXPECT_TRUE(d.locked(kWidth, 1));
    EXPECT_EQ(d.cell(kDecimals, 1), QString());
    EXPECT_TRUE(d.locked(kDecimals, 1));
    gui_test::save_screenshot(d.form, "taskwell_mapping_date_picked.png");

    taskwell_test::pick_type(d.form, 2, 2);  // 数值型
    EXPECT_EQ(d.cell(kWidth, 2), QString());
    EXPECT_FALSE(d.locked(kWidth, 2));
    EXPECT_EQ(d.cell(kDecimals, 2), QStringLiteral("0"));
    EXPECT_FALSE(d.locked(kDecimals, 2));

    taskwell_test::pick_type(d.form, 1, 1);  // 字符型 after 日期型: width unlocked and empty
    EXPECT_EQ(d.cell(kWidth, 1), QString());
    EXPECT_FALSE(d.locked(kWidth, 1));
    EXPECT_TRUE(d.locked(kDecimals, 1));
    // A locked cell opens no editor.
    EXPECT_FALSE(d.form.TsGrid1->item(0, d.form.col(kDecimals) - 1)->flags() & Qt::ItemIsEditable);

    d.form.BtnOK->click();
    ASSERT_EQ(d.prompts.messages.size(), 1u);
    EXPECT_EQ(d.prompts.messages[0].text, QStringLiteral("必须填写字段宽度"));
    EXPECT_EQ(d.prompts.messages[0].icon, PromptIcon::error);
    EXPECT_EQ(d.prompts.messages[0].title, QStringLiteral("设置 Dbf 参数"));
    EXPECT_EQ(d.form.TsGrid1->CurrentDataRow(), 1);
    EXPECT_EQ(d.form.TsGrid1->CurrentDataCol(), d.form.col(kWidth));
    EXPECT_NE(d.form.result(), QDialog::Accepted);
}

TEST(TaskwellMappingDialog, WidthAndDecimalsTakeAtMostThreeDigits) {
    DbfDialog d(2, 1, 1);
    TsGrid& grid = *d.form.TsGrid1;
    const int width = d.form.col(dbf_form_text::kWidth);
    grid.editItem(grid.item(0, width - 1));
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->validator(), nullptr);
    for (const auto& [text, acceptable] :
         {std::pair{"", true}, std::pair{"7", true}, std::pair{"255", true},
          std::pair{"1000", false}, std::pair{"-1", false}, std::pair{"1a", false},
          std::pair{"１", false}}) {
        QString t = QString::fromUtf8(text);
        int pos = 0;
        EXPECT_EQ(editor->validator()->validate(t, pos) == QValidator::Acceptable, acceptable)
            << text;
    }
}

TEST(TaskwellMappingDialog, ChecksOfOkInOrderAndFieldMapFromTheWholeGrid) {
    using namespace dbf_form_text;
    struct RowCase {
        const char* what;
        std::function<void(DbfDialog&)> edit;  // on row 2 (row 1 stays valid)
        QString message;                       // empty: accepted
        const char16_t* cell;
    };
    const std::vector<RowCase> cases = {
        {"blank name", [](DbfDialog& d) { d.set(kFieldName, 2, "  "); }, "字段名不能为空",
         kFieldName},
        {"blank type", [](DbfDialog& d) { d.set(kType, 2, " "); }, "字段类型不能为空", kType},
        {"blank width", [](DbfDialog& d) { d.set(kWidth, 2, ""); }, "必须填写字段宽度", kWidth},
        {"zero width", [](DbfDialog& d) { d.set(kWidth, 2, "0"); }, "字段宽度必须大于零", kWidth},
        {"decimals over width",
         [](DbfDialog& d) {
             taskwell_test::pick_type(d.form, 2, 2);
             d.set(kWidth, 2, "5");
             d.set(kDecimals, 2, "6");
         },
         "小数位数不能大于字段宽度", kDecimals},
        // A name check comes before the type and width checks of the same row.
        {"all blank",
         [](DbfDialog& d) {
             d.set(kFieldName, 2, "");
             d.set(kWidth, 2, "");
         },
         "字段名不能为空", kFieldName},
        {"decimals equal to width",
         [](DbfDialog& d) {
             taskwell_test::pick_type(d.form, 2, 2);
             d.set(kWidth, 2, "5");
             d.set(kDecimals, 2, "5");
         },
         {},
         nullptr},
        {"unticked row with nothing in it",
         [](DbfDialog& d) {
             d.set(kImport, 2, "N");
             d.set(kFieldName, 2, "");
             d.set(kWidth, 2, "");
         },
         {},
         nullptr},
    };
    for (const RowCase& c : cases) {
        DbfDialog d(2, 1, 3);
        c.edit(d);
        d.form.BtnOK->click();
        if (c.message.isEmpty()) {
            EXPECT_EQ(d.form.result(), QDialog::Accepted) << c.what;
            EXPECT_TRUE(d.prompts.messages.empty()) << c.what;
            EXPECT_EQ(FieldMap.size(), 3u) << c.what;
            continue;
        }
        ASSERT_EQ(d.prompts.messages.size(), 1u) << c.what;
        EXPECT_EQ(d.prompts.messages[0].text, c.message) << c.what;
        EXPECT_EQ(d.form.TsGrid1->CurrentDataRow(), 2) << c.what;
        EXPECT_EQ(d.form.TsGrid1->CurrentDataCol(), d.form.col(c.cell)) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), d.form.TsGrid1) << c.what;
        EXPECT_TRUE(FieldMap.empty()) << c.what;
    }

    // A numeric row with blank decimals passes with "0" in the grid and in FieldMap; an unticked
    // row is stored too, with Import false.
    DbfDialog d(2, 1, 3);
    taskwell_test::pick_type(d.form, 2, 2);
    d.set(kWidth, 2, "10");
    d.set(kFieldName, 3, " BORN_DAY ");
    d.set(kImport, 1, "N");
    d.form.BtnOK->click();
    ASSERT_EQ(d.form.result(), QDialog::Accepted);
    EXPECT_EQ(d.cell(kDecimals, 2), QStringLiteral("0"));
    const std::string C = gbk(u"字符型"), N = gbk(u"数值型");
    EXPECT_EQ(FieldMap, (std::vector<RecTaskwell>{{"NAME", false, "NAME", C, "20", "", 1},
                                                  {"PRICE", true, "PRICE", N, "10", "0", 2},
                                                  {"BORN", true, "BORN_DAY", C, "20", "", 3}}));
}

TEST(TaskwellImportDialog, TimerStartsTheRunWhichShowsRowsProgressAndTheSummary) {
    struct RunCase {
        int start_row, end_row;
        long long count;
        std::vector<int> bars;  // the bar as each row starts
    };
    for (const RunCase& c :
         {RunCase{2, 2, 1, {0}}, RunCase{2, 11, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}}}) {
        test_support::TempDir dir;
        ScriptedPrompts prompts;
        FieldMap = {{"NAME", true, "NAME", gbk(u"字符型"), "20", "", 1},
                    {"PRICE", true, "PRICE", gbk(u"数值型"), "10", "2", 2}};
        TfrmImport form(prompts);
        form.FExcelFile = qstr(task_workbook("people.xlsx"));
        form.FDbfFile = qstr(dir / "out.dbf");
        form.FSheetName = QStringLiteral("人员");
        form.FStartRow = c.start_row;
        form.FEndRow = c.end_row;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("导入进度"));
        EXPECT_EQ(form.LblStatus->text(), QStringLiteral("当前导入行号：0 "));
        EXPECT_EQ(form.BtnCancel->text(), QStringLiteral("停止导入"));
        EXPECT_FALSE(form.Timer->isActive());
        EXPECT_EQ(form.Timer->interval(), 1000);
        std::vector<int> bars;
        std::vector<int> rows;
        QObject::connect(&form, &TfrmImport::row_shown, &form, [&](int row) {
            rows.push_back(row);
            bars.push_back(form.BarProgress->value());
            EXPECT_EQ(form.LblStatus->text(), QStringLiteral("当前导入行号：%1").arg(row));
            if (row == 7) gui_test::save_screenshot(form, "taskwell_import_dialog.png");
            if (row == 3) {  // a title-bar close does not end the run; Esc asks to stop it
                form.close();
                prompts.message_answers.push_back(PromptAnswer::cancel);
                QTest::keyClick(&form, Qt::Key_Escape);
            }
        });
        const int result = form.ShowModal([](QDialog& dialog) {
            auto& import = static_cast<TfrmImport&>(dialog);
            EXPECT_TRUE(import.Timer->isActive());  // nothing runs before its first tick
            EXPECT_EQ(import.LblStatus->text(), QStringLiteral("当前导入行号：0 "));
            import.Timer->setInterval(0);
            return dialog.exec();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(form.result_of_run().count, c.count);
        EXPECT_EQ(form.BarProgress->value(), 100);
        // The stop question of Esc (after row 3 when there is one), then the summary.
        ASSERT_EQ(prompts.messages.size(), c.count >= 3 ? 2u : 1u);
        const AskedMessage& summary = prompts.messages.back();
        EXPECT_TRUE(
            summary.text.startsWith(QStringLiteral("本次共导入 %1 条记录, 耗时：").arg(c.count)));
        EXPECT_TRUE(summary.text.endsWith(QStringLiteral(" 秒")));
        EXPECT_EQ(summary.icon, PromptIcon::information);
        EXPECT_EQ(summary.title, QStringLiteral("导入进度"));
    }
}

TEST(TaskwellImportDialog, ErrorEndsTheRunWithCancelAndKeepsTheRowsBefore) {
    test_support::TempDir dir;
    ScriptedPrompts prompts;
    // Sheet3 holds nothing in rows 1 and 2 (null numbers) and the text b3 in B3, which no
    // numeric field takes.
    FieldMap = {{"B", true, "B", gbk(u"数值型"), "10", "0", 2}};
    TfrmImport form(prompts);
    form.FExcelFile = qstr(task_workbook("people.xlsx"));
    form.FDbfFile = qstr(dir / "out.dbf");
    form.FSheetName = QStringLiteral("Sheet3");
    form.FStartRow = 1;
    form.FEndRow = 5;
    const int result = form.ShowModal([](QDialog& dialog) {
        static_cast<TfrmImport&>(dialog).Timer->setInterval(0);
        return dialog.exec();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("b3")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::error);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("导入进度"));
    EXPECT_EQ(form.result_of_run().outcome, ImportOutcome::failed);
    EXPECT_EQ(form.result_of_run().count, 2);
    EXPECT_EQ(taskwell_test::dbfread_lines(dir / "out.dbf"),
              (std::vector<std::string>{"B", "None", "None"}));
}

TEST(TaskwellMappingDialog, HeadingsThatWouldSplitATaskLineAreStoredWithBlanks) {
    DbfDialog d(2, 1, 3, "headings.xlsx", QStringLiteral("Lines"));
    EXPECT_EQ(d.cell(dbf_form_text::kExcelCol, 2), QStringLiteral("two\nlines"));  // shown as is
    d.set(dbf_form_text::kFieldName, 1, "A");
    d.set(dbf_form_text::kFieldName, 2, "B");
    d.form.BtnOK->click();
    ASSERT_EQ(d.form.result(), QDialog::Accepted);
    ASSERT_EQ(FieldMap.size(), 3u);
    EXPECT_EQ(FieldMap[0].ExcelCol, "a b");
    EXPECT_EQ(FieldMap[1].ExcelCol, "two lines");
    EXPECT_EQ(FieldMap[2].ExcelCol, "plain");
    // The saved task reads back as it was written.
    EXPECT_EQ(parse_task_file(format_task_file(FieldMap), "t.tsk"), FieldMap);
}
