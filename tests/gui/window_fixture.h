// A Sheetwell main window for the GUI tests: its working files in a scratch folder, its dialogs
// answered by ScriptedPrompts, and the user's steps (open, click a cell, convert, save) as calls.
// Also the sample workbook (written by xlwt) and screenshots into the build folder.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "converter/sheet_converter.h"
#include "converter/window/dataset_grid.h"
#include "converter/window/main_window.h"
#include "converter/window/sheet_view_widget.h"
#include "scripted_prompts.h"
#include "support/test_support.h"

namespace gui_test {

inline QString qstr(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The sample workbook: sheet "销售" (姓名, 数量, 日期, 备注 and six rows), then "Sheet2".
inline std::filesystem::path sample_workbook(const test_support::TempDir& dir) {
    const std::filesystem::path out = dir / "sales.xls";
    const auto result = test_support::run_command(
        "/usr/bin/python3 " +
        test_support::shell_quote(
            (test_support::source_dir() / "tests/gui/sample_workbook.py").string()) +
        " " + test_support::shell_quote(out.string()));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return out;
}

// The workbooks of user_workbooks.py (big.xlsx, headers.xlsx, long_text.xlsx), written once for
// the whole test program.
inline std::filesystem::path user_workbook(const std::string& name) {
    static const test_support::TempDir folder;
    static const bool written = [] {
        const auto result = test_support::run_command(
            "/usr/bin/python3 " +
            test_support::shell_quote(
                (test_support::source_dir() / "tests/gui/user_workbooks.py").string()) +
            " " + test_support::shell_quote(folder.path().string()));
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return result.exit_code == 0;
    }();
    (void)written;
    return folder / name;
}

// A file of the shared corpus (tests skip themselves when have_corpus() is false).
inline std::filesystem::path corpus_file(const std::string& relative) {
    return test_support::corpus_dir() / relative;
}
inline bool have_corpus() {
    return std::filesystem::exists(test_support::corpus_dir() / "MANIFEST.tsv");
}

// Saves the widget as it is drawn into <build>/screenshots/<name>.
inline void save_screenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = test_support::binary_dir() / "screenshots";
    std::filesystem::create_directories(folder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(qstr(folder / name))) << name;
}

// Saves the window with a dialog drawn over its middle, as a user sees the two (offscreen each
// top-level widget is drawn on its own).
inline void save_screenshot(QWidget& window, QWidget& dialog, const std::string& name) {
    const std::filesystem::path folder = test_support::binary_dir() / "screenshots";
    std::filesystem::create_directories(folder);
    QCoreApplication::processEvents();
    QPixmap picture = window.grab();
    const QPixmap over = dialog.grab();
    QPainter painter(&picture);
    painter.drawPixmap((picture.width() - over.width()) / 2, (picture.height() - over.height()) / 3,
                       over);
    painter.end();
    EXPECT_TRUE(picture.save(qstr(folder / name))) << name;
}

class Window {
public:
    Window() : form_(std::make_unique<Tfrm_main>(prompts, dir_.path().string() + "/")) {
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    Tfrm_main& form() { return *form_; }
    std::filesystem::path working(std::string_view name) const {
        return dir_.path() / std::string(name);
    }
    const test_support::TempDir& app_dir() const { return dir_; }

    void open(const std::filesystem::path& file) {
        prompts.open_answers.push_back(qstr(file));
        form_->btn_open->click();
        QCoreApplication::processEvents();  // the view lays itself out for the new sheet
    }
    // Clicks the cell at 0-based (row, col) of the sheet on display.
    void click_cell(int row, int col) {
        QTableView* grid = form_->dev_book->grid();
        grid->scrollTo(grid->model()->index(row, col));
        const QRect cell = grid->visualRect(grid->model()->index(row, col));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void set_block(const char* start_row, const char* end_row, const char* start_col,
                   const char* end_col) {
        form_->txt_start_row->setText(QString::fromUtf8(start_row));
        form_->txt_end_row->setText(QString::fromUtf8(end_row));
        form_->txt_start_col->setText(QString::fromUtf8(start_col));
        form_->txt_end_col->setText(QString::fromUtf8(end_col));
    }
    void convert() {
        form_->btn_convert->click();
        QCoreApplication::processEvents();
    }
    // Opens the workbook and converts rows 1 to `end_row` and columns 1 to `end_col`, the first
    // row holding the names.
    void open_and_convert(const std::filesystem::path& file, const char* end_row,
                          const char* end_col) {
        open(file);
        set_block("1", end_row, "1", end_col);
        form_->chk_title->setChecked(true);
        convert();
    }
    void save(std::optional<std::filesystem::path> file) {
        prompts.save_answers.push_back(file ? std::optional<QString>(qstr(*file)) : std::nullopt);
        form_->btn_save->click();
    }
    void close() { form_->close(); }

    // The grid once it has caught up with the table.
    DataSetTableModel& grid() {
        QCoreApplication::processEvents();
        form_->grid_model().reload_if_pending();
        return form_->grid_model();
    }

    ScriptedPrompts prompts;

private:
    test_support::TempDir dir_;
    std::unique_ptr<Tfrm_main> form_;
};

}  // namespace gui_test
