// Taskwell's three dialogs on their own, offscreen: the Excel parameters dialog (sheets, proposed
// ends, the checks of OK in order with their focus), the field mapping dialog with its grid
// (prefill, type picks, masks, the checks of OK, FieldMap) and the import dialog (timer, progress,
// summary, error path).
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QRegularExpressionValidator>
#include <QTranslator>
#include <memory>
#include <optional>
#include <vector>

#include "batch/excel_lib.h"
#include "batch/mapping_check.h"
#include "batch/window/ts_grid_lib.h"
#include "platform/code_page.h"
#include "taskwell_fixture.h"
#include "ui/qt_prompts.h"
#include "ui/qt_translations.h"
#include "window_fixture.h"

using taskwell_test::qstr;
using taskwell_test::task_workbook;

namespace {

// Expected RecTaskwell values are built with this because the field map they are compared with
// holds its type names and Chinese headings as code page 936 bytes, not as UTF-16.
std::string gbk(const char16_t* text) {
    return CodePage::from_utf16(text, 936);
}

// The Excel parameters dialog shown for a workbook (by default people.xlsx).
struct ExcelDialog {
    // The form raises every message through prompts, so checks read them from prompts.messages.
    // FormShow runs before show(). Waiting for exposure and making the form the active window lets
    // the focus checks see real focus moves even offscreen.
    explicit ExcelDialog(const std::filesystem::path& workbook = task_workbook("people.xlsx"))
        : form(prompts) {
        form.SetFileName(qstr(workbook));
        form.FormShow();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
    }
    // This must stay declared before form: members are built in declaration order and form
    // receives this object in its constructor, so swapping them would hand form an unbuilt
    // ScriptedPrompts.
    ScriptedPrompts prompts;
    TfrmExcel form;
};

// The field mapping dialog shown for a sheet (by default "人员" of people.xlsx, to the end of
// its rows), or with a kept mapping.
struct DbfDialog {
    // The F fields are set directly, standing in for what the Excel dialog hands on, and FormShow
    // builds the grid from them. An end_row of 0 sets no end row. A kept mapping is shown instead
    // of a proposal. Building the dialog also empties the global FieldMap, as the mapping tests
    // check.
    DbfDialog(int start_row, int start_col, int end_col,
              const std::filesystem::path& workbook = task_workbook("people.xlsx"),
              QString sheet = QStringLiteral("人员"), int end_row = 0,
              std::optional<std::vector<RecTaskwell>> kept = std::nullopt)
        : form(prompts) {
        form.FExcelFile = qstr(workbook);
        form.FSheetName = sheet;
        form.FStartRow = start_row;
        form.FEndRow = end_row;
        form.FStartCol = start_col;
        form.FEndCol = end_col;
        form.FKeptMap = std::move(kept);
        form.FormShow();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
    }
    // Columns are found by heading text through form.col, and rows are 1-based data rows, so
    // cell(kWidth, 1) is the width shown for the first mapped Excel column.
    QString cell(const char16_t* heading, int row) const {
        return form.TsGrid1->CellText(form.col(heading), row);
    }
    void set(const char16_t* heading, int row, const QString& value) {
        form.TsGrid1->SetCell(form.col(heading), row, value);
    }
    bool locked(const char16_t* heading, int row) const {
        return form.TsGrid1->CellReadOnly(form.col(heading), row);
    }
    // Declared before form for the same reason as in ExcelDialog: form is constructed with a
    // reference to it.
    ScriptedPrompts prompts;
    TfrmDbf form;
};

// One grid row as the dialog shows it, with the locks of its width and decimals cells.
struct GridRow {
    QString excel, import, name, type, width, decimals;
    int col_no;
    bool width_locked, decimals_locked;
};

// The row count is checked first so the loop never reads past the grid. Because this is a void
// helper, a failed ASSERT returns from the helper only. Every field name cell must be editable,
// while the width and decimals locks must match the row's type.
void expect_rows(const DbfDialog& d, const std::vector<GridRow>& rows) {
    using namespace dbf_form_text;
    ASSERT_EQ(d.form.TsGrid1->Rows(), static_cast<int>(rows.size()));
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        const GridRow& e = rows[static_cast<std::size_t>(r - 1)];
        const QStringList shown = {d.cell(kExcelCol, r), d.cell(kImport, r), d.cell(kFieldName, r),
                                   d.cell(kType, r),     d.cell(kWidth, r),  d.cell(kDecimals, r)};
        EXPECT_EQ(shown, (QStringList{e.excel, e.import, e.name, e.type, e.width, e.decimals}))
            << "row " << r;
        // col_no is the Excel column number, held in the grid's hidden last column, 列号.
        EXPECT_EQ(d.cell(kColNo, r), QString::number(e.col_no)) << "row " << r;
        EXPECT_FALSE(d.locked(kFieldName, r)) << "row " << r;
        EXPECT_EQ(d.locked(kWidth, r), e.width_locked) << "row " << r;
        EXPECT_EQ(d.locked(kDecimals, r), e.decimals_locked) << "row " << r;
    }
}

}  // namespace

// people.xlsx opens on its second sheet, "人员", selected in a list that cannot be edited. The
// proposed block starts at row 2 and column 1, and ends at row 11 and column 5.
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
    // setCurrentIndex alone does not emit activated, which Qt emits only for user picks. The test
    // therefore emits it itself to run the dialog's reaction to a chosen sheet.
    emit f.CBoxSheet->activated(2);
    EXPECT_EQ(f.TBoxEndRow->text(), QStringLiteral("10"));
    EXPECT_EQ(f.TBoxEndCol->text(), QStringLiteral("2"));
    // Picking a sheet also moves the workbook that the form keeps open to that sheet, as excel()
    // shows.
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
    // Accepted cases show the rules. Boxes are trimmed (" 3 " gives 3), a blank end gives 0, and a
    // start below 1 becomes 1 ("0" and "-5" both give 1, "" too). In the case -5/0/3/2, the start
    // row becomes 1 and end row 0 means no end, so no row comparison runs. The columns fail
    // instead, since 2 is less than 3. Limits are an .xlsx sheet's 1048576 rows and 16384 columns.
    const std::vector<BoxCase> cases = {
        {"2", "11", "1", "5", {}, nullptr, {2, 11, 1, 5}},
        {" 3 ", "", "2", "", {}, nullptr, {3, 0, 2, 0}},
        {"0", "", "1", "", {}, nullptr, {1, 0, 1, 0}},
        {"-5", "4", "-1", "3", {}, nullptr, {1, 4, 1, 3}},
        // An .xlsx sheet's own limits (an .xls below).
        {"", "1048576", "", "16384", {}, nullptr, {1, 1048576, 1, 16384}},
        {"10", "10", "4", "4", {}, nullptr, {10, 10, 4, 4}},
        {"2x", "", "1", "", "起始行不是有效整数", "TBoxStartRow", {}},
        {"1048577", "", "1", "", "起始行不能大于 1048576", "TBoxStartRow", {}},
        {"2", "1.5", "1", "", "结束行不是有效整数", "TBoxEndRow", {}},
        {"2", "1048577", "1", "", "结束行不能大于 1048576", "TBoxEndRow", {}},
        {"2", "", "abc", "", "起始列不是有效整数", "TBoxStartCol", {}},
        {"2", "", "16385", "", "起始列不能大于 16384", "TBoxStartCol", {}},
        {"2", "", "1", "e", "结束列不是有效整数", "TBoxEndCol", {}},
        {"2", "", "1", "16385", "结束列不能大于 16384", "TBoxEndCol", {}},
        {"10", "5", "1", "", "结束行不能小于起始行", "TBoxEndRow", {}},
        {"-5", "0", "3", "2", "结束列不能小于起始列", "TBoxEndCol", {}},
        // The first failing check wins.
        {"x", "y", "z", "w", "起始行不是有效整数", "TBoxStartRow", {}},
        {"2", "y", "999", "1", "结束行不是有效整数", "TBoxEndRow", {}},
    };
    // Each case gets a fresh dialog, so messages and focus left by one case cannot leak into the
    // next.
    for (const BoxCase& c : cases) {
        ExcelDialog d;
        TfrmExcel& f = d.form;
        f.TBoxStartRow->setText(QString::fromUtf8(c.start_row));
        f.TBoxEndRow->setText(QString::fromUtf8(c.end_row));
        f.TBoxStartCol->setText(QString::fromUtf8(c.start_col));
        f.TBoxEndCol->setText(QString::fromUtf8(c.end_col));
        // Focus is put on OK first, so the focus check proves the dialog moved it to the offending
        // box.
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
        // A failed check raises one warning under the dialog's own title and leaves the dialog
        // open.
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
    // With the list cleared there is no sheet to pick. The sheet check fails even though every box
    // still holds a valid proposal.
    d.form.CBoxSheet->clear();
    d.form.BtnOK->click();
    ASSERT_EQ(d.prompts.messages.size(), 1u);
    EXPECT_EQ(d.prompts.messages[0].text, QStringLiteral("请选择一张工作表"));
    EXPECT_EQ(d.form.focusWidget(), d.form.CBoxSheet);

    // An .xls sheet has 65536 rows and 256 columns.
    struct XlsCase {
        const char* start_row;
        const char* end_col;
        QString message;
    };
    // others.xls has the .xls limits, 65536 rows and 256 columns. The end row is cleared, so only
    // the start row and end column meet those limits. 65536 and 256 exactly are accepted, and one
    // more fails.
    for (const XlsCase& c :
         {XlsCase{"65536", "256", {}}, XlsCase{"65537", "256", "起始行不能大于 65536"},
          XlsCase{"2", "257", "结束列不能大于 256"}}) {
        ExcelDialog xls(task_workbook("others.xls"));
        EXPECT_EQ(xls.form.MaxRow(), 65536);
        EXPECT_EQ(xls.form.MaxCol(), 256);
        xls.form.TBoxStartRow->setText(QString::fromLatin1(c.start_row));
        xls.form.TBoxEndRow->clear();
        xls.form.TBoxEndCol->setText(QString::fromLatin1(c.end_col));
        xls.form.BtnOK->click();
        // The dialog must be accepted exactly when no message is expected.
        EXPECT_EQ(xls.form.result() == QDialog::Accepted, c.message.isEmpty()) << c.start_row;
        EXPECT_EQ(xls.prompts.message_texts(),
                  c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
    }
}

// The proposed ends pass the dialog's own checks: a sheet longer than an .xls sheet is proposed
// whole, a sheet of headings only proposes no end.
TEST(TaskwellExcelDialog, ProposedEndsPassTheChecks) {
    ExcelDialog d(task_workbook("long.xlsx"));
    TfrmExcel& f = d.form;
    EXPECT_EQ(f.TBoxEndRow->text(), QStringLiteral("70001"));
    EXPECT_EQ(f.TBoxEndCol->text(), QStringLiteral("2"));
    f.BtnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.EndRow(), 70001);

    // The third sheet of long.xlsx proposes an empty end row, which the checks read as no end. Its
    // end column of 3 is still proposed, so OK passes without a message.
    ExcelDialog headings(task_workbook("long.xlsx"));
    headings.form.CBoxSheet->setCurrentIndex(2);
    emit headings.form.CBoxSheet->activated(2);
    EXPECT_EQ(headings.form.TBoxEndRow->text(), QString());
    EXPECT_EQ(headings.form.TBoxEndCol->text(), QStringLiteral("3"));
    headings.form.BtnOK->click();
    EXPECT_EQ(headings.form.result(), QDialog::Accepted);
    EXPECT_TRUE(headings.prompts.messages.empty());
}

// A protected workbook asks for its password as sheetwell does, again while it is wrong; the
// password is kept for the dialogs after it. Cancelled, the dialog is not shown.
TEST(TaskwellExcelDialog, AsksForThePasswordOfAProtectedWorkbook) {
    // The password workbook comes from an optional corpus; without it the test is skipped rather
    // than failed.
    const auto file = test_support::corpus_dir() / "xls/poi_password.xls";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    ScriptedPrompts prompts;
    // The first answer is wrong, so the form asks a second time with its retry prompt. Exactly two
    // answers are queued, so a third question would fail as unscripted.
    prompts.password_answers = {QStringLiteral("wrong"), QStringLiteral("password")};
    // The hook runs before each answer. On the first question only, it builds the real QtPrompts
    // password box with the same caption and prompt, checks that it masks input, and saves a
    // screenshot. Qt's translation is installed just for that box and removed again afterwards.
    prompts.on_password = [&prompts](const AskedPassword& asked) {
        if (prompts.password_requests.size() != 1) return;
        // The real question is QtPrompts' own masked box, with Qt's buttons in Chinese.
        ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()));
        const auto box = make_password_dialog(nullptr, asked.caption, asked.prompt);
        box->show();
        EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
        gui_test::save_screenshot(*box, "taskwell_password_prompt.png");
        // Resetting the unique_ptr deletes the translator the application found, and a deleted
        // QTranslator is removed from the application, so later tests see Qt's English again.
        std::unique_ptr<QTranslator>(QCoreApplication::instance()->findChild<QTranslator*>())
            .reset();
    };
    // The form is built here rather than through ExcelDialog, because the password questions must
    // be answered inside ShowModal, before anything is shown.
    TfrmExcel form(prompts);
    form.SetFileName(qstr(file));
    bool shown = false;
    // The function stands in for running the dialog, and its result comes back from ShowModal. It
    // is reached only once the workbook is open; the cancelled case below fails if its function is
    // ever called.
    EXPECT_EQ(form.ShowModal([&](QDialog&) {
        shown = true;
        return int(QDialog::Accepted);
    }),
              QDialog::Accepted);
    EXPECT_TRUE(shown);
    ASSERT_EQ(prompts.password_requests.size(), 2u);
    EXPECT_EQ(prompts.password_requests[0].caption, QStringLiteral("输入密码"));
    EXPECT_EQ(prompts.password_requests[0].prompt,
              QStringLiteral("“poi_password.xls”有密码保护，请输入打开密码："));
    EXPECT_EQ(prompts.password_requests[1].prompt,
              QStringLiteral("密码不正确，请重新输入“poi_password.xls”的打开密码："));
    EXPECT_EQ(form.Password(), QStringLiteral("password"));
    EXPECT_GT(form.CBoxSheet->count(), 0);
    EXPECT_TRUE(prompts.messages.empty());

    ScriptedPrompts cancelling;
    // A nullopt answer is a cancelled password box. ShowModal then returns Rejected without
    // running the function and without raising any message.
    cancelling.password_answers = {std::nullopt};
    TfrmExcel cancelled(cancelling);
    cancelled.SetFileName(qstr(file));
    EXPECT_EQ(cancelled.ShowModal([&](QDialog&) {
        ADD_FAILURE() << "shown without its workbook";
        return int(QDialog::Accepted);
    }),
              QDialog::Rejected);
    EXPECT_TRUE(cancelling.messages.empty());
}

// Column numbers from ColByHeading are 1-based. A heading must match exactly, including case, and
// 0 means none matched. With two columns headed "B", the first one is found.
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
    // An unknown heading yields no combo. A known one becomes a combo column with its own list
    // rather than the grid's shared one, starts empty with one data column, and takes the column's
    // width of 77.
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

// Columns 2 to 4 of 人员 from row 2 give three grid rows. Col takes 1-based numbers, but
// isColumnHidden takes Qt's 0-based index, so isColumnHidden(6) checks the seventh column, 列号. The
// import column is a check box, the type column a combo, and width and decimals are masked to at
// most three digits.
TEST(TaskwellMappingDialog, GridIsPrefilledWithTheProposalForTheColumns) {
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
    // Prices 12.5 to 21.5 with an empty one; dates; texts d1 to d10 under no heading.
    expect_rows(d, {{"PRICE", "Y", "PRICE", "数值型", "10", "1", 2, false, false},
                    {"BORN", "Y", "BORN", "日期型", "8", "", 3, true, true},
                    {"", "Y", "C3", "字符型", "20", "", 4, false, true}});
    EXPECT_TRUE(d.prompts.messages.empty());
    gui_test::save_screenshot(f, "taskwell_mapping_dialog.png");

    DbfDialog first(1, 4, 5);  // start row 1: the headings come from row 1 itself
    // A column without a heading is named "C" plus its grid row. Excel column 4 is grid row 1 here
    // and so becomes C1, while in the dialog above it was grid row 3 and became C3.
    EXPECT_EQ(first.cell(dbf_form_text::kFieldName, 1), QStringLiteral("C1"));
    EXPECT_EQ(first.cell(dbf_form_text::kFieldName, 2), QStringLiteral("NOTE"));

    // End column left blank: no rows, and no table can be made without a field.
    FieldMap.push_back({});
    // FieldMap is global and is written on OK. A stale record is pushed first to prove that
    // building the dialog clears it. With end column 0 the grid has no rows, and OK is refused
    // with kNoColumns.
    DbfDialog none(2, 1, 0);
    EXPECT_TRUE(FieldMap.empty());  // emptied when the dialog is made
    EXPECT_EQ(none.form.TsGrid1->Rows(), 0);
    none.form.BtnOK->click();
    EXPECT_NE(none.form.result(), QDialog::Accepted);
    EXPECT_EQ(none.prompts.message_texts(),
              std::vector<QString>{QString::fromUtf16(dbf_form_text::kNoColumns)});
    EXPECT_TRUE(FieldMap.empty());
}

// The default mapping of the sample workbook is one the run takes: names within 10 bytes,
// numbers as numeric fields with their decimals, dates as dates, the rest as text.
TEST(TaskwellMappingDialog, ProposesWhatWillRunForTheSample) {
    // The sample's 名单 sheet is read from row 2 to row 6, columns 1 to 8. "联系电话号码" takes 12 bytes
    // in GBK, so its proposed field name is cut to the 10 bytes of "联系电话号". Whole numbers get 0
    // decimals and amounts get 2.
    DbfDialog d(2, 1, 8, test_support::source_dir() / "samples/sample.xls", QStringLiteral("名单"),
                6);
    expect_rows(d, {{"姓名", "Y", "姓名", "字符型", "20", "", 1, false, true},
                    {"部门", "Y", "部门", "字符型", "20", "", 2, false, true},
                    {"工号", "Y", "工号", "数值型", "10", "0", 3, false, false},
                    {"月薪", "Y", "月薪", "数值型", "10", "2", 4, false, false},
                    {"入职日期", "Y", "入职日期", "日期型", "8", "", 5, true, true},
                    {"在职", "Y", "在职", "字符型", "20", "", 6, false, true},
                    {"奖金", "Y", "奖金", "数值型", "10", "2", 7, false, false},
                    {"联系电话号码", "Y", "联系电话号", "字符型", "20", "", 8, false, true}});
    gui_test::save_screenshot(d.form, "taskwell_mapping_proposal.png");
    // The proposal is accepted untouched, with no message, and gives one FieldMap record per
    // column.
    d.form.BtnOK->click();
    EXPECT_EQ(d.form.result(), QDialog::Accepted);
    EXPECT_TRUE(d.prompts.messages.empty());
    EXPECT_EQ(FieldMap.size(), 8u);
}

// Beyond row 65536 of an .xlsx: the proposal reads to the end of the used range; a text longer
// than a character field holds is proposed at 254 and named in a warning.
TEST(TaskwellMappingDialog, ProposalReadsLongSheetsAndWarnsOfTextsNoFieldHolds) {
    // Without an end row, 长表 is read past row 65536 to the end of its used range.
    DbfDialog rows(2, 1, 2, task_workbook("long.xlsx"), QStringLiteral("长表"));
    expect_rows(rows, {{"ID", "Y", "ID", "数值型", "10", "0", 1, false, false},
                       {"NAME", "Y", "NAME", "字符型", "30", "", 2, false, true}});
    EXPECT_TRUE(rows.prompts.messages.empty());
    // The data rows end at the end row, before the long name of the last one.
    DbfDialog before_last(2, 2, 2, task_workbook("long.xlsx"), QStringLiteral("长表"), 70000);
    // The width here is 20 against 30 when the last row is read, because the rows read stop at the
    // end row before that row's long name.
    EXPECT_EQ(before_last.cell(dbf_form_text::kWidth, 1), QStringLiteral("20"));

    // The Texts sheet holds a 300-byte note, so its width is capped at 254. The dialog still
    // opens, after one warning that names the heading and its column.
    DbfDialog texts(2, 1, 2, task_workbook("long.xlsx"), QStringLiteral("Texts"));
    EXPECT_EQ(texts.cell(dbf_form_text::kWidth, 2), QStringLiteral("254"));
    ASSERT_EQ(texts.prompts.messages.size(), 1u);
    const AskedMessage& warning = texts.prompts.messages[0];
    EXPECT_EQ(warning.icon, PromptIcon::warning);
    EXPECT_EQ(warning.title, QStringLiteral("设置 Dbf 参数"));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("“备注”（第 2 列）：最长 300 个字节")))
        << warning.text.toStdString();
}

// Given the mapping kept from a run that failed, the grid shows it as it was, locks included,
// without reading the workbook; OK hands it on unchanged.
TEST(TaskwellMappingDialog, ShowsAKeptMappingAsTheUserLeftIt) {
    // Each kept record holds Excel heading, import flag, field name, GBK type, width, decimals and
    // column number. The widths 3 and 12 and the 4 decimals differ from any proposal, and the
    // workbook path does not exist. Seeing them in the grid therefore proves nothing was read.
    const std::string C = gbk(u"字符型"), N = gbk(u"数值型"), D = gbk(u"日期型");
    const std::vector<RecTaskwell> kept = {{"NAME", true, "CUSTOMER", C, "3", "", 1},
                                           {"PRICE", false, "PRICE", N, "12", "4", 2},
                                           {gbk(u"日期"), true, "BORN", D, "8", "", 5}};
    DbfDialog d(2, 1, 5, "/nonexistent/book.xlsx", QStringLiteral("人员"), 0, kept);
    expect_rows(d, {{"NAME", "Y", "CUSTOMER", "字符型", "3", "", 1, false, true},
                    {"PRICE", "N", "PRICE", "数值型", "12", "4", 2, false, false},
                    {"日期", "Y", "BORN", "日期型", "8", "", 5, true, true}});
    d.form.BtnOK->click();
    ASSERT_EQ(d.form.result(), QDialog::Accepted);
    EXPECT_EQ(FieldMap, kept);
}

// pick_type chooses by 1-based list position: 1 is 字符型, 2 is 数值型, 3 is 日期型.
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

    // Switching to numeric clears the width and unlocks it, and sets decimals to "0".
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

    // Row 1 now has an empty character width. OK fails on it with an error, and the grid's current
    // cell moves to that width cell.
    d.form.BtnOK->click();
    ASSERT_EQ(d.prompts.messages.size(), 1u);
    EXPECT_EQ(d.prompts.messages[0].text, QStringLiteral("必须填写字段宽度"));
    EXPECT_EQ(d.prompts.messages[0].icon, PromptIcon::error);
    EXPECT_EQ(d.prompts.messages[0].title, QStringLiteral("设置 Dbf 参数"));
    EXPECT_EQ(d.form.TsGrid1->CurrentDataRow(), 1);
    EXPECT_EQ(d.form.TsGrid1->CurrentDataCol(), d.form.col(kWidth));
    EXPECT_NE(d.form.result(), QDialog::Accepted);
}

// One column gives one row. editItem opens the width cell's editor, which is the only QLineEdit in
// the viewport.
TEST(TaskwellMappingDialog, WidthAndDecimalsTakeAtMostThreeDigits) {
    DbfDialog d(2, 1, 1);
    TsGrid& grid = *d.form.TsGrid1;
    const int width = d.form.col(dbf_form_text::kWidth);
    grid.editItem(grid.item(0, width - 1));
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->validator(), nullptr);
    // Only up to three ASCII digits pass, and an empty text passes too. Four digits, a minus sign,
    // letters and the full-width digit "１" all fail.
    for (const auto& [text, acceptable] :
         {std::pair{"", true}, std::pair{"7", true}, std::pair{"255", true},
          std::pair{"1000", false}, std::pair{"-1", false}, std::pair{"1a", false},
          std::pair{"１", false}}) {
        QString t = QString::fromUtf8(text);
        int pos = 0;
        // Only Acceptable counts; an Intermediate result would also fail the check.
        EXPECT_EQ(editor->validator()->validate(t, pos) == QValidator::Acceptable, acceptable)
            << text;
    }
}

// The grid holds NAME, PRICE and BORN from columns 1 to 3 of 人员. Each case edits row 2, which is
// PRICE, unless stated otherwise. The checks run in order: blank (trimmed) name and type, blank or
// zero width, decimals above width, then the table engine's limits. Setting "name" in row 2
// collides with row 1's "NAME", so repeats are found regardless of case.
TEST(TaskwellMappingDialog, ChecksOfOkInOrderAndFieldMapFromTheWholeGrid) {
    using namespace dbf_form_text;
    struct RowCase {
        const char* what;
        std::function<void(DbfDialog&)> edit;  // on row 2 (row 1 stays valid)
        QString message;                       // empty: accepted
        const char16_t* cell;
        int row = 2;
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
        // What the table engine refuses is refused here, before the run.
        {"decimals equal to width",
         [](DbfDialog& d) {
             d.set(kWidth, 2, "5");
             d.set(kDecimals, 2, "5");
         },
         qtext(mapping_text::kDecimalsNeedRoom), kDecimals},
        {"decimals beyond 18",
         [](DbfDialog& d) {
             d.set(kWidth, 2, "20");
             d.set(kDecimals, 2, "19");
         },
         qtext(mapping_text::kBadDecimals), kDecimals},
        {"a name of 12 bytes", [](DbfDialog& d) { d.set(kFieldName, 2, "联系电话号码"); },
         qtext(mapping_text::kBadFieldName).arg("联系电话号码"), kFieldName},
        {"a name beginning with a digit", [](DbfDialog& d) { d.set(kFieldName, 2, "2023"); },
         qtext(mapping_text::kBadFieldName).arg("2023"), kFieldName},
        {"a name given twice", [](DbfDialog& d) { d.set(kFieldName, 2, "name"); },
         qtext(mapping_text::kRepeatedFieldName).arg("name"), kFieldName},
        {"a character field of 999",
         [](DbfDialog& d) {
             taskwell_test::pick_type(d.form, 2, 1);
             d.set(kWidth, 2, "999");
         },
         qtext(mapping_text::kCharacterTooWide), kWidth},
        {"a numeric field of 21", [](DbfDialog& d) { d.set(kWidth, 2, "21"); },
         qtext(mapping_text::kNumericTooWide), kWidth},
        {"nothing imported",
         [](DbfDialog& d) {
             // Unticking every row fails on the first row's import cell, so this case expects row
             // 1.
             for (int r = 1; r <= 3; ++r)
                 d.set(kImport, r, "N");
         },
         QString::fromUtf16(kNothingImported), kImport, 1},
        {"unticked row with nothing in it",
         [](DbfDialog& d) {
             // An unticked row is not checked at all, so even a blank one passes and is still
             // stored.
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
        EXPECT_EQ(d.prompts.messages[0].icon, PromptIcon::error) << c.what;
        EXPECT_EQ(d.prompts.messages[0].title, QStringLiteral("设置 Dbf 参数")) << c.what;
        // On failure the grid's current cell moves to the offending cell and the grid takes focus.
        // FieldMap stays empty, because it is written only when every check passes.
        EXPECT_EQ(d.form.TsGrid1->CurrentDataRow(), c.row) << c.what;
        EXPECT_EQ(d.form.TsGrid1->CurrentDataCol(), d.form.col(c.cell)) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), d.form.TsGrid1) << c.what;
        EXPECT_TRUE(FieldMap.empty()) << c.what;
    }

    // A numeric row with blank decimals passes with "0" in the grid and in FieldMap; an unticked
    // row is stored too, with Import false.
    DbfDialog d(2, 1, 3);
    // Picking numeric clears the width, so the width is set again before the blank decimals are
    // tested.
    taskwell_test::pick_type(d.form, 2, 2);
    d.set(kWidth, 2, "10");
    d.set(kDecimals, 2, " ");
    // Surrounding blanks are trimmed, so " BORN_DAY " is stored as BORN_DAY.
    d.set(kFieldName, 3, " BORN_DAY ");
    d.set(kImport, 1, "N");
    d.form.BtnOK->click();
    ASSERT_EQ(d.form.result(), QDialog::Accepted);
    EXPECT_EQ(d.cell(kDecimals, 2), QStringLiteral("0"));
    const std::string C = gbk(u"字符型"), N = gbk(u"数值型"), D = gbk(u"日期型");
    EXPECT_EQ(FieldMap, (std::vector<RecTaskwell>{{"NAME", false, "NAME", C, "20", "", 1},
                                                  {"PRICE", true, "PRICE", N, "10", "0", 2},
                                                  {"BORN", true, "BORN_DAY", D, "8", "", 3}}));
}

// The bar value is read as each row starts. With 10 rows, row i starts at (i-1)*100/10, giving 0,
// 10, … 90; a single row starts at 0. Both runs end at 100.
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
        // FieldMap is set directly, as the mapping dialog would leave it on OK.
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
            // The stop question is a message with buttons and needs a scripted answer, so one is
            // queued just before Esc. Answering cancel lets the run go on, and the dialog still
            // ends Accepted with every row.
            if (row == 3) {  // a title-bar close does not end the run; Esc asks to stop it
                form.close();
                prompts.message_answers.push_back(PromptAnswer::cancel);
                QTest::keyClick(&form, Qt::Key_Escape);
            }
        });
        // The timer starts only inside ShowModal. Setting its interval to 0 here makes the first
        // tick fire at once within exec instead of after a second.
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
    // The run reports failure with the two rows written before the error. The DBF file stays on
    // disk, and dbfread prints its field name followed by two None values.
    EXPECT_EQ(form.result_of_run().outcome, ImportOutcome::failed);
    EXPECT_EQ(form.result_of_run().count, 2);
    EXPECT_EQ(taskwell_test::dbfread_lines(dir / "out.dbf"),
              (std::vector<std::string>{"B", "None", "None"}));
}

TEST(TaskwellMappingDialog, HeadingsThatWouldSplitATaskLineAreStoredWithBlanks) {
    // The headings of the Lines sheet hold line breaks. The grid shows them as they are, but
    // FieldMap stores them with blanks, so a saved task keeps one record per line. The field names
    // are set to plain ones before OK.
    DbfDialog d(2, 1, 3, task_workbook("headings.xlsx"), QStringLiteral("Lines"));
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
