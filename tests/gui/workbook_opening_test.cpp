// Opening workbooks in the window as users do, on files of the shared corpus: protected files ask
// for their password (again when it is wrong) and open with it, RC4 CryptoAPI ones included; a
// form of encryption the readers do not open is named; any failure keeps the workbook shown
// before; a workbook named on the command line opens at start; the dialogs start in the
// workbook's folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QInputDialog>
#include <QTabBar>
#include <QTranslator>

#include "converter/window/dataset_grid.h"
#include "ui/qt_prompts.h"
#include "ui/qt_translations.h"
#include "window_fixture.h"

using gui_test::corpus_file;
using gui_test::have_corpus;
using gui_test::qstr;
using gui_test::Window;
using test_support::TempDir;

namespace {

const QString kOpenFailed = QStringLiteral("文件格式错误，不能打开文件..");

// Builds the expected prompt by putting only the file's name, without its folder, into the
// template's %1, so it matches only if the window also shows just the name.
QString asked(const char16_t* text, const std::filesystem::path& file) {
    return QString::fromUtf16(text).arg(QString::fromStdString(file.filename().string()));
}

// Qt keeps one application-wide stack of override cursors, so a non-null top after open returns
// means a busy cursor set while opening was not restored.
bool hourglass_shown() {
    return QGuiApplication::overrideCursor() != nullptr;
}

}  // namespace

TEST(WorkbookOpening, ProtectedWorkbooksAskForTheirPasswordAgainUntilItIsRight) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus";
    struct Case {
        const char* file;
        std::vector<QString> answers;  // the last one is right
        const char16_t* first_sheet;
    };
    // Each case queues its answers for the fake prompt in order, and the request count must equal
    // the answer count: two answers prove a wrong one is asked again, and the empty list of the
    // last case proves it opens with zero requests.
    const Case cases[] = {
        {"xls/poi_password.xls",
         {QStringLiteral("Password"), QStringLiteral("password")},
         u"Лист1"},
        {"xls/poi_xor-encryption-abc.xls", {QStringLiteral("abc")}, nullptr},
        {"xls/edr_Test_git_issue_242_xor_pwd_password.xls", {QStringLiteral("password")}, nullptr},
        // RC4 CryptoAPI: 128-bit and 40-bit keys, and the default password that asks nothing.
        {"xls/edr_Test_git_issue_242_std_rc4_pwd_password.xls",
         {QStringLiteral("Password"), QStringLiteral("password")},
         nullptr},
        {"xls/edr_Test_git_issue_477_crypto_keylength40.xls",
         {QStringLiteral("password")},
         nullptr},
        {"xls/poi_35897-type4.xls", {QStringLiteral("freedom")}, nullptr},
        {"xls/php_pwtest3.xls", {}, nullptr},
    };
    // A new Window for each case keeps the queued answers and recorded requests of one file out of
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = corpus_file(c.file);
        Window window;
        // The answers must be queued before open, because the window asks for them while it opens.
        for (const QString& answer : c.answers)
            window.prompts.password_answers.push_back(answer);
        window.open(file);

        // A count below the answers would mean a right password was not accepted; a count above
        // them would mean the queue ran out.
        EXPECT_TRUE(window.prompts.messages.empty());
        ASSERT_EQ(window.prompts.password_requests.size(), c.answers.size());
        // The first request must carry the plain prompt and every later one the "again" prompt;
        // with the answers Password then password, they are kPasswordPrompt then kPasswordAgain.
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(window.prompts.password_requests[i].caption, QStringLiteral("输入密码"));
            EXPECT_EQ(
                window.prompts.password_requests[i].prompt,
                asked(i == 0 ? main_window_text::kPasswordPrompt : main_window_text::kPasswordAgain,
                      file));
        }
        EXPECT_EQ(window.form().txt_ff->text(), qstr(file));
        EXPECT_TRUE(window.form().btn_convert->isEnabled());
        EXPECT_GE(window.form().dev_book->sheet_count(), 1);
        // Only the first case checks a tab caption, which shows that the sheet names were read
        // after decryption and are not scrambled bytes.
        if (c.first_sheet != nullptr) {
            EXPECT_EQ(window.form().dev_book->tabs()->tabText(0),
                      QString::fromUtf16(c.first_sheet));
        }
        // The cursor check follows the other checks so that a busy cursor left over from any of
        // the password rounds still fails the case.
        EXPECT_FALSE(hourglass_shown());
    }
}

TEST(WorkbookOpening, FailuresKeepTheWorkbookShownBefore) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus";
    TempDir inputs;
    const auto sample = gui_test::sample_workbook(inputs);
    // A damaged stream: the first half of a corpus workbook.
    const auto damaged = inputs / "damaged.xls";
    // Halving the bytes of a readable workbook cuts its stream in the middle, so the reader has to
    // refuse the file instead of showing part of it.
    std::vector<std::uint8_t> bytes = test_support::read_file(corpus_file("xls/libxls_types.xls"));
    bytes.resize(bytes.size() / 2);
    test_support::write_file(damaged, bytes);
    struct Case {
        const char* what;
        std::filesystem::path file;
        // A nullopt entry stands for the user cancelling the password box.
        std::vector<std::optional<QString>> passwords;
        QString message;  // empty: none
    };
    const auto aes = corpus_file("xlsx/edr_standard_AES128_SHA1_ECB_pwd_password.xlsx");
    // The file name fills the first argument of the message and the form of encryption the second.
    const auto not_supported = [](const std::filesystem::path& file, const char* form) {
        return QString::fromUtf16(main_window_text::kEncryptionNotSupported)
            .arg(QString::fromStdString(file.filename().string()), QString::fromUtf8(form));
    };
    // Cancelling at once, and a wrong guess followed by cancelling, both show no message box; the
    // encrypted .xlsx asks no password and names its form; the last two show kOpenFailed.
    const Case cases[] = {
        {"password box cancelled", corpus_file("xls/poi_password.xls"), {std::nullopt}, {}},
        {"password nobody knows",
         corpus_file("xls/poi_51832.xls"),
         {QStringLiteral("guess"), std::nullopt},
         {}},
        {"encrypted .xlsx", aes, {}, not_supported(aes, "Office Open XML (AES)")},
        {"damaged stream", damaged, {}, kOpenFailed},
        {"no workbook globals",
         corpus_file("xls/edr_Test_git_issue_368_header.xls"),
         {},
         kOpenFailed},
    };
    // This is the baseline that every failed open must leave intact: block rows 1–7 and columns
    // 1–3 with a title row convert to 7 − 1 = 6 grid rows.
    Window window;
    Tfrm_main& form = window.form();
    window.open(sample);
    window.set_block("1", "7", "1", "3");
    form.chk_title->setChecked(true);
    window.convert();
    ASSERT_EQ(window.grid().rowCount(), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages and requests are cleared per case, so each count covers only this case, while
        // the answer queue is not cleared and each case has to use up its own answers.
        window.prompts.messages.clear();
        window.prompts.password_requests.clear();
        for (const auto& answer : c.passwords)
            window.prompts.password_answers.push_back(answer);
        window.open(c.file);

        EXPECT_EQ(window.prompts.password_requests.size(), c.passwords.size());
        EXPECT_EQ(window.prompts.message_texts(),
                  c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
        // Nothing changed: the workbook, its name, the table in the grid.
        EXPECT_EQ(form.txt_ff->text(), qstr(sample));
        EXPECT_EQ(form.source_file(), qstr(sample));
        // The caption and the sheet count of 2 belong to the sample, so a change in either means
        // the failed file replaced part of the shown book.
        EXPECT_EQ(form.dev_book->ActiveSheetCaption(), QStringLiteral("销售"));
        EXPECT_EQ(form.dev_book->sheet_count(), 2);
        EXPECT_TRUE(form.btn_convert->isEnabled());
        EXPECT_TRUE(form.converter().dbf_app.Active());
        EXPECT_EQ(window.grid().rowCount(), 6);
        EXPECT_FALSE(hourglass_shown());
    }
    // The workbook kept still converts.
    window.prompts.messages.clear();
    // A smaller block, rows 1–4 with a title row, must give 3 rows, which shows that the kept
    // workbook still converts and is not only displayed.
    window.set_block("1", "4", "1", "2");
    window.convert();
    EXPECT_TRUE(window.prompts.messages.empty());
    EXPECT_EQ(window.grid().rowCount(), 3);
}

TEST(WorkbookOpening, PasswordBoxIsMaskedAndSpeaksChinese) {
    if (!have_corpus()) GTEST_SKIP() << "no corpus";
    TempDir inputs;
    Window window;
    window.open(gui_test::sample_workbook(inputs));
    // The translations are installed only after the sample has opened, and the assertion stops the
    // test if none could be installed.
    ASSERT_TRUE(install_qt_translations(*QCoreApplication::instance()));
    // The box QtPrompts shows for the question, as the user sees it over the window.
    window.prompts.on_password = [&](const AskedPassword& question) {
        const std::unique_ptr<QInputDialog> box =
            make_password_dialog(&window.form(), question.caption, question.prompt);
        EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
        box->show();
        // Waiting until the box is exposed makes the button texts and the screenshot reflect a box
        // that is actually on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QStringList buttons;
        // All push-button texts are collected and printed on failure, to show which language the
        // box used.
        for (const QPushButton* button : box->findChildren<QPushButton*>())
            buttons << button->text();
        EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(u' ').toStdString();
        gui_test::save_screenshot(window.form(), *box, "sheetwell_password.png");
    };
    window.prompts.password_answers.push_back(QStringLiteral("password"));
    window.open(corpus_file("xls/poi_password.xls"));
    EXPECT_EQ(window.prompts.password_requests.size(), 1u);
    EXPECT_EQ(window.form().dev_book->tabs()->tabText(0), QStringLiteral("Лист1"));
    // Deleting the translation takes it out again: Qt's English for the other tests.
    const std::unique_ptr<QTranslator> chinese(
        QCoreApplication::instance()->findChild<QTranslator*>());
}

TEST(WorkbookOpening, WorkbookNamedOnTheCommandLineOpensAtStart) {
    TempDir inputs;
    const auto sample = gui_test::sample_workbook(inputs);
    Window window;
    // With only the program name in the arguments nothing opens, and the file field stays empty.
    window.form().open_command_line({QStringLiteral("sheetwell")});
    EXPECT_TRUE(window.form().txt_ff->text().isEmpty());
    // A path as the second argument opens directly: no open dialog is requested and no message
    // appears.
    window.form().open_command_line({QStringLiteral("sheetwell"), qstr(sample)});
    EXPECT_EQ(window.form().txt_ff->text(), qstr(sample));
    EXPECT_EQ(window.form().dev_book->ActiveSheetCaption(), QStringLiteral("销售"));
    EXPECT_TRUE(window.prompts.open_requests.empty());
    EXPECT_TRUE(window.prompts.messages.empty());
}

TEST(WorkbookOpening, DialogsStartInTheWorkbooksFolderWithoutTheWorkingFiles) {
    TempDir inputs;
    const auto sample = gui_test::sample_workbook(inputs);
    Window window;
    Tfrm_main& form = window.form();
    window.open(sample);
    window.convert();
    // The single nullopt answers the dialog of the open button, that is, a cancel.
    window.prompts.open_answers.push_back(std::nullopt);
    form.btn_open->click();
    // Passing nullopt cancels the save dialog in the same way.
    window.save(std::nullopt);

    // The first request comes from window.open before any workbook is known, so it has no folder;
    // the second comes from the button and starts in the sample's folder.
    ASSERT_EQ(window.prompts.open_requests.size(), 2u);
    EXPECT_TRUE(window.prompts.open_requests[0].directory.isEmpty());
    EXPECT_EQ(window.prompts.open_requests[1].directory, qstr(inputs.path()));
    ASSERT_EQ(window.prompts.save_requests.size(), 1u);
    EXPECT_EQ(window.prompts.save_requests[0].directory, qstr(inputs.path()));
    EXPECT_EQ(window.prompts.save_requests[0].file_name, QStringLiteral("sales.dbf"));
    // Both dialogs made after a workbook is known must hide all three working names; each
    // string_view is converted with its explicit length, since it need not end in a null.
    for (const FileRequest* request :
         {&window.prompts.open_requests[1], &window.prompts.save_requests[0]}) {
        for (const std::string_view name : {kWorkingCopyName, kWorkingTableName, kWorkingCsvName})
            EXPECT_TRUE(request->hidden_names.contains(
                QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
    }
}
