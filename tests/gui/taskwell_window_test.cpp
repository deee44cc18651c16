// Taskwell's task list window driven as a user drives it, offscreen: the form, the new-task flow
// from the workbook to the saved task, running a task on another workbook, deleting and renaming,
// with every dialog and message on the way.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QMessageBox>
#include <QTranslator>
#include <fstream>

#include "batch/excel_lib.h"
#include "batch/mapping_check.h"
#include "platform/code_page.h"
#include "taskwell_fixture.h"
#include "ui/qt_translations.h"
#include "window_fixture.h"

using taskwell_test::dbf_step;
using taskwell_test::excel_step;
using taskwell_test::import_step;
using taskwell_test::qstr;
using taskwell_test::task_workbook;
using taskwell_test::Taskwell;

namespace {

// The exact text the task-name box must show. The new-task test compares it against the prompt
// recorded for each name request.
const QString kNamePrompt = QStringLiteral("请输入任务名称");

// Converts UTF-16 text to code page 936 bytes. Task files hold their type names in that encoding,
// so expected file contents can be built byte for byte.
std::string gbk(const char16_t* text) {
    return CodePage::from_utf16(text, 936);
}

// Reads the raw bytes with no decoding, so the comparisons against gbk() strings stay byte-exact.
std::string file_text(const std::filesystem::path& path) {
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Rows 2 to 4 of "人员", columns 1 to 5; in the grid PRICE becomes numeric(10, 2), BORN
// a date, and the fourth column (no heading) is not imported.
void script_new_task(Taskwell& tw, const std::filesystem::path& table) {
    // Each kind of answer has its own queue, consumed in order. The open answer is asked for
    // before any modal dialog. The steps then answer TfrmExcel, TfrmDbf and TfrmImport, one each,
    // as run_modal meets them. The save answer is taken between the mapping dialog and the import.
    tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
    // Only the end row is changed; the start row stays as proposed, which is 2 (FStartRow is
    // checked as 2 later). Rows 2 to 4 give the three records the summary reports.
    tw.steps.push_back(excel_step([](TfrmExcel& excel) { excel.TBoxEndRow->setText("4"); }));
    // Grid rows are 1-based, one per workbook column: 2 is PRICE, 3 is BORN and 4 is the column
    // without a heading. In the task file, entry 2 shows up as the numeric type and entry 3 as the
    // date type. Width 10 and decimals 2 give the line "PRICE|Y|PRICE|<numeric>|10|2|2|".
    tw.steps.push_back(dbf_step([](TfrmDbf& dbf) {
        taskwell_test::pick_type(dbf, 2, 2);
        dbf.TsGrid1->SetCell(dbf.col(dbf_form_text::kWidth), 2, "10");
        dbf.TsGrid1->SetCell(dbf.col(dbf_form_text::kDecimals), 2, "2");
        taskwell_test::pick_type(dbf, 3, 3);
        dbf.TsGrid1->SetCell(dbf.col(dbf_form_text::kImport), 4, "N");
    }));
    tw.prompts.save_answers.push_back(qstr(table));
    tw.steps.push_back(import_step());
}

}  // namespace

// Checks the window as built: its title, the list, the four buttons with their captions and order,
// and the filters of the open and save dialogs.
TEST(TaskwellWindow, FormHasTheComponentsCaptionsAndDialogSettings) {
    Taskwell tw;
    TfrmMain& form = tw.form();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Taskwell"));
    EXPECT_NE(form.findChild<QListWidget*>(QStringLiteral("LvTask")), nullptr);
    EXPECT_EQ(form.LvTask->count(), 0);  // no task folder: no tasks, and none is made
    EXPECT_FALSE(std::filesystem::exists(tw.tasks_dir()));
    const QList<QPushButton*> buttons = form.PnlBottom->findChildren<QPushButton*>();
    QStringList texts;
    // Looks up each button by object name across the whole form and collects captions in this
    // fixed order. The comparison therefore also checks which caption belongs to which name.
    for (const char* name : {"BtnAdd", "BitBtn1", "BtnDel", "BtnExit"}) {
        const auto* b = form.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        texts << b->text();
    }
    EXPECT_EQ(texts, (QStringList{"新建任务", "执行任务", "删除任务", "退出"}));
    // Left to right in that order.
    EXPECT_LT(form.BtnAdd->x(), form.BitBtn1->x());
    EXPECT_LT(form.BitBtn1->x(), form.BtnDel->x());
    EXPECT_LT(form.BtnDel->x(), form.BtnExit->x());
    // Filters are stored as description|pattern pairs. qt_name_filters turns them into Qt name
    // filters, and the first must be the workbook entry listing both patterns.
    EXPECT_EQ(form.OpenDlg.filter, QStringLiteral("Excel 工作簿 (*.xls *.xlsx)|*.xls;*.xlsx|Excel "
                                                  "文件 (*.xls)|*.xls|所有文件 (*.*)|*.*"));
    EXPECT_EQ(qt_name_filters(form.OpenDlg.filter).front(),
              QStringLiteral("Excel 工作簿 (*.xls *.xlsx)"));
    EXPECT_EQ(form.SaveDlg.filter, QStringLiteral("表 (*.dbf)|*.dbf"));
    // Whatever form default_extension is stored in, default_suffix must turn it into the bare
    // suffix "dbf".
    EXPECT_EQ(default_suffix(form.SaveDlg.default_extension), QStringLiteral("dbf"));

    // Writing task files does not refresh the list, so LoadTaskList is called by hand. Captions
    // are the file names with .tsk, and a non-ASCII name is listed like any other. FileList must
    // hold the same names in the same order.
    tw.write_task("abc");
    tw.write_task("客户");
    form.LoadTaskList();
    EXPECT_EQ(tw.captions(), (QStringList{"abc.tsk", "客户.tsk"}));
    EXPECT_EQ(form.FileList, tw.captions());
    gui_test::save_screenshot(form, "taskwell_main.png");

    // Clicking through Esc also proves the shortcut reaches BtnExit while the form has focus.
    QTest::keyClick(&form, Qt::Key_Escape);  // Esc presses BtnExit, which closes the window
    EXPECT_FALSE(form.isVisible());
}

// The new-task flow end to end, checking the saved task file, the name prompt and the summary.
TEST(TaskwellWindow, NewTaskRunsTheConversionAndSavesTheTrimmedName) {
    Taskwell tw;
    const auto table = tw.file("people.dbf");
    script_new_task(tw, table);
    // The name has blanks on both sides, yet the task is saved as "人员表.tsk". Surrounding blanks
    // are therefore trimmed before the name is checked and used.
    tw.prompts.input_answers.push_back(QStringLiteral("  人员表 "));
    tw.form().BtnAdd->click();

    // The three dialogs appear in this order. An empty steps queue means each scripted step was
    // used exactly once.
    EXPECT_EQ(tw.shown, (std::vector<std::string>{"TfrmExcel", "TfrmDbf", "TfrmImport"}));
    EXPECT_TRUE(tw.steps.empty());
    ASSERT_EQ(tw.prompts.input_requests.size(), 1u);
    EXPECT_EQ(tw.prompts.input_requests[0].caption, QStringLiteral("保存任务"));
    EXPECT_EQ(tw.prompts.input_requests[0].prompt, kNamePrompt);
    EXPECT_TRUE(tw.prompts.input_requests[0].value.isEmpty());
    EXPECT_EQ(tw.captions(), QStringList{"人员表.tsk"});
    // The chosen sheet and row range stay on the form after the flow has finished.
    EXPECT_EQ(tw.form().FSheetName, QStringLiteral("人员"));
    EXPECT_EQ(tw.form().FStartRow, 2);
    EXPECT_EQ(tw.form().FEndRow, 4);

    // Five lines, the unimported column with N; numeric decimals and the date width as set.
    const std::string C = gbk(u"字符型"), N = gbk(u"数值型"), D = gbk(u"日期型");
    // Each workbook column gets one CRLF-terminated line with these fields: heading, Y/N import
    // flag, field name, GBK type name, width, decimals, column number, and an empty trailing
    // field. BORN shows width 8 though none was typed. The column without a heading has an empty
    // first field and the proposed name C4.
    EXPECT_EQ(file_text(tw.task_file("人员表.tsk")),
              "NAME|Y|NAME|" + C + "|20||1|\r\nPRICE|Y|PRICE|" + N + "|10|2|2|\r\n" +
                  "BORN|Y|BORN|" + D + "|8||3|\r\n|N|C4|" + C + "|20||4|\r\nNOTE|Y|NOTE|" + C +
                  "|20||5|\r\n");
    ASSERT_EQ(tw.prompts.messages.size(), 1u);  // the summary only
    EXPECT_TRUE(
        tw.prompts.messages[0].text.startsWith(QStringLiteral("本次共导入 3 条记录, 耗时：")))
        << tw.prompts.messages[0].text.toStdString();
    // The summary is shown under the import-progress title, not the program's.
    EXPECT_EQ(tw.prompts.messages[0].title, QStringLiteral("导入进度"));
}

// Reads the table written by the same flow back through dbfread.
TEST(TaskwellWindow, NewTaskTableReadsRightInDbfread) {
    Taskwell tw;
    const auto table = tw.file("people.dbf");
    script_new_task(tw, table);
    tw.prompts.input_answers.push_back(QStringLiteral("people"));
    tw.form().BtnAdd->click();
    // Only four fields appear because column 4 was unticked. The apostrophe in O'Brien survives,
    // and the empty price of the third record reads as None. Dates print as yyyy-mm-dd and numbers
    // as floats.
    EXPECT_EQ(
        taskwell_test::dbfread_lines(table),
        (std::vector<std::string>{"NAME|PRICE|BORN|NOTE", "O'Brien|12.5|2005-03-01|note 1",
                                  "人员2|13.5|2005-03-02|note 2", "人员3|None|2005-03-03|note 3"}));
}

// Covers each way the name prompt can be answered. It checks what the box is pre-filled with,
// which messages come before it returns, and which tasks end up listed.
TEST(TaskwellWindow, TakenInvalidAndBlankNamesAreAskedAgainOrDiscardedOnlyWhenConfirmed) {
    // The question shown before a task is dropped. OK drops the task; Cancel brings the name box
    // back.
    const QString discard = QStringLiteral("不保存任务？本次的字段设置将丢失");
    struct NameCase {
        const char* what;
        std::vector<std::optional<QString>> answers;
        std::vector<PromptAnswer> to_discard;  // the answers to the discard question
        std::vector<QString> said;   // the messages shown before the prompt returns (or it ends)
        std::vector<QString> shown;  // what the prompt holds each time it is shown
        QStringList listed;
    };
    // In case one, "abc" is taken, and so is " ABC " once trimmed and compared without case. The
    // message quotes the trimmed name. "Abc.tsk" is accepted and saved as "Abc.tsk.tsk", because
    // the extension is appended even when typed. In case four, Cancel on the discard question
    // reopens the box with the last text typed ("x "), not an empty one.
    const std::vector<NameCase> cases = {
        {"names taken in any letter case",
         {"abc", " ABC ", "Abc.tsk"},
         {},
         {"abc 已存在, 请重新输入", "ABC 已存在, 请重新输入"},
         {"", "abc", " ABC "},
         {"Abc.tsk.tsk", "abc.tsk", "x.tsk"}},
        {"a blank name, discarding confirmed",
         {"   "},
         {PromptAnswer::ok},
         {discard},
         {""},
         {"abc.tsk", "x.tsk"}},
        {"the box cancelled, discarding confirmed",
         {std::nullopt},
         {PromptAnswer::ok},
         {discard},
         {""},
         {"abc.tsk", "x.tsk"}},
        {"discarding refused: the prompt comes back",
         {"x ", std::nullopt, " "},
         {PromptAnswer::cancel, PromptAnswer::ok},
         {"x 已存在, 请重新输入", discard, discard},
         {"", "x ", "x "},
         {"abc.tsk", "x.tsk"}},
        {"names no file or list can hold",
         {"a/b", ".hidden", "ab"},
         {},
         {QString::fromUtf16(main_form_text::kTaskNameBadCharacter),
          QString::fromUtf16(main_form_text::kTaskNameLeadingDot)},
         {"", "a/b", ".hidden"},
         {"ab.tsk", "abc.tsk", "x.tsk"}},
    };
    // Each case gets a fresh Taskwell, and with it a new scratch folder, so tasks saved by one
    // case never show up in the next.
    for (const NameCase& c : cases) {
        Taskwell tw;
        tw.write_task("abc");
        tw.write_task("x");
        tw.form().LoadTaskList();
        script_new_task(tw, tw.file("t.dbf"));
        for (const auto& answer : c.answers)
            tw.prompts.input_answers.push_back(answer);
        for (PromptAnswer answer : c.to_discard)
            tw.prompts.message_answers.push_back(answer);
        tw.form().BtnAdd->click();
        // Both queues must be drained exactly. A leftover answer means the flow asked fewer times
        // than scripted; an unscripted extra request would be a failure.
        EXPECT_TRUE(tw.prompts.input_answers.empty()) << c.what;
        EXPECT_TRUE(tw.prompts.message_answers.empty()) << c.what;
        std::vector<QString> shown;
        for (const AskedInput& asked : tw.prompts.input_requests)
            shown.push_back(asked.value);
        EXPECT_EQ(shown, c.shown) << c.what;
        std::vector<QString> said;
        for (const AskedMessage& m : tw.prompts.messages)
            if (m.title != QStringLiteral("导入进度")) said.push_back(m.text);
        EXPECT_EQ(said, c.said) << c.what;
        EXPECT_EQ(tw.captions(), c.listed) << c.what;
    }
}

// Stopping mid-run: OK on the confirmation stops with the rows already written, and Cancel lets
// the run finish. Either way the name is still asked for and the task saved.
TEST(TaskwellWindow, StoppedRunAsksForTheNameAndCancelledStopRunsOn) {
    struct StopCase {
        PromptAnswer answer;
        const char* summary;  // the count of records
        bool saved;
    };
    // With OK, the table keeps 2 records. With Cancel, all 10 records of rows 2 to 11 go in.
    for (const StopCase& c : {StopCase{PromptAnswer::ok, "导入已停止，表中有 2 条记录", true},
                              StopCase{PromptAnswer::cancel, "本次共导入 10 条记录", true}}) {
        Taskwell tw;
        tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
        tw.steps.push_back(excel_step());  // rows 2 to 11, the proposed end
        tw.steps.push_back(dbf_step());
        tw.prompts.save_answers.push_back(qstr(tw.file("t.dbf")));
        // row_shown fires as the dialog reaches each row. singleShot(0) delays the click until the
        // event loop runs again, so the stop arrives between rows, as a user's click would, and
        // not inside the row's own handling.
        tw.steps.push_back(import_step([](TfrmImport& import) {
            // The user clicks stop while row 2 goes in; the click is handled between rows 2 and 3.
            QObject::connect(&import, &TfrmImport::row_shown, &import, [&import](int row) {
                if (row == 2)
                    QTimer::singleShot(0, import.BtnCancel,
                                       [&import] { import.BtnCancel->click(); });
            });
        }));
        // The first answer is for the stop confirmation. The name answer is used after the run in
        // both cases.
        tw.prompts.message_answers.push_back(c.answer);
        tw.prompts.input_answers.push_back(QStringLiteral("stopped"));
        tw.form().BtnAdd->click();

        // Exactly two messages appear: the stop question, then the summary, which differs by
        // answer.
        ASSERT_EQ(tw.prompts.messages.size(), 2u);
        EXPECT_EQ(tw.prompts.messages[0].text, QStringLiteral("您确定要停止导入吗?"));
        EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::question);
        EXPECT_EQ(tw.prompts.messages[0].buttons, PromptButtons::ok_cancel);
        EXPECT_TRUE(tw.prompts.messages[1].text.startsWith(QString::fromUtf8(c.summary)))
            << tw.prompts.messages[1].text.toStdString();
        EXPECT_EQ(tw.captions(), QStringList{"stopped.tsk"});
    }
}

// Cancelling at any stage ends the flow silently. Steps queued for dialogs that never appear are
// left unused.
TEST(TaskwellWindow, FlowEndsWhereADialogIsCancelled) {
    struct CancelCase {
        const char* what;
        int dialogs;  // dialogs shown before the flow ended
        bool open_answered, excel_ok, dbf_ok, save_answered;
    };
    // Dialog counts: open cancelled gives 0, parameters cancelled 1, and mapping cancelled 2. Save
    // cancelled also gives 2, because the import dialog never appears.
    for (const CancelCase& c : {CancelCase{"open", 0, false, true, true, true},
                                CancelCase{"excel", 1, true, false, true, true},
                                CancelCase{"dbf", 2, true, true, false, true},
                                CancelCase{"save", 2, true, true, true, false}}) {
        Taskwell tw;
        tw.prompts.open_answers.push_back(
            c.open_answered ? std::optional<QString>(qstr(task_workbook("people.xlsx")))
                            : std::nullopt);
        tw.steps.push_back(excel_step({}, c.excel_ok));
        tw.steps.push_back(dbf_step({}, c.dbf_ok));
        tw.prompts.save_answers.push_back(
            c.save_answered ? std::optional<QString>(qstr(tw.file("t.dbf"))) : std::nullopt);
        tw.form().BtnAdd->click();
        EXPECT_EQ(tw.shown.size(), static_cast<std::size_t>(c.dialogs)) << c.what;
        // No name is asked for, no task folder is created and no message is shown, so a cancelled
        // flow leaves no trace.
        EXPECT_TRUE(tw.prompts.input_requests.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(tw.tasks_dir())) << c.what;
        EXPECT_TRUE(tw.prompts.messages.empty()) << c.what;
    }
}

// A workbook that does not open is reported in Chinese, saying why, under the program's title.
TEST(TaskwellWindow, WorkbookThatDoesNotOpenSaysWhyInChinese) {
    Taskwell tw;
    // The failures are made on purpose: a folder named like a workbook, a text file with an .xls
    // name, and a path that does not exist.
    std::filesystem::create_directory(tw.file("folder.xls"));
    test_support::write_file(tw.file("note.xls"), std::string("just some text\n"));
    const auto aes =
        test_support::corpus_dir() / "xlsx/edr_standard_AES128_SHA1_ECB_pwd_password.xlsx";
    struct OpenCase {
        std::filesystem::path file;
        ExcelOpenFailure failure;
    };
    std::vector<OpenCase> cases = {{tw.file("missing.xls"), ExcelOpenFailure::no_such_file},
                                   {tw.file("folder.xls"), ExcelOpenFailure::not_a_file},
                                   {tw.file("note.xls"), ExcelOpenFailure::not_a_workbook}};
    // The encrypted workbook is tested only when the corpus holds it. The other cases run either
    // way.
    if (std::filesystem::exists(aes))
        cases.push_back({aes, ExcelOpenFailure::unsupported_encryption});
    for (const OpenCase& c : cases) {
        // One window serves every case. Clearing the messages lets each case be checked alone, and
        // also shows the window accepts a new attempt after a failure.
        tw.prompts.messages.clear();
        tw.prompts.open_answers.push_back(qstr(c.file));
        tw.form().BtnAdd->click();
        EXPECT_TRUE(tw.shown.empty());  // FormShow failed before the dialog ran
        // Even the encrypted workbook is refused before any password is asked for.
        EXPECT_TRUE(tw.prompts.password_requests.empty());
        ASSERT_EQ(tw.prompts.messages.size(), 1u);
        // The expected text is a fixed header line, then the reason excel_open_reason gives for
        // the failure and the bare file name.
        const QString expected =
            QStringLiteral("打开Excel文件时发生异常.\n") +
            QString::fromStdU16String(excel_open_reason(c.failure, c.file.filename().u16string()));
        EXPECT_EQ(tw.prompts.messages[0].text, expected);
        EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);
        EXPECT_TRUE(tw.prompts.messages[0].title.isEmpty());  // the program's title
    }
}

// A run that fails (a field too narrow for the names) returns to the mapping as the user left it
// (names, types, widths, ticks), then to the save dialog, then runs again.
TEST(TaskwellWindow, FailedRunReturnsToTheMappingWithItsValuesKept) {
    using namespace dbf_form_text;
    // A first run that fails, a return to the mapping dialog, then a second run that succeeds, all
    // in one BtnAdd click.
    Taskwell tw;
    tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
    tw.steps.push_back(excel_step([](TfrmExcel& excel) { excel.TBoxEndRow->setText("4"); }));
    tw.steps.push_back(dbf_step([](TfrmDbf& dbf) {
        TsGrid& grid = *dbf.TsGrid1;
        // Row 1 is renamed CUSTOMER and narrowed to width 3. A name of 7 bytes cannot fit, so the
        // first run fails.
        grid.SetCell(dbf.col(kFieldName), 1, "CUSTOMER");
        grid.SetCell(dbf.col(kWidth), 1, "3");  // O'Brien is 7 bytes
        // Row 4 gets the numeric type and width 5. Rows 4 and 5 are then unticked, so the second
        // run writes only three fields.
        taskwell_test::pick_type(dbf, 4, 2);    // d1, d2 ... no numbers, but a width is typed
        grid.SetCell(dbf.col(kWidth), 4, "5");
        grid.SetCell(dbf.col(kImport), 4, "N");
        grid.SetCell(dbf.col(kImport), 5, "N");
    }));
    tw.prompts.save_answers.push_back(qstr(tw.file("t.dbf")));
    tw.steps.push_back(import_step());
    // Per grid row, as the returning dialog shows it: import flag, name, type, width, decimals,
    // and whether the width cell is locked.
    std::vector<QStringList> kept;
    // This second mapping step records the grid, then widens row 1 to 10 so the rerun fits.
    tw.steps.push_back(dbf_step([&kept](TfrmDbf& dbf) {
        TsGrid& grid = *dbf.TsGrid1;
        for (int r = 1; r <= grid.Rows(); ++r) {
            QStringList row;
            for (const char16_t* h : {kImport, kFieldName, kType, kWidth, kDecimals})
                row << grid.CellText(dbf.col(h), r);
            row << (grid.CellReadOnly(dbf.col(kWidth), r) ? "locked" : "open");
            kept.push_back(row);
        }
        grid.SetCell(dbf.col(kWidth), 1, "10");
    }));
    // A failed run shows the save dialog again, so a second save answer is queued.
    tw.prompts.save_answers.push_back(qstr(tw.file("t.dbf")));
    tw.steps.push_back(import_step());
    tw.prompts.input_answers.push_back(QStringLiteral("kept"));
    tw.form().BtnAdd->click();

    EXPECT_EQ(tw.shown, (std::vector<std::string>{"TfrmExcel", "TfrmDbf", "TfrmImport", "TfrmDbf",
                                                  "TfrmImport"}));
    // Every edit survives the failure. PRICE keeps its proposal of numeric 10 with 1 decimal. BORN
    // stays a date of width 8 with the width locked. C4 keeps numeric width 5, with decimals
    // filled in as 0.
    EXPECT_EQ(kept, (std::vector<QStringList>{{"Y", "CUSTOMER", "字符型", "3", "", "open"},
                                              {"Y", "PRICE", "数值型", "10", "1", "open"},
                                              {"Y", "BORN", "日期型", "8", "", "locked"},
                                              {"N", "C4", "数值型", "5", "0", "open"},
                                              {"N", "NOTE", "字符型", "20", "", "open"}}));
    // Two messages: the failure, as an error under the progress title, then the summary of the
    // second run.
    ASSERT_EQ(tw.prompts.messages.size(), 2u);
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);  // the run's failure
    EXPECT_EQ(tw.prompts.messages[0].title, QStringLiteral("导入进度"));
    EXPECT_TRUE(tw.prompts.messages[1].text.startsWith(QStringLiteral("本次共导入 3 条记录")));
    EXPECT_EQ(tw.prompts.save_requests.size(), 2u);
    EXPECT_EQ(tw.captions(), QStringList{"kept.tsk"});
    // The header shows the renamed field and no unticked columns.
    EXPECT_EQ(taskwell_test::dbfread_lines(tw.file("t.dbf")).front(), "CUSTOMER|PRICE|BORN");
}

// A new task with every proposal of the mapping dialog left as it is, on the sample workbook:
// the table holds the names, types and values dbfread expects.
TEST(TaskwellWindow, DefaultNewTaskOnTheSampleRunsToATableDbfreadReadsRight) {
    // Every proposal of the mapping dialog is accepted unchanged, on the sample workbook from the
    // source tree.
    Taskwell tw;
    const auto table = tw.file("sample.dbf");
    tw.prompts.open_answers.push_back(qstr(test_support::source_dir() / "samples/sample.xls"));
    tw.steps.push_back(excel_step());
    tw.steps.push_back(dbf_step());
    tw.prompts.save_answers.push_back(qstr(table));
    tw.steps.push_back(import_step());
    tw.prompts.input_answers.push_back(QStringLiteral("sample"));
    tw.form().BtnAdd->click();

    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_TRUE(tw.prompts.messages[0].text.startsWith(QStringLiteral("本次共导入 5 条记录")))
        << tw.prompts.messages[0].text.toStdString();
    // From the proposals: text columns become C 20, whole numbers N 10 0 and amounts N 10 2. The
    // date becomes D 8. The true/false column and the phone-number column are stored as character.
    EXPECT_EQ(taskwell_test::dbfread_fields(table),
              (std::vector<std::string>{"姓名 C 20 0", "部门 C 20 0", "工号 N 10 0", "月薪 N 10 2",
                                        "入职日期 D 8 0", "在职 C 20 0", "奖金 N 10 2",
                                        "联系电话号 C 20 0"}));
    // The empty bonus of the fourth person reads as None. The true/false column reads back as the
    // text True or False.
    EXPECT_EQ(
        taskwell_test::dbfread_lines(table),
        (std::vector<std::string>{"姓名|部门|工号|月薪|入职日期|在职|奖金|联系电话号",
                                  "张三|财务部|1001|8500.5|2019-03-01|True|1200.0|13800138000",
                                  "李四|技术部|1002|12000.0|2020-07-15|True|800.25|13900139000",
                                  "王五|销售部|1003|9800.75|2018-11-30|False|1500.0|13700137000",
                                  "赵六|技术部|1004|15000.0|2021-01-04|True|None|13600136000",
                                  "Smith|市场部|1005|7600.0|2022-09-09|True|300.0|13500135000"}));
    EXPECT_EQ(tw.captions(), QStringList{"sample.tsk"});
}

// The save dialog starts in the workbook's folder with <workbook>.dbf; the workbook itself and a
// folder are refused with a message and the dialog comes back.
TEST(TaskwellWindow, SaveDialogProposesATableBesideTheWorkbookAndRefusesTheWorkbookOrAFolder) {
    // Sets up refusals: a folder named out.dbf and a symlink link.dbf to the workbook. The
    // workbook name has an inner dot.
    Taskwell tw;
    const auto folder = tw.file("books");
    std::filesystem::create_directories(folder / "out.dbf");
    const auto workbook = folder / "people.book.xlsx";
    std::filesystem::copy_file(task_workbook("people.xlsx"), workbook);
    std::filesystem::create_symlink(workbook, folder / "link.dbf");
    tw.prompts.open_answers.push_back(qstr(workbook));
    tw.steps.push_back(excel_step([](TfrmExcel& excel) { excel.TBoxEndRow->setText("3"); }));
    tw.steps.push_back(dbf_step());
    // These four answers are given in order. The first three are each refused, and the dialog
    // comes back each time.
    for (const auto& answer : {workbook, folder / "link.dbf", folder / "out.dbf", folder / "t.dbf"})
        tw.prompts.save_answers.push_back(qstr(answer));
    tw.steps.push_back(import_step());
    tw.prompts.input_answers.push_back(QStringLiteral("t"));
    tw.form().BtnAdd->click();

    // The first request starts in the workbook's folder. Only the last suffix is replaced:
    // people.book.xlsx becomes people.book.dbf. After the folder is refused, the next request
    // opens inside that folder.
    ASSERT_EQ(tw.prompts.save_requests.size(), 4u);
    EXPECT_EQ(tw.prompts.save_requests[0].directory, qstr(folder));
    EXPECT_EQ(tw.prompts.save_requests[0].file_name, QStringLiteral("people.book.dbf"));
    EXPECT_EQ(tw.prompts.save_requests[3].directory, qstr(folder / "out.dbf"));
    // Builds the expected message by filling the %1 of a message template with the path.
    const auto said = [](const char16_t* text, const std::filesystem::path& path) {
        return QString::fromUtf16(text).arg(qstr(path));
    };
    ASSERT_GE(tw.prompts.messages.size(), 3u);
    // The symlink gets the same message as the workbook, so a link to the workbook is refused like
    // the workbook itself.
    EXPECT_EQ(tw.prompts.messages[0].text, said(main_form_text::kTableIsWorkbook, workbook));
    EXPECT_EQ(tw.prompts.messages[1].text,
              said(main_form_text::kTableIsWorkbook, folder / "link.dbf"));
    EXPECT_EQ(tw.prompts.messages[2].text,
              said(main_form_text::kTableIsFolder, folder / "out.dbf"));
    EXPECT_EQ(tw.prompts.messages[2].title, QStringLiteral("Taskwell"));
    // Neither refused target was touched: the folder is still a folder and the workbook's bytes
    // are unchanged.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "out.dbf"));
    EXPECT_EQ(test_support::read_file(workbook),
              test_support::read_file(task_workbook("people.xlsx")));
    EXPECT_TRUE(std::filesystem::exists(folder / "t.dbf"));
}

// A protected workbook asks for its password once, in the parameters dialog; the mapping dialog
// and the run open it with that password, which is kept nowhere after the flow.
TEST(TaskwellWindow, ProtectedWorkbookAsksForItsPasswordOnceAndNeverStoresIt) {
    // One password serves the whole flow. It must not be left on the form or written into the task
    // file.
    const auto file = test_support::corpus_dir() / "xls/poi_password.xls";
    // The test is skipped, not failed, when the corpus is absent.
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    Taskwell tw;
    tw.prompts.open_answers.push_back(qstr(file));
    tw.prompts.password_answers.push_back(QStringLiteral("password"));
    tw.steps.push_back(excel_step());
    tw.steps.push_back(dbf_step());
    tw.prompts.save_answers.push_back(qstr(tw.file("p.dbf")));
    tw.steps.push_back(import_step());
    tw.prompts.input_answers.push_back(QStringLiteral("protected"));
    tw.form().BtnAdd->click();
    EXPECT_EQ(tw.prompts.password_requests.size(), 1u);
    EXPECT_EQ(tw.shown, (std::vector<std::string>{"TfrmExcel", "TfrmDbf", "TfrmImport"}));
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::information)
        << tw.prompts.messages[0].text.toStdString();
    // FPassword is empty once the flow ends, and the password text appears nowhere in the saved
    // task.
    EXPECT_TRUE(tw.form().FPassword.isEmpty());
    EXPECT_EQ(file_text(tw.task_file("protected.tsk")).find("password"), std::string::npos);

    // Running the task: the password box cancelled ends the flow without a word.
    tw.shown.clear();
    tw.prompts.messages.clear();
    tw.select(QStringLiteral("protected.tsk"));
    tw.prompts.open_answers.push_back(qstr(file));
    tw.prompts.password_answers.push_back(std::nullopt);
    tw.form().BitBtn1->click();
    // The counts include the first flow. So 2 password requests means one new one, and 1 save
    // request means none new.
    EXPECT_EQ(tw.prompts.password_requests.size(), 2u);
    EXPECT_TRUE(tw.shown.empty());
    EXPECT_TRUE(tw.prompts.messages.empty());
    EXPECT_EQ(tw.prompts.save_requests.size(), 1u);
}

// Two parts: running with nothing selected, then running a task defined on one workbook against
// another.
TEST(TaskwellWindow, RunTaskNeedsASelectionAndUsesTheStoredMappingOnAnotherWorkbook) {
    Taskwell tw;
    tw.form().BitBtn1->click();
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_EQ(tw.prompts.messages[0].text, QStringLiteral("请先选择一个任务"));
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::information);
    EXPECT_EQ(tw.prompts.messages[0].title, QStringLiteral("Taskwell"));
    // The refusal comes before the open dialog is shown.
    EXPECT_TRUE(tw.prompts.open_requests.empty());

    // Defined on people.xlsx, run on others.xls (its only sheet, rows 2 to 4).
    script_new_task(tw, tw.file("people.dbf"));
    tw.prompts.input_answers.push_back(QStringLiteral("people"));
    tw.form().BtnAdd->click();
    // FieldMap is cleared after the new-task flow. Its size after the run then proves the mapping
    // was read from the task file, not left in memory.
    FieldMap.clear();
    tw.shown.clear();
    tw.select(QStringLiteral("people.tsk"));
    tw.prompts.open_answers.push_back(qstr(task_workbook("others.xls")));
    // Only the parameters and import steps are queued, because a run skips the mapping dialog.
    tw.steps.push_back(excel_step());
    const auto table = tw.file("others.dbf");
    tw.prompts.save_answers.push_back(qstr(table));
    tw.steps.push_back(import_step());
    tw.form().BitBtn1->click();

    EXPECT_EQ(tw.shown, (std::vector<std::string>{"TfrmExcel", "TfrmImport"}));
    // Five entries, one per line of the task file, including the unimported column.
    EXPECT_EQ(FieldMap.size(), 5u);  // the loaded task
    EXPECT_EQ(tw.form().FSheetName, QStringLiteral("名单"));
    // The stored mapping applied to the other workbook's rows, including a leap-day date.
    EXPECT_EQ(
        taskwell_test::dbfread_lines(table),
        (std::vector<std::string>{"NAME|PRICE|BORN|NOTE", "王五|3.25|1999-12-31|other 1",
                                  "Zed|100.0|2024-02-29|other 2", "赵六|0.5|2010-01-02|other 3"}));
    EXPECT_EQ(tw.captions(), QStringList{"people.tsk"});  // nothing saved by a run
}

TEST(TaskwellWindow, DeleteAsksAndKeepsTheFileOnCancel) {
    Taskwell tw;
    tw.write_task("abc");
    tw.form().LoadTaskList();
    tw.form().BtnDel->click();  // no selection: nothing happens
    EXPECT_TRUE(tw.prompts.messages.empty());

    // With Cancel answered, the question names the selected caption and the file stays on disk.
    tw.select(QStringLiteral("abc.tsk"));
    tw.prompts.message_answers.push_back(PromptAnswer::cancel);
    tw.form().BtnDel->click();
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_EQ(tw.prompts.messages[0].text, QStringLiteral("您确定删除任务 abc.tsk 吗?"));
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::question);
    EXPECT_EQ(tw.prompts.messages[0].buttons, PromptButtons::ok_cancel);
    EXPECT_TRUE(std::filesystem::exists(tw.task_file("abc.tsk")));

    // With OK, the file is removed and its caption leaves the list.
    tw.select(QStringLiteral("abc.tsk"));
    tw.prompts.message_answers.push_back(PromptAnswer::ok);
    tw.form().BtnDel->click();
    EXPECT_FALSE(std::filesystem::exists(tw.task_file("abc.tsk")));
    EXPECT_TRUE(tw.captions().isEmpty());
}

// A caption edited in place renames the task file, keeping the .tsk extension the list shows
// tasks by; empty, hidden and impossible names and names taken are refused with the old caption
// back, and a rename the system refuses says why. No task is ever lost.
TEST(TaskwellWindow, RenamingInPlaceKeepsTheExtensionAndNeverLosesATask) {
    using namespace main_form_text;
    // The expected failure text is the template filled with the old name, the target name and the
    // reason.
    const auto failed = [](const char16_t* why) {
        return QString::fromUtf16(kRenameFailed)
            .arg("abc.tsk", "keep.tsk", QString::fromUtf16(why));
    };
    struct RenameCase {
        QString typed;
        QString caption;  // the item's caption after the edit, also its task file
        QString error;    // the message shown, if any
        QStringList listed_after;
    };
    // Typed names are trimmed. .tsk is added unless it was typed, so " Renamed.tsk " does not
    // double it. Renaming to the same name, or changing only the letter case, is accepted
    // silently. "OTHER.TSK" clashes with other.tsk, and the message quotes the name as typed.
    const std::vector<RenameCase> cases = {
        {"xyz", "xyz.tsk", {}, {"other.tsk", "xyz.tsk"}},
        {" Renamed.tsk ", "Renamed.tsk", {}, {"Renamed.tsk", "other.tsk"}},
        {"abc", "abc.tsk", {}, {"abc.tsk", "other.tsk"}},
        {"ABC", "ABC.tsk", {}, {"ABC.tsk", "other.tsk"}},
        {"OTHER.TSK", "abc.tsk", "任务 OTHER.TSK 已经存在", {"abc.tsk", "other.tsk"}},
        {"other", "abc.tsk", "任务 other.tsk 已经存在", {"abc.tsk", "other.tsk"}},
        {"  ", "abc.tsk", QString::fromUtf16(kEmptyTaskName), {"abc.tsk", "other.tsk"}},
        {"..", "abc.tsk", QString::fromUtf16(kTaskNameLeadingDot), {"abc.tsk", "other.tsk"}},
        {"a/b", "abc.tsk", QString::fromUtf16(kTaskNameBadCharacter), {"abc.tsk", "other.tsk"}},
        // A folder of that name exists already outside the list: it is not replaced.
        {"keep", "abc.tsk", failed(kRenameTargetExists), {"abc.tsk", "other.tsk"}},
    };
    for (const RenameCase& c : cases) {
        const std::string what = c.typed.toStdString();
        Taskwell tw;
        tw.write_task("abc");
        tw.write_task("other");
        // A folder named like a task lives in the task folder but never appears in the list.
        // Renaming onto it fails, and it must survive every case.
        std::filesystem::create_directory(tw.task_file("keep.tsk"));
        tw.form().LoadTaskList();
        tw.select(QStringLiteral("abc.tsk"));
        QListWidget& list = *tw.form().LvTask;
        // editItem opens the list's line editor inside the viewport. Return commits it, and
        // processEvents lets the commit and any message finish first.
        list.editItem(list.currentItem());
        auto* editor = list.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();

        // The edited item stays at index 0 until the list is reloaded, whatever its new name.
        // FileList must follow the caption, and a regular file under that caption must exist.
        EXPECT_EQ(list.item(0)->text(), c.caption) << what;
        EXPECT_EQ(tw.form().FileList.at(0), c.caption) << what;
        EXPECT_TRUE(std::filesystem::is_regular_file(tw.task_file(c.caption.toStdString())))
            << what;
        if (c.error.isEmpty()) {
            EXPECT_TRUE(tw.prompts.messages.empty()) << what;
        } else {
            ASSERT_EQ(tw.prompts.messages.size(), 1u) << what;
            EXPECT_EQ(tw.prompts.messages[0].text, c.error) << what;
            EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);
        }
        EXPECT_TRUE(std::filesystem::is_directory(tw.task_file("keep.tsk")));
        // Reloading from disk shows the final state: exactly one entry for the task, never zero or
        // two.
        tw.form().LoadTaskList();
        EXPECT_EQ(tw.captions(), c.listed_after) << what;
    }
}

// A task file that cannot be read, or whose mapping no table takes (edited by hand), is not run:
// the window says so in Chinese before the save dialog.
TEST(TaskwellWindow, TaskThatCannotRunIsRefusedBeforeTheSaveDialog) {
    using namespace main_form_text;
    struct TaskCase {
        std::string bytes;
        QString message;
    };
    const std::string C = gbk(u"字符型");
    // The first file has a line of only two fields and is reported as unreadable. The second has a
    // field name with a space, a bracket and a comma, and is reported with the file, the name, the
    // line and the mapping check's reason.
    const std::vector<TaskCase> cases = {
        {"NAME|Y\r\n", QString::fromUtf16(kTaskUnreadable).arg("bad.tsk")},
        {"A|Y|ID char(10), X|" + C + "|10||1|\r\n",
         QString::fromUtf16(kTaskMappingBad)
             .arg("bad.tsk", "ID char(10), X", "1",
                  qtext(mapping_text::kBadFieldName).arg("ID char(10), X"))},
    };
    for (const TaskCase& c : cases) {
        Taskwell tw;
        // The task folder is made by hand, because the bad bytes are written directly.
        std::filesystem::create_directories(tw.tasks_dir());
        test_support::write_file(tw.task_file("bad.tsk"), c.bytes);
        tw.form().LoadTaskList();
        tw.select(QStringLiteral("bad.tsk"));
        tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
        // The parameters step is queued so the dialog is answered if it appears. What is checked
        // is that no save dialog follows the refusal.
        tw.steps.push_back(excel_step());
        tw.form().BitBtn1->click();
        ASSERT_EQ(tw.prompts.messages.size(), 1u);
        EXPECT_EQ(tw.prompts.messages[0].text, c.message);
        EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);
        EXPECT_TRUE(tw.prompts.save_requests.empty());
    }
}

TEST(TaskwellWindow, QtsOwnDialogsSpeakChinese) {
    // Installs Qt's own translations into the application, so standard buttons take translated
    // captions.
    ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()));
    Taskwell tw;
    // A plain QMessageBox parented to the form, so the screenshot shows it over the task window.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Taskwell"),
                    QStringLiteral("您确定删除任务 abc.tsk 吗?"),
                    QMessageBox::Ok | QMessageBox::Cancel, &tw.form());
    box.show();
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    gui_test::save_screenshot(tw.form(), box, "taskwell_delete_question.png");
    box.hide();
    // Deletes the translator that install_qt_translations left as a child of the application, so
    // it does not outlive this test.
    std::unique_ptr<QTranslator>(QCoreApplication::instance()->findChild<QTranslator*>()).reset();
}
