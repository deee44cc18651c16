#include "batch/import_run.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "batch/common_lib.h"
#include "batch/config_lib.h"
#include "batch/excel_lib.h"
#include "batch/local_sql.h"
#include "dbf/quarry_error.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "workbook/workbook_types.h"

namespace fs = std::filesystem;

namespace {

// The platform's message for a text that is no date and time.
constexpr std::string_view kNotDateTime = "'%s' is not a valid date and time";
// Dates go to the statements with four-digit years.
constexpr std::string_view kStatementDate = "MM/dd/yyyy";
constexpr double kMillisecondsPerDay = 86400000.0;

std::u16string ascii_to_utf16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

struct ImportColumn {
    FieldKind kind;
    int col;
};

// The date-time numbers the platform can show: years 100 to 9999.
bool is_showable_date(double serial) {
    static const double first = static_cast<double>(days_from_civil({100, 1, 1}));
    static const double end = static_cast<double>(days_from_civil({10000, 1, 1}));
    return std::isfinite(serial) && serial >= first && serial < end;
}

// Reads the cells of a row and turns them into the values of its statement.
class RowTexts {
public:
    explicit RowTexts(TExcelLib& excel)
        : excel_(excel),
          code_page_(regional_settings().ansi_code_page),
          date_format_(regional_settings().short_date_format) {}

    // The cell's text by the platform's variant rules, trimmed, in the ANSI code page.
    const std::string& text(int row, int col) { return text_of(excel_.CellValue(row, col)); }

    // Appends the value of a cell of a date field: null for an empty cell, else the date of its
    // value (a date cell) or of its text (anything else) as 'mm/dd/yyyy'. EConvertError with the
    // platform's message for a text that is no date.
    void append_date(std::string& out, int row, int col) {
        const Variant value = excel_.CellValue(row, col);
        std::optional<CivilDate> date;
        if (value.kind() == Variant::Kind::DateTime) {
            // By the value itself: its text may show the year with two digits only.
            if (is_showable_date(value.to_double())) date = date_part(value.to_double());
        } else if (const std::string& t = text_of(value); !t.empty()) {
            const auto serial = parse_date_time(t, date_format_);
            if (!serial) {
                std::string message(kNotDateTime);
                message.replace(message.find("%s"), 2, message_text(t));
                throw EConvertError(message);
            }
            date = date_part(*serial);
        }
        if (!date) {
            out += "null,";
            return;
        }
        out += '\'';
        out += format_date(kStatementDate, *date);
        out += "',";
    }

private:
    const std::string& text_of(const Variant& value) {
        wide_.clear();
        append_variant_text(wide_, value);
        std::u16string_view t = wide_;
        while (!t.empty() && t.front() <= u' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() <= u' ')
            t.remove_suffix(1);
        CodePage::from_utf16(t, code_page_, ansi_);
        return ansi_;
    }

    TExcelLib& excel_;
    int code_page_;
    std::string date_format_;
    std::u16string wide_;
    std::string ansi_;
};

// The imported entries of the mapping with their types; std::runtime_error for a type that is
// none of the three.
std::vector<ImportColumn> imported_columns(const std::vector<RecTaskwell>& map) {
    std::vector<ImportColumn> columns;
    for (const RecTaskwell& entry : map) {
        if (!entry.Import) continue;
        const auto kind = field_kind(entry.FieldType);
        if (!kind)
            throw std::runtime_error("field " + message_text(entry.FieldName) + " has the type '" +
                                     message_text(entry.FieldType) + "', which is none of " +
                                     CodePage::utf16_to_utf8(kCharacterTypeName) + ", " +
                                     CodePage::utf16_to_utf8(kNumericTypeName) + " and " +
                                     CodePage::utf16_to_utf8(kDateTypeName));
        columns.push_back({*kind, entry.ColNo});
    }
    return columns;
}

// "create table "path" (NAME char(20),PRICE numeric(10, 2),BORN date)".
std::string create_table_statement(const std::string& path, const std::vector<RecTaskwell>& map) {
    std::string sql = "create table \"" + path + "\" (";
    for (const RecTaskwell& entry : map) {
        if (!entry.Import) continue;
        sql += entry.FieldName;
        switch (*field_kind(entry.FieldType)) {
            case FieldKind::character:
                sql += " char(" + entry.Width + "),";
                break;
            case FieldKind::numeric:
                sql += " numeric(" + entry.Width + ", " + entry.Decimals + "),";
                break;
            case FieldKind::date:
                sql += " date,";
                break;
        }
    }
    sql.pop_back();  // the last comma (or, with no field at all, the parenthesis)
    return sql + ")";
}

// The table path in the ANSI code page, as the statements carry it.
std::string statement_path(const std::string& file_name) {
    const int code_page = regional_settings().ansi_code_page;
    std::string ansi = CodePage::from_utf8(file_name, code_page);
    if (CodePage::to_utf8(ansi, code_page) != file_name)
        throw std::runtime_error("the table path " + file_name +
                                 " cannot be written in the ANSI code page " +
                                 std::to_string(code_page));
    if (ansi.find('"') != std::string::npos)
        throw std::runtime_error("the table path " + file_name + " holds a double quote");
    return ansi;
}

void check_rows(const ImportSettings& s) {
    const int last_row = MaxRow + 1;
    if (s.start_row < 1 || s.start_row > last_row)
        throw std::runtime_error("the start row " + std::to_string(s.start_row) +
                                 " lies outside rows 1 to 1048576");
    if (s.end_row != 0 && (s.end_row < s.start_row || s.end_row > last_row))
        throw std::runtime_error("the end row " + std::to_string(s.end_row) +
                                 " lies outside the start row " + std::to_string(s.start_row) +
                                 " to row 1048576");
}

}  // namespace

std::u16string import_status_text(int row) {
    return u"当前导入行号：" + ascii_to_utf16(std::to_string(row));
}

std::u16string import_summary_text(long long count, std::u16string_view elapsed) {
    return u"本次共导入 " + ascii_to_utf16(std::to_string(count)) + u" 条记录, 耗时：" +
           std::u16string(elapsed);
}

ImportRun::ImportRun(ImportSettings settings, std::vector<RecTaskwell> field_map)
    : settings_(std::move(settings)), field_map_(std::move(field_map)) {}

ImportResult ImportRun::run(ImportEvents& events) {
    long long inserted = 0;
    try {
        return run_guarded(events, inserted);
    } catch (const std::exception& e) {
        // The server and the table are let go by now; records inserted so far stay.
        return {ImportOutcome::failed, inserted, CodePage::utf8_to_utf16(e.what())};
    }
}

ImportResult ImportRun::run_guarded(ImportEvents& events, long long& inserted) {
    check_rows(settings_);
    const std::vector<ImportColumn> columns = imported_columns(field_map_);
    const std::string path = statement_path(settings_.dbf_file);

    TExcelLib excel;
    LocalSql sql;

    const std::string table_file = sql_table_file_name(path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(table_file, ec)) && !fs::remove(table_file, ec))
        throw std::runtime_error("cannot delete the old table " + table_file + ": " + ec.message());

    const std::string create = create_table_statement(path, field_map_);
    events.statement(create);
    sql.execute(create);

    excel.OpenFile(settings_.excel_file, settings_.password);
    if (!settings_.sheet_name.empty()) {
        bool found = false;
        const int count = excel.WorkBook().WorkSheets().Count();
        for (int i = 1; i <= count; ++i) {
            if (excel.WorkBook().WorkSheets()(i).Name() == settings_.sheet_name) {
                excel.ActivateSheet(i);
                found = true;
            }
        }
        if (!found)
            throw std::runtime_error("the workbook " + settings_.excel_file +
                                     " has no sheet named " +
                                     CodePage::utf16_to_utf8(settings_.sheet_name));
    }

    // The time of the run counts from here, once the workbook is open.
    const auto started = std::chrono::steady_clock::now();
    const ExcelRange used = excel.WorkSheet().UsedRange();
    const int last =
        settings_.end_row != 0 ? settings_.end_row : used.Row() + used.Rows().Count() - 1;
    const auto summary = [&](ImportOutcome outcome) {
        sql.close();
        const double days =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count() /
            kMillisecondsPerDay;
        return ImportResult{outcome, inserted, import_summary_text(inserted, ElapsedText(days, 0))};
    };
    // A sheet whose data ends above the start row has nothing to import.
    if (last < settings_.start_row) return summary(ImportOutcome::completed);

    const std::string prefix = "INSERT INTO \"" + path + "\" VALUES (";
    std::string statement;
    RowTexts cells(excel);
    const long long span = static_cast<long long>(last) - settings_.start_row + 1;
    int shown_percent = -1;
    for (int row = settings_.start_row; !cancelled_.load(std::memory_order_relaxed); ++row) {
        events.between_rows();
        events.row_started(row);
        statement.assign(prefix);
        for (const ImportColumn& c : columns) {
            if (c.kind == FieldKind::date) {
                cells.append_date(statement, row, c.col);
                continue;
            }
            const std::string* text = &cells.text(row, c.col);
            std::string doubled;
            if (text->find('\'') != std::string::npos) {
                doubled = ReplaceAll(*text, "'", "''");
                text = &doubled;
            }
            if (c.kind == FieldKind::numeric) {
                statement += text->empty() ? std::string_view("null") : std::string_view(*text);
                statement += ',';
            } else {
                statement += '\'';
                statement += *text;
                statement += "',";
            }
        }
        statement.pop_back();
        statement += ')';
        events.statement(statement);
        sql.execute(statement);
        ++inserted;

        if (row == last) return summary(ImportOutcome::completed);
        const int percent = static_cast<int>((row - settings_.start_row + 1) * 100LL / span);
        if (percent != shown_percent) {
            shown_percent = percent;
            events.progress(percent);
        }
    }
    return summary(ImportOutcome::stopped);
}
