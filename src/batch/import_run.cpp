#include "batch/import_run.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "batch/common_lib.h"
#include "batch/excel_lib.h"
#include "batch/import_statements.h"
#include "batch/local_sql.h"
#include "batch/old_table_hold.h"
#include "batch/sql_statement.h"
#include "dbf/quarry_error.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/output_path.h"
#include "platform/regional_settings.h"
#include "workbook/workbook_types.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMillisecondsPerDay = 86400000.0;

std::u16string path_text(const std::string& utf8) {
    return CodePage::utf8_to_utf16(utf8);
}

void check_rows(const ImportSettings& s) {
    const int last_row = MaxRow + 1;
    if (s.start_row < 1 || s.start_row > last_row)
        throw ImportFailure(fill_in(import_text::kStartRowOutside, {count_text(s.start_row)}));
    if (s.end_row != 0 && (s.end_row < s.start_row || s.end_row > last_row))
        throw ImportFailure(
            fill_in(import_text::kEndRowOutside, {count_text(s.end_row), count_text(s.start_row)}));
}

// A path as the statements carry it: in the ANSI code page, without double quotes.
std::string statement_path(const std::string& file_name, const std::string& shown, int code_page) {
    std::string ansi = CodePage::from_utf8(file_name, code_page);
    if (CodePage::to_utf8(ansi, code_page) != file_name)
        throw ImportFailure(
            fill_in(import_text::kPathNotInCodePage, {path_text(shown), count_text(code_page)}));
    if (ansi.find('"') != std::string::npos)
        throw ImportFailure(fill_in(import_text::kPathHasQuote, {path_text(shown)}));
    return ansi;
}

// An output that has no name, or would destroy something, is refused before anything is done;
// `given` is the name as the user gave it, `table_file` with the extension the table gets.
void check_output(const std::string& given, const std::string& table_file,
                  const std::string& workbook) {
    if (missing_file_name(given))
        throw ImportFailure(fill_in(import_text::kNoFileName, {path_text(given)}));
    if (!output_refusal(table_file, workbook)) return;
    const bool folder = fs::is_directory(table_file);
    throw ImportFailure(
        fill_in(folder ? import_text::kOutputIsFolder : import_text::kOutputIsWorkbook,
                {path_text(table_file)}));
}

// The new table's file beside the old one, held by this run alone.
std::unique_ptr<PendingFile> claim_table(const std::string& table_file) {
    std::string error;
    PendingFailure failure;
    auto pending = PendingFile::create(table_file, error, &failure);
    if (pending) return pending;
    if (failure.busy)
        throw ImportFailure(fill_in(import_text::kTableBusy, {path_text(table_file)}));
    const fs::path folder = fs::path(table_file).parent_path();
    throw ImportFailure(
        fill_in(import_text::kCannotWriteFolder, {path_text(folder.empty() ? "." : folder.string()),
                                                  system_reason_text(failure.error_number)}));
}

void open_workbook(TExcelLib& excel, const ImportSettings& s) {
    const std::u16string shown = path_text(s.excel_file);
    try {
        excel.OpenFile(s.excel_file, s.password);
    } catch (const ExcelPasswordError&) {
        throw ImportFailure(fill_in(
            s.password.empty() ? import_text::kPasswordMissing : import_text::kPasswordWrong,
            {shown}));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        std::error_code ec;
        throw ImportFailure(fill_in(fs::exists(s.excel_file, ec) ? import_text::kWorkbookUnreadable
                                                                 : import_text::kWorkbookMissing,
                                    {shown}));
    }
    if (s.sheet_name.empty()) return;
    bool found = false;
    const int count = excel.WorkBook().WorkSheets().Count();
    for (int i = 1; i <= count; ++i) {
        if (excel.WorkBook().WorkSheets()(i).Name() == s.sheet_name) {
            excel.ActivateSheet(i);
            found = true;
        }
    }
    if (!found) throw ImportFailure(fill_in(import_text::kNoSuchSheet, {shown, s.sheet_name}));
}

// The time a run took, without the time spent outside it (in the stop question).
class RunClock {
public:
    void pause_while(ImportEvents& events) {
        const Clock::time_point left = Clock::now();
        events.between_rows();
        paused_ += Clock::now() - left;
    }
    std::u16string elapsed() const {
        const auto ran = Clock::now() - started_ - paused_;
        const double days =
            std::chrono::duration<double, std::milli>(ran).count() / kMillisecondsPerDay;
        return ElapsedText(days, 0);
    }

private:
    Clock::time_point started_ = Clock::now();
    Clock::duration paused_{};
};

}  // namespace

ImportRun::ImportRun(ImportSettings settings, std::vector<RecTaskwell> field_map)
    : settings_(std::move(settings)), field_map_(std::move(field_map)) {}

ImportResult ImportRun::run(ImportEvents& events) {
    // Failures that reach here came before the first row: the old table is as it was.
    try {
        return run_guarded(events);
    } catch (const ImportFailure& e) {
        return {ImportOutcome::failed, 0, false, import_failure_text(e.message(), 0)};
    } catch (const std::bad_alloc&) {
        return {ImportOutcome::failed, 0, false, import_failure_text(import_text::kOutOfMemory, 0)};
    } catch (const std::exception& e) {
        return {ImportOutcome::failed, 0, false,
                import_failure_text(
                    fill_in(import_text::kUnexpected, {CodePage::utf8_to_utf16(e.what())}), 0)};
    }
}

ImportResult ImportRun::run_guarded(ImportEvents& events) {
    long long inserted = 0;
    // Stopped before it started: nothing is touched.
    if (cancelled_.load()) return {ImportOutcome::stopped, 0, false, import_stopped_text(0, u"")};

    // Everything that can be checked is checked before anything is touched.
    const int code_page = regional_settings().ansi_code_page;
    check_rows(settings_);
    const std::vector<ImportColumn> columns = import_columns(field_map_, code_page);
    const std::string table_file =
        sql_table_file_name(statement_path(settings_.dbf_file, settings_.dbf_file, code_page));
    check_output(settings_.dbf_file, table_file, settings_.excel_file);

    // The table is this run's from here to its end; the old one stays until then.
    const std::unique_ptr<PendingFile> pending = claim_table(table_file);
    OldTableHold old_table;
    if (old_table.take(pending->target().string()) == OldTableHold::Result::busy)
        throw ImportFailure(fill_in(import_text::kTableBusy, {path_text(table_file)}));
    const std::string path = statement_path(pending->written().string(), table_file, code_page);

    TExcelLib excel;
    open_workbook(excel, settings_);

    LocalSql sql;
    const std::string create = create_table_statement(path, columns);
    events.statement(create);
    try {
        sql.execute(create);
    } catch (const EQuarryError&) {
        throw ImportFailure(fill_in(import_text::kTableWriteFailed, {path_text(table_file)}));
    }

    // The time of the run counts from here, once the workbook is open.
    RunClock clock;
    const ExcelRange used = excel.WorkSheet().UsedRange();
    const int last =
        settings_.end_row != 0 ? settings_.end_row : used.Row() + used.Rows().Count() - 1;

    // Ends the run: the new table replaces the old one when it holds rows or the run finished.
    const auto finish = [&](ImportOutcome outcome,
                            std::optional<std::u16string> failure) -> ImportResult {
        const bool keep = inserted > 0 || outcome == ImportOutcome::completed;
        try {
            sql.close();
        } catch (const EQuarryError&) {
            // A table that cannot be written out whole does not replace the old one.
            return {ImportOutcome::failed, inserted, false,
                    import_failure_text(
                        fill_in(import_text::kTableWriteFailed, {path_text(table_file)}), 0)};
        }
        std::string error;
        if (keep && !pending->commit(error))
            return {ImportOutcome::failed, inserted, false,
                    import_failure_text(
                        fill_in(import_text::kTableWriteFailed, {path_text(table_file)}), 0)};
        old_table.release();
        if (failure) return {outcome, inserted, keep, import_failure_text(*failure, inserted)};
        if (outcome == ImportOutcome::stopped)
            return {outcome, inserted, keep, import_stopped_text(inserted, clock.elapsed())};
        return {outcome, inserted, keep, import_summary_text(inserted, clock.elapsed())};
    };
    // A sheet whose data ends above the start row has nothing to import.
    if (last < settings_.start_row) return finish(ImportOutcome::completed, std::nullopt);

    RowStatements rows(excel, path, columns);
    const long long span = static_cast<long long>(last) - settings_.start_row + 1;
    int shown_percent = -1;
    for (int row = settings_.start_row; !cancelled_.load(std::memory_order_relaxed); ++row) {
        clock.pause_while(events);
        events.row_started(row);
        try {
            const std::string& statement = rows.of_row(row);
            events.statement(statement);
            sql.execute(statement);
        } catch (const ImportFailure& e) {
            return finish(ImportOutcome::failed, e.message());
        } catch (const LocalSqlError& e) {
            // The statements are made of checked parts: only a value that does not fit its
            // field is refused, and said in the user's words.
            if (e.value_problem() == LocalSqlError::Value::none ||
                e.value_problem() == LocalSqlError::Value::wrong_kind)
                return finish(ImportOutcome::failed, fill_in(import_text::kUnexpected,
                                                             {CodePage::utf8_to_utf16(e.what())}));
            return finish(ImportOutcome::failed, rows.refusal(e, row));
        } catch (const EQuarryError&) {
            return finish(ImportOutcome::failed,
                          fill_in(import_text::kTableWriteFailed, {path_text(table_file)}));
        } catch (const std::bad_alloc&) {
            return finish(ImportOutcome::failed, std::u16string(import_text::kOutOfMemory));
        } catch (const std::exception& e) {
            return finish(ImportOutcome::failed,
                          fill_in(import_text::kUnexpected, {CodePage::utf8_to_utf16(e.what())}));
        }
        ++inserted;

        const int percent = static_cast<int>((row - settings_.start_row + 1) * 100LL / span);
        if (row == last) {
            events.progress(100);
            return finish(ImportOutcome::completed, std::nullopt);
        }
        if (percent != shown_percent) {
            shown_percent = percent;
            events.progress(percent);
        }
    }
    return finish(ImportOutcome::stopped, std::nullopt);
}
