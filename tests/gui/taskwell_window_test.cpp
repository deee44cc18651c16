// Taskwell's task list window driven as a user drives it, offscreen: the form, the new-task flow
// from the workbook to the saved task, running a task on another workbook, deleting and renaming,
// with every dialog and message on the way.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QMessageBox>
#include <QTranslator>
#include <fstream>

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

const QString kNamePrompt = QStringLiteral("请输入任务名称");

std::string gbk(const char16_t* text) {
    return CodePage::from_utf16(text, 936);
}

std::string file_text(const std::filesystem::path& path) {
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Rows 2 to 4 of "人员", columns 1 to 5; in the grid PRICE becomes numeric(10, 2), BORN
// a date, and the fourth column (no heading) is not imported.
void script_new_task(Taskwell& tw, const std::filesystem::path& table) {
    tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
    tw.steps.push_back(excel_step([](TfrmExcel& excel) { excel.TBoxEndRow->setText("4"); }));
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

TEST(TaskwellWindow, FormHasTheComponentsCaptionsAndDialogSettings) {
    Taskwell tw;
    TfrmMain& form = tw.form();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Taskwell"));
    EXPECT_NE(form.findChild<QListWidget*>(QStringLiteral("LvTask")), nullptr);
    EXPECT_EQ(form.LvTask->count(), 0);  // no task folder: no tasks, and none is made
    EXPECT_FALSE(std::filesystem::exists(tw.tasks_dir()));
    const QList<QPushButton*> buttons = form.PnlBottom->findChildren<QPushButton*>();
    QStringList texts;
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
    EXPECT_EQ(form.OpenDlg.filter, QStringLiteral("Excel 文件 (*.xls)|*.xls|所有文件 (*.*)|*.*"));
    EXPECT_EQ(form.SaveDlg.filter, QStringLiteral("表 (*.dbf)|*.dbf"));
    EXPECT_EQ(default_suffix(form.SaveDlg.default_extension), QStringLiteral("dbf"));

    tw.write_task("abc");
    tw.write_task("客户");
    form.LoadTaskList();
    EXPECT_EQ(tw.captions(), (QStringList{"abc.tsk", "客户.tsk"}));
    EXPECT_EQ(form.FileList, tw.captions());
    gui_test::save_screenshot(form, "taskwell_main.png");

    QTest::keyClick(&form, Qt::Key_Escape);  // Esc presses BtnExit, which closes the window
    EXPECT_FALSE(form.isVisible());
}

TEST(TaskwellWindow, NewTaskRunsTheConversionAndSavesTheTrimmedName) {
    Taskwell tw;
    const auto table = tw.file("people.dbf");
    script_new_task(tw, table);
    tw.prompts.input_answers.push_back(QStringLiteral("  人员表 "));
    tw.form().BtnAdd->click();

    EXPECT_EQ(tw.shown, (std::vector<std::string>{"TfrmExcel", "TfrmDbf", "TfrmImport"}));
    EXPECT_TRUE(tw.steps.empty());
    ASSERT_EQ(tw.prompts.input_requests.size(), 1u);
    EXPECT_EQ(tw.prompts.input_requests[0].caption, QStringLiteral("保存任务"));
    EXPECT_EQ(tw.prompts.input_requests[0].prompt, kNamePrompt);
    EXPECT_TRUE(tw.prompts.input_requests[0].value.isEmpty());
    EXPECT_EQ(tw.captions(), QStringList{"人员表.tsk"});
    EXPECT_EQ(tw.form().FSheetName, QStringLiteral("人员"));
    EXPECT_EQ(tw.form().FStartRow, 2);
    EXPECT_EQ(tw.form().FEndRow, 4);

    // Five lines, the unimported column with N; numeric decimals and the date width as set.
    const std::string C = gbk(u"字符型"), N = gbk(u"数值型"), D = gbk(u"日期型");
    EXPECT_EQ(file_text(tw.task_file("人员表.tsk")),
              "NAME|Y|NAME|" + C + "|20||1|\r\nPRICE|Y|PRICE|" + N + "|10|2|2|\r\n" +
                  "BORN|Y|BORN|" + D + "|8||3|\r\n|N|C4|" + C + "|20||4|\r\nNOTE|Y|NOTE|" + C +
                  "|20||5|\r\n");
    ASSERT_EQ(tw.prompts.messages.size(), 1u);  // the summary only
    EXPECT_TRUE(
        tw.prompts.messages[0].text.startsWith(QStringLiteral("本次共导入 3 条记录, 耗时：")))
        << tw.prompts.messages[0].text.toStdString();
    EXPECT_EQ(tw.prompts.messages[0].title, QStringLiteral("导入进度"));
}

TEST(TaskwellWindow, NewTaskTableReadsRightInDbfread) {
    Taskwell tw;
    const auto table = tw.file("people.dbf");
    script_new_task(tw, table);
    tw.prompts.input_answers.push_back(QStringLiteral("people"));
    tw.form().BtnAdd->click();
    EXPECT_EQ(
        taskwell_test::dbfread_lines(table),
        (std::vector<std::string>{"NAME|PRICE|BORN|NOTE", "O'Brien|12.5|2005-03-01|note 1",
                                  "人员2|13.5|2005-03-02|note 2", "人员3|None|2005-03-03|note 3"}));
}

TEST(TaskwellWindow, TakenAndBlankNamesAreRefusedOrSaveNothing) {
    struct NameCase {
        std::vector<std::optional<QString>> answers;
        std::vector<QString> refused;  // the messages shown before the prompt returns
        QStringList listed;
    };
    const std::vector<NameCase> cases = {
        {{"abc", " ABC ", "Abc.tsk"},
         {"abc 已存在, 请重新输入", "ABC 已存在, 请重新输入"},
         {"Abc.tsk.tsk", "abc.tsk"}},
        {{"   "}, {}, {"abc.tsk"}},
        {{std::nullopt}, {}, {"abc.tsk"}},
        // A name that cannot be a file name is reported and asked again, not lost.
        {{"a/b", "ab"}, {"'a/b' cannot name a task file"}, {"ab.tsk", "abc.tsk"}},
    };
    for (const NameCase& c : cases) {
        Taskwell tw;
        tw.write_task("abc");
        tw.form().LoadTaskList();
        script_new_task(tw, tw.file("t.dbf"));
        for (const auto& answer : c.answers)
            tw.prompts.input_answers.push_back(answer);
        tw.form().BtnAdd->click();
        EXPECT_TRUE(tw.prompts.input_answers.empty());
        EXPECT_EQ(tw.prompts.input_requests.size(), c.answers.size());
        std::vector<QString> refused;
        for (const AskedMessage& m : tw.prompts.messages)
            if (m.title != QStringLiteral("导入进度")) refused.push_back(m.text);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(tw.captions(), c.listed);
    }
}

TEST(TaskwellWindow, StoppedRunAsksForTheNameAndCancelledStopRunsOn) {
    struct StopCase {
        PromptAnswer answer;
        const char* summary;  // the count of records
        bool saved;
    };
    for (const StopCase& c : {StopCase{PromptAnswer::ok, "导入已停止，表中有 2 条记录", true},
                              StopCase{PromptAnswer::cancel, "本次共导入 10 条记录", true}}) {
        Taskwell tw;
        tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
        tw.steps.push_back(excel_step());  // rows 2 to 11, the proposed end
        tw.steps.push_back(dbf_step());
        tw.prompts.save_answers.push_back(qstr(tw.file("t.dbf")));
        tw.steps.push_back(import_step([](TfrmImport& import) {
            // The user clicks stop while row 2 goes in; the click is handled between rows 2 and 3.
            QObject::connect(&import, &TfrmImport::row_shown, &import, [&import](int row) {
                if (row == 2)
                    QTimer::singleShot(0, import.BtnCancel,
                                       [&import] { import.BtnCancel->click(); });
            });
        }));
        tw.prompts.message_answers.push_back(c.answer);
        tw.prompts.input_answers.push_back(QStringLiteral("stopped"));
        tw.form().BtnAdd->click();

        ASSERT_EQ(tw.prompts.messages.size(), 2u);
        EXPECT_EQ(tw.prompts.messages[0].text, QStringLiteral("您确定要停止导入吗?"));
        EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::question);
        EXPECT_EQ(tw.prompts.messages[0].buttons, PromptButtons::ok_cancel);
        EXPECT_TRUE(tw.prompts.messages[1].text.startsWith(QString::fromUtf8(c.summary)))
            << tw.prompts.messages[1].text.toStdString();
        EXPECT_EQ(tw.captions(), QStringList{"stopped.tsk"});
    }
}

TEST(TaskwellWindow, FlowEndsWhereADialogIsCancelledOrTheRunFails) {
    struct CancelCase {
        const char* what;
        int dialogs;  // dialogs shown before the flow ended
        bool open_answered, excel_ok, dbf_ok, save_answered;
    };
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
        EXPECT_TRUE(tw.prompts.input_requests.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(tw.tasks_dir())) << c.what;
        EXPECT_TRUE(tw.prompts.messages.empty()) << c.what;
    }

    // The run fails (a date field meets the text O'Brien): its error, and no name is asked.
    Taskwell tw;
    tw.prompts.open_answers.push_back(qstr(task_workbook("people.xlsx")));
    tw.steps.push_back(excel_step([](TfrmExcel& excel) { excel.TBoxEndRow->setText("6"); }));
    tw.steps.push_back(dbf_step([](TfrmDbf& dbf) { taskwell_test::pick_type(dbf, 1, 3); }));
    tw.prompts.save_answers.push_back(qstr(tw.file("t.dbf")));
    tw.steps.push_back(import_step());
    tw.form().BtnAdd->click();
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);
    EXPECT_EQ(tw.prompts.messages[0].title, QStringLiteral("导入进度"));
    EXPECT_TRUE(tw.prompts.input_requests.empty());
    EXPECT_FALSE(std::filesystem::exists(tw.tasks_dir()));
}

TEST(TaskwellWindow, OpenErrorOfTheWorkbookReachesTheDefaultErrorDisplay) {
    Taskwell tw;
    tw.prompts.open_answers.push_back(qstr(tw.file("missing.xls")));
    tw.form().BtnAdd->click();
    EXPECT_TRUE(tw.shown.empty());  // FormShow failed before the dialog ran
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_TRUE(
        tw.prompts.messages[0].text.startsWith(QStringLiteral("打开Excel文件时发生异常.\n")))
        << tw.prompts.messages[0].text.toStdString();
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);
    EXPECT_TRUE(tw.prompts.messages[0].title.isEmpty());  // the program's title
}

TEST(TaskwellWindow, RunTaskNeedsASelectionAndUsesTheStoredMappingOnAnotherWorkbook) {
    Taskwell tw;
    tw.form().BitBtn1->click();
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_EQ(tw.prompts.messages[0].text, QStringLiteral("请先选择一个任务"));
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::information);
    EXPECT_EQ(tw.prompts.messages[0].title, QStringLiteral("Taskwell"));
    EXPECT_TRUE(tw.prompts.open_requests.empty());

    // Defined on people.xlsx, run on others.xls (its only sheet, rows 2 to 4).
    script_new_task(tw, tw.file("people.dbf"));
    tw.prompts.input_answers.push_back(QStringLiteral("people"));
    tw.form().BtnAdd->click();
    FieldMap.clear();
    tw.shown.clear();
    tw.select(QStringLiteral("people.tsk"));
    tw.prompts.open_answers.push_back(qstr(task_workbook("others.xls")));
    tw.steps.push_back(excel_step());
    const auto table = tw.file("others.dbf");
    tw.prompts.save_answers.push_back(qstr(table));
    tw.steps.push_back(import_step());
    tw.form().BitBtn1->click();

    EXPECT_EQ(tw.shown, (std::vector<std::string>{"TfrmExcel", "TfrmImport"}));
    EXPECT_EQ(FieldMap.size(), 5u);  // the loaded task
    EXPECT_EQ(tw.form().FSheetName, QStringLiteral("名单"));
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

    tw.select(QStringLiteral("abc.tsk"));
    tw.prompts.message_answers.push_back(PromptAnswer::cancel);
    tw.form().BtnDel->click();
    ASSERT_EQ(tw.prompts.messages.size(), 1u);
    EXPECT_EQ(tw.prompts.messages[0].text, QStringLiteral("您确定删除任务 abc.tsk 吗?"));
    EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::question);
    EXPECT_EQ(tw.prompts.messages[0].buttons, PromptButtons::ok_cancel);
    EXPECT_TRUE(std::filesystem::exists(tw.task_file("abc.tsk")));

    tw.select(QStringLiteral("abc.tsk"));
    tw.prompts.message_answers.push_back(PromptAnswer::ok);
    tw.form().BtnDel->click();
    EXPECT_FALSE(std::filesystem::exists(tw.task_file("abc.tsk")));
    EXPECT_TRUE(tw.captions().isEmpty());
}

TEST(TaskwellWindow, RenamingInPlaceRenamesTheFileOrRestoresATakenCaption) {
    struct RenameCase {
        QString typed;
        QString caption;           // the item's caption after the edit
        const char* file;          // the task file then
        QString error;             // the message shown, if any
        QStringList listed_after;  // the next listing
    };
    const std::vector<RenameCase> cases = {
        {"xyz", "xyz", "xyz", {}, {"other.tsk"}},
        {"Renamed.tsk", "Renamed.tsk", "Renamed.tsk", {}, {"Renamed.tsk", "other.tsk"}},
        {"OTHER.TSK", "abc.tsk", "abc.tsk", "任务 OTHER.TSK 已经存在", {"abc.tsk", "other.tsk"}},
        // A file of that name exists already outside the list: it is not replaced.
        {"keep", "keep", "abc.tsk", {}, {"abc.tsk", "other.tsk"}},
    };
    for (const RenameCase& c : cases) {
        Taskwell tw;
        tw.write_task("abc");
        tw.write_task("other");
        test_support::write_file(tw.task_file("keep"), std::string("not a task"));
        tw.form().LoadTaskList();
        tw.select(QStringLiteral("abc.tsk"));
        QListWidget& list = *tw.form().LvTask;
        list.editItem(list.currentItem());
        auto* editor = list.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();

        EXPECT_EQ(list.item(0)->text(), c.caption) << c.typed.toStdString();
        EXPECT_EQ(tw.form().FileList.at(0), c.caption) << c.typed.toStdString();
        EXPECT_TRUE(std::filesystem::exists(tw.task_file(c.file))) << c.typed.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(tw.prompts.messages.empty()) << c.typed.toStdString();
        } else {
            ASSERT_EQ(tw.prompts.messages.size(), 1u);
            EXPECT_EQ(tw.prompts.messages[0].text, c.error);
            EXPECT_EQ(tw.prompts.messages[0].icon, PromptIcon::error);
        }
        EXPECT_EQ(file_text(tw.task_file("keep")), "not a task");
        tw.form().LoadTaskList();
        EXPECT_EQ(tw.captions(), c.listed_after) << c.typed.toStdString();
    }
}

TEST(TaskwellWindow, QtsOwnDialogsSpeakChinese) {
    ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()));
    Taskwell tw;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Taskwell"),
                    QStringLiteral("您确定删除任务 abc.tsk 吗?"),
                    QMessageBox::Ok | QMessageBox::Cancel, &tw.form());
    box.show();
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    gui_test::save_screenshot(tw.form(), box, "taskwell_delete_question.png");
    box.hide();
    std::unique_ptr<QTranslator>(QCoreApplication::instance()->findChild<QTranslator*>()).reset();
}
