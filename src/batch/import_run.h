// ImportRun: one run of the import dialog without its window, shared by the dialog and xls2dbf.
// It checks the task's mapping and the output, takes the table for itself (a second run on the
// same table is refused), opens the workbook through its own automation server instance,
// activates the sheet, creates the new table beside the old one with a create table statement and
// sends one INSERT INTO statement per row, reading the cells of the imported columns of the field
// mapping. The new table replaces the old one when the run ends after its first row — finished,
// stopped, or stopped by an error (the rows so far are kept); a run that ends before it, or that
// is killed, leaves the old table as it was. It reports the row under way and the progress, stops
// after the current row when asked, and ends with the summary or the error, in Chinese.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "batch/import_text.h"
#include "batch/task_file.h"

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
    // imported). The time spent here does not count as the run's.
    virtual void between_rows() {}
    // The row about to be read (the dialog's status line shows import_status_text of it).
    virtual void row_started(int /*row*/) {}
    // The progress bar, 0 to 100, told when it changes; 100 when the run has finished.
    virtual void progress(int /*percent*/) {}
    // Each statement (ANSI code page) just before it is executed.
    virtual void statement(std::string_view /*sql*/) {}
};

enum class ImportOutcome { completed, stopped, failed };

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::failed;
    long long count = 0;          // records in the new table (on failure: those before it)
    bool table_replaced = false;  // the new table took the old one's place
    std::u16string message;       // the summary, or the error's message and the table's state
};

class ImportRun {
public:
    // The mapping's imported entries give the fields and the columns, in mapping order.
    ImportRun(ImportSettings settings, std::vector<RecTaskwell> field_map);

    // The whole run. Never throws: every failure ends it with ImportOutcome::failed.
    ImportResult run(ImportEvents& events);
    // Asks the run to stop before the next row (the dialog's confirmed stop; safe from a signal
    // handler or another thread). Asked before the run starts, the run changes nothing.
    void stop() { cancelled_.store(true); }

private:
    ImportResult run_guarded(ImportEvents& events);

    ImportSettings settings_;
    std::vector<RecTaskwell> field_map_;
    std::atomic<bool> cancelled_{false};
};
