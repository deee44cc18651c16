// The import dialog's stop: the stop button and Esc ask the question, a stopped run's summary says
// so and leaves the row counter in sight, and a stop before the first tick changes nothing.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include "platform/code_page.h"
#include "taskwell_fixture.h"
#include "window_fixture.h"

using taskwell_test::qstr;
using taskwell_test::task_workbook;

namespace {

std::string gbk(std::u16string_view text) {
    return CodePage::from_utf16(text, 936);
}

// An import dialog over the people of people.xlsx, rows 2 to 11, into `table`.
void set_up(TfrmImport& form, const std::filesystem::path& table) {
    FieldMap = {{"NAME", true, "NAME", gbk(u"字符型"), "20", "", 1},
                {"PRICE", true, "PRICE", gbk(u"数值型"), "10", "2", 2}};
    form.FExcelFile = qstr(task_workbook("people.xlsx"));
    form.FDbfFile = qstr(table);
    form.FSheetName = QStringLiteral("人员");
    form.FStartRow = 2;
    form.FEndRow = 11;
}

// Runs the dialog as the program does, its timer made quick; the dialog's result.
int run_quickly(TfrmImport& form) {
    return form.ShowModal([](QDialog& dialog) {
        static_cast<TfrmImport&>(dialog).Timer->setInterval(0);
        return dialog.exec();
    });
}

// The screen as a user sees it: the dialog and the box where the program puts them.
void save_screen(QWidget& dialog, QWidget& box, const std::string& name) {
    const std::filesystem::path folder = test_support::binary_dir() / "screenshots";
    std::filesystem::create_directories(folder);
    QPixmap screen(QGuiApplication::primaryScreen()->geometry().size());
    screen.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter painter(&screen);
    painter.drawPixmap(dialog.geometry().topLeft(), dialog.grab());
    painter.drawPixmap(box.geometry().topLeft(), box.grab());
    painter.end();
    EXPECT_TRUE(screen.save(qstr(folder / name))) << name;
}

}  // namespace

// Stopped from its button while row 4 goes in: rows 2 to 4 are in the table, the summary says the
// run stopped, and the box leaves the row counter in sight.
TEST(TaskwellImportDialog, AStoppedRunSaysSoBelowTheRowCounter) {
    test_support::TempDir dir;
    ScriptedPrompts prompts;
    TfrmImport form(prompts);
    set_up(form, dir / "out.dbf");
    QObject::connect(&form, &TfrmImport::row_shown, &form, [&](int row) {
        if (row == 4) QTimer::singleShot(0, form.BtnCancel, [&form] { form.BtnCancel->click(); });
    });
    prompts.message_answers.push_back(PromptAnswer::ok);
    prompts.on_message = [&](const AskedMessage& asked) {
        if (asked.buttons != PromptButtons::ok) return;
        // The summary as the program shows it: a box centred on the screen (the dialog has no
        // window of its own to centre on here), the dialog above it.
        QMessageBox box(QMessageBox::Information, asked.title, asked.text, QMessageBox::Ok);
        box.show();
        QCoreApplication::processEvents();
        const QRect counter(form.LblStatus->mapToGlobal(QPoint(0, 0)), form.LblStatus->size());
        EXPECT_FALSE(box.frameGeometry().intersects(counter))
            << "box at y " << box.frameGeometry().top() << ", counter ends at y "
            << counter.bottom();
        EXPECT_EQ(form.LblStatus->text(), QStringLiteral("当前导入行号：5"));
        save_screen(form, box, "taskwell_import_stopped.png");
        box.hide();
    };
    const int result = run_quickly(form);

    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("您确定要停止导入吗?"));
    const QString& summary = prompts.messages[1].text;
    EXPECT_TRUE(summary.startsWith(QStringLiteral("导入已停止，表中有 4 条记录, 耗时：")))
        << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral(" 秒")));
    EXPECT_EQ(prompts.messages[1].icon, PromptIcon::information);
    EXPECT_EQ(form.result_of_run().outcome, ImportOutcome::stopped);
    EXPECT_EQ(taskwell_test::dbfread_lines(dir / "out.dbf").size(), 1u + 4u);
}

// Esc presses 停止导入: during the run it asks, and OK stops after the row under way; before the
// first tick OK stops a run that never touches the table.
TEST(TaskwellImportDialog, EscAsksToStopAndAStopBeforeTheFirstTickChangesNothing) {
    test_support::TempDir dir;
    const std::filesystem::path table = dir / "out.dbf";
    test_support::write_file(table, std::string("the old table"));
    {
        ScriptedPrompts prompts;
        TfrmImport form(prompts);
        set_up(form, table);
        QObject::connect(&form, &TfrmImport::row_shown, &form, [&](int row) {
            if (row == 6) QTest::keyClick(&form, Qt::Key_Escape);
        });
        prompts.message_answers.push_back(PromptAnswer::ok);
        const int result = run_quickly(form);
        EXPECT_EQ(result, QDialog::Accepted);
        ASSERT_EQ(prompts.messages.size(), 2u);
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("您确定要停止导入吗?"));
        EXPECT_TRUE(
            prompts.messages[1].text.startsWith(QStringLiteral("导入已停止，表中有 5 条记录")));
        EXPECT_EQ(taskwell_test::dbfread_lines(table).size(), 1u + 5u);
    }
    test_support::write_file(table, std::string("the old table"));
    {
        ScriptedPrompts prompts;
        TfrmImport form(prompts);
        set_up(form, table);
        prompts.message_answers.push_back(PromptAnswer::ok);
        const int result = form.ShowModal([](QDialog& dialog) {
            auto& import = static_cast<TfrmImport&>(dialog);
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Escape);  // before the timer's first tick
            EXPECT_TRUE(import.Timer->isActive());
            import.Timer->setInterval(0);
            return dialog.exec();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        ASSERT_EQ(prompts.messages.size(), 2u);
        EXPECT_EQ(prompts.messages[1].text,
                  QStringLiteral("导入已停止，没有导入任何记录，表文件没有改动"));
        const auto bytes = test_support::read_file(table);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the old table");
        EXPECT_EQ(test_support::names_in(dir.path()), std::vector<std::string>{"out.dbf"});
    }
}
