// Sheetwell's main window driven as a user drives it, offscreen, with scripted dialogs: the form,
// opening, clicking, converting, saving and closing, and every message on the way.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <array>
#include <cstdint>

#include "dbf/quarry_dataset.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "window_fixture.h"

using gui_test::qstr;
using gui_test::Window;
using test_support::TempDir;

namespace {

// Texts the window shows in its message boxes, compared whole against the recorded prompts.
const QString kOpenFailed = QStringLiteral("文件格式错误，不能打开文件..");
const QString kBadBox = QStringLiteral("行数或列数填写错误...");
const QString kCreateFailed = QStringLiteral("创建dbf文件错误,请检查是否字段名错误...");
const QString kTransferFailed = QStringLiteral("dbf文件导入数据失败...");
const QString kSaveFailed = QStringLiteral("保存失败，请关闭同名文件...");
const QString kSaveDone = QStringLiteral("保存完成...");

// A busy cursor is an application override cursor, so a null one means every hourglass set during
// a step was taken down.
bool hourglass_shown() {
    return QGuiApplication::overrideCursor() != nullptr;
}

// Bytes in code page 936 (GBK), the encoding in which field names and texts are stored in the
// table.
std::string gbk(const char16_t* text) {
    return CodePage::from_utf16(text, 936);
}

// Opens the sample workbook and converts rows 1 to 7, columns 1 to 3, header row checked.
void convert_sample(Window& window, const std::filesystem::path& workbook) {
    window.open_and_convert(workbook, "7", "3");
}

}  // namespace

TEST(MainWindow, FormHasTheComponentsCaptionsAndStateOfTheDesign) {
    Window window;
    Tfrm_main& form = window.form();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("excel转dbf"));
    // The form starts at its designed size, 1094 by 647.
    EXPECT_EQ(form.size(), QSize(1094, 647));
    const auto* panel = form.findChild<QFrame*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 141);

    struct Caption {
        const char* name;
        QString text;
    };
    for (const Caption& c : {Caption{"btn_open", QStringLiteral("打开.xls(xlsx)文件")},
                             Caption{"btn_convert", QStringLiteral("转换")},
                             Caption{"btn_save", QStringLiteral("另存为dbf")}}) {
        const auto* button = form.findChild<QPushButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), c.text) << c.name;
    }
    EXPECT_FALSE(form.btn_convert->icon().isNull());  // the button with a glyph
    const auto* title = form.findChild<QCheckBox*>(QStringLiteral("chk_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("首行是否为列名称"));
    // The header-row box starts unchecked.
    EXPECT_FALSE(title->isChecked());

    // The default block is rows 1 to 1000 in column 1 only.
    for (const Caption& c : {Caption{"txt_ff", QString()}, Caption{"txt_start_row", "1"},
                             Caption{"txt_end_row", "1000"}, Caption{"txt_start_col", "1"},
                             Caption{"txt_end_col", "1"}}) {
        const auto* box = form.findChild<QLineEdit*>(QString::fromLatin1(c.name));
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->text(), c.text) << c.name;
    }
    // The file name box is read-only; only the open button fills it.
    EXPECT_TRUE(form.txt_ff->isReadOnly());
    QStringList labels;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        labels << label->text();
    // Labels are matched by text, not by object name.
    for (const char16_t* text : {u"文件名", u"行：从", u"行到", u"行", u"列：从", u"列到", u"列"})
        EXPECT_TRUE(labels.contains(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();

    ASSERT_NE(form.findChild<QTabWidget*>(QStringLiteral("PageControl1")), nullptr);
    ASSERT_EQ(form.PageControl1->count(), 2);
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Excel"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("Dbf"));
    EXPECT_EQ(form.PageControl1->widget(0)->objectName(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(form.PageControl1->widget(1)->objectName(), QStringLiteral("Dbf"));
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_NE(form.findChild<SheetViewWidget*>(QStringLiteral("dev_book")), nullptr);
    EXPECT_NE(form.findChild<QTableView*>(QStringLiteral("DBGrid1")), nullptr);
    EXPECT_NE(form.findChild<DataSource*>(QStringLiteral("DataSource1")), nullptr);
    // The grid's data source is bound to dbf_app, the converter's output dataset.
    EXPECT_EQ(form.DataSource1->data_set(), &form.converter().dbf_app);
    EXPECT_NE(form.statusBar(), nullptr);

    // Both action buttons stay disabled until a workbook is opened.
    EXPECT_FALSE(form.btn_convert->isEnabled());
    EXPECT_FALSE(form.btn_save->isEnabled());
    // Filters are written as description|pattern pairs.
    EXPECT_EQ(form.opdg.filter, QStringLiteral("excel2003|*.xls|excel2007|*.xlsx"));
    EXPECT_EQ(form.opdg.default_extension, QStringLiteral("*.xls"));
    EXPECT_EQ(form.SaveDlg.filter, QStringLiteral("dbf文件|*.dbf"));
    EXPECT_TRUE(form.SaveDlg.default_extension.isEmpty());
    // The creator makes FoxPro 2 tables and does not overwrite on its own, which is why an
    // existing working table raises a question in a later test.
    EXPECT_EQ(form.converter().newdbf.DBFType(), TDBFTypes::FoxPro2);
    EXPECT_FALSE(form.converter().newdbf.AutoOverwrite());
    EXPECT_TRUE(window.prompts.messages.empty());
}

TEST(MainWindow, CancelledDialogsChangeNothing) {
    TempDir inputs;
    const auto workbook = gui_test::sample_workbook(inputs);
    Window window;
    Tfrm_main& form = window.form();

    // An empty answer cancels the open dialog.
    window.prompts.open_answers.push_back(std::nullopt);
    form.btn_open->click();
    EXPECT_EQ(window.prompts.open_requests.size(), 1u);
    EXPECT_TRUE(form.txt_ff->text().isEmpty());
    EXPECT_FALSE(form.btn_convert->isEnabled());
    // A cancelled open writes no working copy.
    EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingCopyName)));

    convert_sample(window, workbook);
    ASSERT_EQ(window.grid().rowCount(), 6);
    // A cancelled save and then a cancelled open must leave the converted table, the grid and the
    // shown sheet as they were, with no message.
    window.save(std::nullopt);
    window.prompts.open_answers.push_back(std::nullopt);
    form.btn_open->click();
    EXPECT_TRUE(window.prompts.messages.empty());
    EXPECT_EQ(form.txt_ff->text(), qstr(workbook));
    EXPECT_TRUE(form.converter().dbf_app.Active());
    EXPECT_EQ(window.grid().rowCount(), 6);
    EXPECT_EQ(form.dev_book->ActiveSheetCaption(), QStringLiteral("销售"));
}

TEST(MainWindow, OpenShowsTheWorkbookAsRead) {
    TempDir inputs;
    const auto workbook = gui_test::sample_workbook(inputs);
    Window window;
    Tfrm_main& form = window.form();
    window.open(workbook);

    EXPECT_TRUE(window.prompts.messages.empty());
    ASSERT_EQ(window.prompts.open_requests.size(), 1u);
    // The open dialog was given the form's own filter.
    EXPECT_EQ(window.prompts.open_requests[0].filter, form.opdg.filter);
    EXPECT_EQ(form.txt_ff->text(), qstr(workbook));
    EXPECT_EQ(form.source_file(), qstr(workbook));
    // The view shows the model itself: no BIFF8 working copy is written for it.
    EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingCopyName)));
    EXPECT_TRUE(form.btn_convert->isEnabled());
    EXPECT_FALSE(form.btn_save->isEnabled());
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(hourglass_shown());

    SheetViewWidget& view = *form.dev_book;
    ASSERT_EQ(view.sheet_count(), 2);
    EXPECT_EQ(view.tabs()->tabText(1), QStringLiteral("Sheet2"));
    EXPECT_EQ(view.ActiveSheetCaption(), QStringLiteral("销售"));
    const QAbstractItemModel* cells = view.grid()->model();
    // An .xls workbook shows the grid of its format.
    EXPECT_EQ(cells->rowCount(), 65536);
    EXPECT_EQ(cells->columnCount(), 256);
    EXPECT_EQ(cells->data(cells->index(0, 0)).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(cells->data(cells->index(6, 1)).toString(), QStringLiteral("1E-5"));
    EXPECT_EQ(cells->data(cells->index(1, 2)).toString(), QStringLiteral("2024年1月5日"));
    EXPECT_EQ(cells->data(cells->index(3, 3)).toString(), QStringLiteral("备注较长的一段说明文字"));
    gui_test::save_screenshot(form, "sheetwell_excel.png");
}

TEST(MainWindow, ClickingC7SetsTheEndBoxesOnly) {
    TempDir inputs;
    Window window;
    Tfrm_main& form = window.form();
    window.open(gui_test::sample_workbook(inputs));
    form.txt_start_row->setText(QStringLiteral("2"));
    form.txt_start_col->setText(QStringLiteral("4"));

    // Cell indexes are zero-based and the boxes are one-based: (6, 2) becomes row 7, column 3.
    window.click_cell(6, 2);
    EXPECT_EQ(form.txt_end_row->text(), QStringLiteral("7"));
    EXPECT_EQ(form.txt_end_col->text(), QStringLiteral("3"));
    EXPECT_EQ(form.txt_start_row->text(), QStringLiteral("2"));
    EXPECT_EQ(form.txt_start_col->text(), QStringLiteral("4"));

    // Column index 27 is the 28th column.
    window.click_cell(0, 27);  // AB1
    EXPECT_EQ(form.txt_end_row->text(), QStringLiteral("1"));
    EXPECT_EQ(form.txt_end_col->text(), QStringLiteral("28"));
    EXPECT_TRUE(window.prompts.messages.empty());
}

TEST(MainWindow, BadRowOrColumnBoxOnlyClosesTheDatasetsAndDeletesTheTable) {
    TempDir inputs;
    const auto workbook = gui_test::sample_workbook(inputs);
    struct Box {
        // A pointer to member, so one loop can spoil a different box in each case.
        QLineEdit* Tfrm_main::*box;
        const char* text;
    };
    // Four ways to fail: "1a" has letters, "" is empty, "1.5" is not whole, and 99999999999 is
    // beyond the int range of 2147483647.
    for (const Box& bad :
         {Box{&Tfrm_main::txt_start_row, "1a"}, Box{&Tfrm_main::txt_end_row, ""},
          Box{&Tfrm_main::txt_start_col, "1.5"}, Box{&Tfrm_main::txt_end_col, "99999999999"}}) {
        SCOPED_TRACE(bad.text);
        // A fresh window for each case, so each one starts from a converted table on the Dbf tab.
        Window window;
        Tfrm_main& form = window.form();
        convert_sample(window, workbook);
        ASSERT_TRUE(std::filesystem::exists(window.working(kWorkingTableName)));
        ASSERT_EQ(form.PageControl1->currentIndex(), 1);
        // Back on the Excel tab, to show that the failed convert does not switch tabs.
        form.PageControl1->setCurrentIndex(0);
        window.prompts.messages.clear();

        (form.*bad.box)->setText(QString::fromUtf8(bad.text));
        window.convert();
        EXPECT_EQ(window.prompts.message_texts(), std::vector<QString>{kBadBox});
        EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingTableName)));
        EXPECT_FALSE(form.converter().dbf_app.Active());
        EXPECT_FALSE(form.converter().tbl_dbf.Active());
        EXPECT_EQ(window.grid().rowCount(), 0);
        EXPECT_EQ(form.PageControl1->currentIndex(), 0);
        // Save stays enabled: the failed check closes the datasets and deletes the table, but it
        // does not touch the save button.
        EXPECT_TRUE(form.btn_save->isEnabled());
        EXPECT_FALSE(hourglass_shown());
    }
}

TEST(MainWindow, RowOutsideTheSheetIsShownWithTheModelsOwnText) {
    TempDir inputs;
    Window window;
    Tfrm_main& form = window.form();
    window.open(gui_test::sample_workbook(inputs));
    // Start row 0 passes the box check, but the sheet refuses it, and the sheet's own message is
    // shown with an error icon.
    window.set_block("0", "3", "1", "2");
    window.convert();
    ASSERT_EQ(window.prompts.messages.size(), 1u);
    EXPECT_EQ(window.prompts.messages[0].text, QStringLiteral("Invalid row/column index"));
    EXPECT_EQ(window.prompts.messages[0].icon, PromptIcon::error);
    EXPECT_FALSE(hourglass_shown());
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form.btn_save->isEnabled());
}

TEST(MainWindow, ConvertingTwiceReplacesTheTable) {
    TempDir inputs;
    Window window;
    Tfrm_main& form = window.form();
    convert_sample(window, gui_test::sample_workbook(inputs));
    ASSERT_EQ(window.grid().columnCount(), 3);

    // Rows 1 to 4 with the header row give three records, and columns 1 to 2 give two fields.
    window.set_block("1", "4", "1", "2");
    window.convert();
    // The first table was deleted before the second was made, so nobody was asked to replace it.
    EXPECT_TRUE(window.prompts.messages.empty());
    DataSetTableModel& grid = window.grid();
    ASSERT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), QStringLiteral("数量"));
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(form.converter().dbf_app.RecordCount(), 3);
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
}

TEST(MainWindow, SaveAfterANewOpenFailsBecauseTheTableIsClosed) {
    TempDir inputs;
    const auto workbook = gui_test::sample_workbook(inputs);
    Window window;
    Tfrm_main& form = window.form();
    convert_sample(window, workbook);
    ASSERT_TRUE(form.btn_save->isEnabled());

    // Opening again closes the table and empties the grid but leaves save enabled, so the save
    // below finds no open table.
    window.open(workbook);
    EXPECT_TRUE(form.btn_save->isEnabled());
    EXPECT_EQ(window.grid().rowCount(), 0);
    EXPECT_EQ(window.grid().columnCount(), 0);
    window.save(inputs / "out.dbf");
    EXPECT_EQ(window.prompts.message_texts(), std::vector<QString>{kSaveFailed});
    EXPECT_FALSE(std::filesystem::exists(inputs / "out.dbf"));
    // No file may appear under either case of the extension.
    EXPECT_FALSE(std::filesystem::exists(inputs / "out.DBF"));
}

TEST(MainWindow, ClosingRemovesTheWorkingXlsAndDbfButKeepsTheCsv) {
    TempDir inputs;
    Window window;
    convert_sample(window, gui_test::sample_workbook(inputs));
    // A working copy left by an earlier version of the program.
    test_support::write_file(window.working(kWorkingCopyName), std::string("old copy"));
    ASSERT_TRUE(std::filesystem::exists(window.working(kWorkingTableName)));
    ASSERT_TRUE(std::filesystem::exists(window.working(kWorkingCsvName)));
    window.close();
    EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingCopyName)));
    EXPECT_FALSE(std::filesystem::exists(window.working(kWorkingTableName)));
    EXPECT_TRUE(std::filesystem::exists(window.working(kWorkingCsvName)));
    EXPECT_FALSE(window.form().converter().dbf_app.Active());
}

TEST(MainWindow, FailedOpensShowTheMessageAndTakeTheHourglassDown) {
    TempDir inputs;
    const auto workbook = gui_test::sample_workbook(inputs);
    const auto not_a_workbook = inputs / "notes.xls";
    test_support::write_file(not_a_workbook, std::string("just some text, no workbook at all"));

    {
        SCOPED_TRACE("no reader takes the file of a fresh window");
        Window window;
        window.open(not_a_workbook);
        EXPECT_EQ(window.prompts.message_texts(), std::vector<QString>{kOpenFailed});
        EXPECT_FALSE(hourglass_shown());
        EXPECT_FALSE(window.form().btn_convert->isEnabled());
        EXPECT_TRUE(window.form().txt_ff->text().isEmpty());
    }
    {
        SCOPED_TRACE("no reader takes the file after a workbook was opened");
        Window window;
        window.open(workbook);
        // A failed open after a good one keeps the earlier workbook, its sheet and the enabled
        // convert button.
        window.open(not_a_workbook);
        EXPECT_EQ(window.prompts.message_texts(), std::vector<QString>{kOpenFailed});
        EXPECT_FALSE(hourglass_shown());
        EXPECT_EQ(window.form().txt_ff->text(), qstr(workbook));
        EXPECT_EQ(window.form().dev_book->ActiveSheetCaption(), QStringLiteral("销售"));
        EXPECT_TRUE(window.form().btn_convert->isEnabled());
    }
}

TEST(MainWindow, OverwriteQuestionOfTheTableCreatorGoesThroughPrompts) {
    TempDir inputs;
    Window window;
    // A working table that cannot be deleted: a folder of that name with a file in it.
    std::filesystem::create_directory(window.working(kWorkingTableName));
    test_support::write_file(window.working(kWorkingTableName) / "keep", std::string("x"));
    // Cancel is queued for the overwrite question, so the transfer fails afterwards.
    window.prompts.message_answers.push_back(PromptAnswer::cancel);
    convert_sample(window, gui_test::sample_workbook(inputs));

    ASSERT_EQ(window.prompts.messages.size(), 2u);
    EXPECT_EQ(window.prompts.messages[0].text,
              QStringLiteral("Table exists.  Do you want to overwrite?"));
    EXPECT_EQ(window.prompts.messages[0].icon, PromptIcon::warning);
    EXPECT_EQ(window.prompts.messages[0].buttons, PromptButtons::ok_cancel);
    EXPECT_EQ(window.prompts.messages[1].text, kTransferFailed);
    // The folder's content survives the refusal.
    EXPECT_TRUE(std::filesystem::exists(window.working(kWorkingTableName) / "keep"));
    EXPECT_FALSE(window.form().btn_save->isEnabled());
    EXPECT_FALSE(hourglass_shown());
}

TEST(MainWindow, FieldListTheCreatorRejectsGivesBothMessages) {
    TempDir inputs;
    Window window;
    window.open(gui_test::sample_workbook(inputs));
    // Start column 3 and end column 1 give an empty field list, which the creator refuses, so both
    // the create and transfer messages follow.
    window.set_block("1", "7", "3", "1");  // no columns, no fields
    window.convert();
    EXPECT_EQ(window.prompts.message_texts(),
              (std::vector<QString>{kCreateFailed, kTransferFailed}));
    EXPECT_FALSE(window.form().btn_save->isEnabled());
    // The Dbf tab is shown even though creation failed.
    EXPECT_EQ(window.form().PageControl1->currentIndex(), 1);
    EXPECT_FALSE(hourglass_shown());
}

TEST(MainWindow, NumberTheGridCannotReadIsShownAsAnError) {
    // With a decimal comma 1,5 is a number to the layout scan but not to the table, which reads
    // numbers with a point.
    RegionalSettings comma = regional_settings();
    comma.decimal_separator = ',';
    // The comma setting is restored when this scope ends.
    ScopedRegionalSettings settings(comma);
    TempDir inputs;
    Window window;
    convert_sample(window, gui_test::sample_workbook(inputs));
    DataSetTableModel& grid = window.grid();
    ASSERT_EQ(grid.rowCount(), 6);
    // Events are processed so the grid's report of the unreadable number reaches the prompts.
    QCoreApplication::processEvents();
    ASSERT_EQ(window.prompts.messages.size(), 1u);
    EXPECT_EQ(window.prompts.messages[0].icon, PromptIcon::error);
    EXPECT_TRUE(window.prompts.messages[0].text.startsWith(
        QStringLiteral("Invalid numeric value in field")))
        << window.prompts.messages[0].text.toStdString();
    // Other cells still read after the bad one.
    EXPECT_EQ(grid.data(grid.index(0, 0)).toString(), QStringLiteral("张三"));
}

TEST(MainWindow, WholeFlowSavesTheTableByteForByte) {
    TempDir inputs;
    Window window;
    Tfrm_main& form = window.form();
    window.open(gui_test::sample_workbook(inputs));
    // With the header row checked, row 1 gives the field names and rows 2 to 7 give six records.
    form.chk_title->setChecked(true);
    window.click_cell(6, 2);  // C7
    window.convert();
    EXPECT_TRUE(window.prompts.messages.empty());
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(form.btn_save->isEnabled());
    EXPECT_FALSE(hourglass_shown());

    DataSetTableModel& grid = window.grid();
    ASSERT_EQ(grid.columnCount(), 3);
    ASSERT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), QStringLiteral("日期"));
    EXPECT_EQ(grid.data(grid.index(2, 0)).toString(), QStringLiteral("王五"));
    EXPECT_EQ(grid.data(grid.index(5, 1)).toString(), QStringLiteral("1E-5"));
    // The date is a C field, so it shows the text written into the table.
    EXPECT_EQ(grid.data(grid.index(0, 2)).toString(), QStringLiteral("2024/1/5"));
    gui_test::save_screenshot(form, "sheetwell_dbf.png");

    const auto out = inputs / "sales.dbf";
    window.save(out);
    EXPECT_EQ(window.prompts.message_texts(), std::vector<QString>{kSaveDone});
    ASSERT_EQ(window.prompts.save_requests.size(), 1u);
    EXPECT_EQ(window.prompts.save_requests[0].filter, QStringLiteral("dbf文件|*.dbf"));
    const std::vector<std::uint8_t> saved = test_support::read_file(out);

    // FoxPro 2 without memo fields: header, three descriptors, terminator, six records, 0x1A.
    const QDate today = QDate::currentDate();
    // 0x03 marks a table without memo fields, followed by the update date as YY MM DD, a four-byte
    // little-endian record count of 6, header length 32 + 3 × 32 + 1 = 129 and record length 1 +
    // 20 + 30 + 20 = 71.
    std::vector<std::uint8_t> expected = {0x03,
                                          static_cast<std::uint8_t>(today.year() % 100),
                                          static_cast<std::uint8_t>(today.month()),
                                          static_cast<std::uint8_t>(today.day()),
                                          6,
                                          0,
                                          0,
                                          0,  // records
                                          129,
                                          0,  // header length 32 * 4 + 1
                                          71,
                                          0};  // record length 1 + 20 + 30 + 20
    // The rest of the 32-byte header is zero; bytes 16 to 19 are copied from the saved file below.
    expected.resize(32, 0);
    // Each descriptor holds the name in bytes 0 to 10, zero-padded, the type at 11, the width at
    // 16 and the decimals at 17, so a name longer than 11 bytes would spill past its slot.
    const auto descriptor = [&](const std::string& name, char type, int width, int decimals) {
        std::array<std::uint8_t, 32> d{};
        for (std::size_t i = 0; i < name.size(); ++i)
            d[i] = static_cast<std::uint8_t>(name[i]);
        d[11] = static_cast<std::uint8_t>(type);
        d[16] = static_cast<std::uint8_t>(width);
        d[17] = static_cast<std::uint8_t>(decimals);
        expected.insert(expected.end(), d.begin(), d.end());
    };
    descriptor(gbk(u"姓名"), 'C', 20, 0);
    descriptor(gbk(u"数量"), 'N', 30, 2);
    descriptor(gbk(u"日期"), 'C', 20, 0);
    expected.push_back(0x0D);
    struct Row {
        const char16_t* name;
        const char* amount;
        const char* date;
    };
    for (const Row& row : {Row{u"张三", "12", "2024/1/5"}, Row{u"李四", "3.5", "2024/2/29"},
                           Row{u"王五", "100", "2023/12/31"}, Row{u"赵六", "0.25", "2024/3/1"},
                           Row{u"钱七", "7", "2024/4/30"}, Row{u"孙八", "1E-5", "2024/5/7"}}) {
        // Each record starts with a space, the not-deleted flag.
        std::string record = " ";
        const std::string name = gbk(row.name);
        // C fields are left-aligned and padded with spaces; a two-character name is 4 GBK bytes,
        // which leaves 16 spaces.
        record += name + std::string(20 - name.size(), ' ');
        // N fields are right-aligned: "12" in the 30-byte field is 28 spaces followed by "12".
        record += std::string(30 - std::strlen(row.amount), ' ') + row.amount;
        record += row.date + std::string(20 - std::strlen(row.date), ' ');
        expected.insert(expected.end(), record.begin(), record.end());
    }
    // 0x1A ends the file.
    expected.push_back(0x1A);

    // Sizes are compared first so that the copy below stays in range.
    ASSERT_EQ(saved.size(), expected.size());
    // Bytes 16..19 hold the time of the last header write.
    std::copy(saved.begin() + 16, saved.begin() + 20, expected.begin() + 16);
    EXPECT_TRUE(test_support::bytes_equal(expected, saved));
}

TEST(MainWindow, AtItsMinimumSizeNoLabelCoversABox) {
    Window window;
    Tfrm_main& form = window.form();
    form.resize(200, 150);  // a user dragging the corner far in
    QCoreApplication::processEvents();
    // The window refuses to shrink below its minimum size.
    EXPECT_GE(form.width(), Tfrm_main::kMinWidth);
    EXPECT_GE(form.height(), Tfrm_main::kMinHeight);
    const auto* panel = form.findChild<QFrame*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    std::vector<QWidget*> parts;
    // Only direct children, so a widget is never compared with a child nested inside it.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        parts.push_back(child);
    // Every part must lie inside the panel, and each pair is checked for overlap once, with j
    // greater than i.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(panel->rect().contains(parts[i]->geometry()))
            << parts[i]->objectName().toStdString();
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " over "
                << parts[j]->objectName().toStdString();
    }
}
