// ImportRun: one run of the import dialog without its window, shared by the dialog and xls2dbf.
// It deletes the old table, creates the new one with a create table statement, opens the
// workbook through its own automation server instance, activates the sheet and sends one
// INSERT INTO statement per row, reading the cells of the imported columns of the field mapping;
// it reports the row under way and the progress, stops after the current row when asked, and
// ends with the summary or, on any error, with the error's message.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "batch/task_file.h"

// The fixed texts of the import dialog.
namespace import_text {
inline constexpr std::u16string_view kCaption = u"导入进度";
inline constexpr std::u16string_view kStopQuestion = u"您确定要停止导入吗?";
inline constexpr std::u16string_view kStopButton = u"停止导入";
}  // namespace import_text

// "当前导入行号：%d" with the row.
std::u16string import_status_text(int row);
// "本次共导入 %d 条记录, 耗时：%s" with the count and the elapsed time.
std::u16string import_summary_text(long long count, std::u16string_view elapsed);

// What the flows hand the import dialog.
struct ImportSettings {
    std::string excel_file;        // workbook path (UTF-8 file name)
    std::string dbf_file;          // path of the table to create (UTF-8 file name)
    std::u16string sheet_name;     // sheet to read; empty reads the workbook's active sheet
    int start_row = 1;             // first row to import
    int end_row = 0;               // last row to import; 0: the last row of the sheet's used range
    std::u16string password = {};  // the workbook's password; empty: none
};

// What the run tells while it goes; every call comes from the thread that runs it.
class ImportEvents {
public:
    virtual ~ImportEvents() = default;
    // At the top of each row, after the stop flag was tested: where a window processes its
    // pending messages, so that its stop button can call ImportRun::stop (the row is still
    // imported).
    virtual void between_rows() {}
    // The row about to be read (the dialog's status line shows import_status_text of it).
    virtual void row_started(int /*row*/) {}
    // The progress bar, 0 to 100, told when it changes.
    virtual void progress(int /*percent*/) {}
    // Each statement (ANSI code page) just before it is executed.
    virtual void statement(std::string_view /*sql*/) {}
};

enum class ImportOutcome { completed, stopped, failed };

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::failed;
    long long count = 0;     // records inserted (on failure: before it; they stay in the table)
    std::u16string message;  // the summary, or the error's message
};

class ImportRun {
public:
    // The mapping's imported entries give the fields and the columns, in mapping order.
    ImportRun(ImportSettings settings, std::vector<RecTaskwell> field_map);

    // The whole run. Never throws: every failure ends it with ImportOutcome::failed.
    ImportResult run(ImportEvents& events);
    // Asks the run to stop before the next row (the dialog's confirmed stop; safe from a signal
    // handler or another thread).
    void stop() { cancelled_.store(true); }

private:
    ImportResult run_guarded(ImportEvents& events, long long& inserted);

    ImportSettings settings_;
    std::vector<RecTaskwell> field_map_;
    std::atomic<bool> cancelled_{false};
};
