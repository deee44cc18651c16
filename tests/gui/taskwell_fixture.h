// Taskwell's windows for the GUI tests: the task list window over a scratch task folder, its
// dialogs answered by ScriptedPrompts and its modal dialogs run by scripted steps, one per dialog
// in the order the flow shows them. Also the workbooks of task_workbooks.py and a dbfread view of
// the tables written.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "batch/config_lib.h"
#include "batch/window/frm_dbf.h"
#include "batch/window/frm_excel.h"
#include "batch/window/frm_import.h"
#include "batch/window/frm_main.h"
#include "batch/window/ts_grid.h"
#include "scripted_prompts.h"
#include "support/test_support.h"

namespace taskwell_test {

inline QString qstr(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A workbook of task_workbooks.py (people.xlsx, others.xls, headings.xlsx, long.xlsx), written
// the first time a test of the program asks for it.
inline std::filesystem::path task_workbook(const std::string& name) {
    static const test_support::TempDir folder;
    static std::set<std::string> written;
    if (written.insert(name).second) {
        const auto result = test_support::run_command(
            "/usr/bin/python3 " +
            test_support::shell_quote(
                (test_support::source_dir() / "tests/gui/task_workbooks.py").string()) +
            " " + test_support::shell_quote(folder.path().string()) + " " +
            test_support::shell_quote(name));
        EXPECT_EQ(result.exit_code, 0) << result.output;
    }
    return folder / name;
}

// The lines a python script prints about a table, given its path.
inline std::vector<std::string> python_lines(const std::string& script,
                                             const std::filesystem::path& table) {
    const auto result =
        test_support::run_command("/usr/bin/python3 -c " + test_support::shell_quote(script) + " " +
                                  test_support::shell_quote(table.string()));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<std::string> lines;
    std::string line;
    for (char c : result.output) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

// The records of a table as dbfread reads them: one line per record, the values joined by "|"
// (dates as yyyy-mm-dd, None for null); the first line holds the field names.
inline std::vector<std::string> dbfread_lines(const std::filesystem::path& table) {
    return python_lines(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='gbk')\n"
        "print('|'.join(t.field_names))\n"
        "for r in t: print('|'.join(str(v) for v in r.values()))\n",
        table);
}

// The fields of a table as dbfread reads them: "name type length decimals", one per field.
inline std::vector<std::string> dbfread_fields(const std::filesystem::path& table) {
    return python_lines(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='gbk')\n"
        "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n",
        table);
}

using ModalStep = std::function<int(QDialog&)>;

// The Excel parameters dialog as shown: `fill` changes its boxes, then OK (or Cancel) is clicked.
inline ModalStep excel_step(std::function<void(TfrmExcel&)> fill = {}, bool ok = true) {
    return [fill = std::move(fill), ok](QDialog& dialog) {
        auto& excel = dynamic_cast<TfrmExcel&>(dialog);
        excel.show();
        if (fill) fill(excel);
        (ok ? excel.BtnOK : excel.BtnCancel)->click();
        excel.hide();
        return excel.result();
    };
}

// The field mapping dialog as shown: `edit` changes the grid, then OK (or Cancel) is clicked.
inline ModalStep dbf_step(std::function<void(TfrmDbf&)> edit = {}, bool ok = true) {
    return [edit = std::move(edit), ok](QDialog& dialog) {
        auto& dbf = dynamic_cast<TfrmDbf&>(dialog);
        dbf.show();
        if (edit) edit(dbf);
        (ok ? dbf.BtnOK : dbf.BtnCancel)->click();
        dbf.hide();
        return dbf.result();
    };
}

// The import dialog run as the program runs it (its timer made quick): `before` may watch it.
inline ModalStep import_step(std::function<void(TfrmImport&)> before = {}) {
    return [before = std::move(before)](QDialog& dialog) {
        auto& import = dynamic_cast<TfrmImport&>(dialog);
        import.Timer->setInterval(0);
        if (before) before(import);
        return import.exec();
    };
}

// Picks entry `entry` (1-based) of the type list of grid row `row` through the cell's drop-down.
inline void pick_type(TfrmDbf& dbf, int row, int entry) {
    TsGrid& grid = *dbf.TsGrid1;
    const int col = dbf.col(dbf_form_text::kType);
    grid.SetCurrentCell(col, row);
    grid.editItem(grid.item(row - 1, col - 1));
    QComboBox* combo = nullptr;
    for (QComboBox* editor : grid.viewport()->findChildren<QComboBox*>())
        if (editor->isVisible()) combo = editor;
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(entry - 1);
    emit combo->activated(entry - 1);
    QCoreApplication::processEvents();
}

class Taskwell {
public:
    Taskwell() : form_(std::make_unique<TfrmMain>(prompts, tasks_dir().string())) {
        form_->run_modal = [this](QDialog& dialog) {
            shown.push_back(dialog.metaObject()->className());
            if (steps.empty()) {
                ADD_FAILURE() << "unscripted dialog " << shown.back();
                return int(QDialog::Rejected);
            }
            const ModalStep step = std::move(steps.front());
            steps.pop_front();
            return step(dialog);
        };
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    TfrmMain& form() { return *form_; }
    std::filesystem::path tasks_dir() const { return dir_ / "Task"; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    std::filesystem::path task_file(const std::string& name) const { return tasks_dir() / name; }
    QStringList captions() const {
        QStringList names;
        for (int i = 0; i < form_->LvTask->count(); ++i)
            names << form_->LvTask->item(i)->text();
        return names;
    }
    void select(const QString& caption) {
        const auto found = form_->LvTask->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        form_->LvTask->setCurrentItem(found.front());
    }
    // Writes a task file of one imported character column.
    void write_task(const std::string& name) {
        save_task(tasks_dir().string(), name,
                  {RecTaskwell{"NAME", true, "NAME", field_type_name(FieldKind::character), "20",
                               "", 1}});
    }

    ScriptedPrompts prompts;
    std::deque<ModalStep> steps;
    std::vector<std::string> shown;  // class names of the dialogs shown, in order

private:
    test_support::TempDir dir_;
    std::unique_ptr<TfrmMain> form_;
};

}  // namespace taskwell_test
