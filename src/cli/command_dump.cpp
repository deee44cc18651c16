// xls2dbf dump: the version byte, record count and field list of a table, then its records as
// text, one line each (fields tab-separated, "*" before a deleted record), in UTF-8.
#include <cerrno>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "dbf/dbf_table_file.h"
#include "dbf/dbf_table_handler.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/regional_settings.h"

namespace {

std::string dialect_of(std::uint8_t version) {
    switch (version) {
        case kDbfVersionPlain:
            return "no memo file";
        case kDbfVersion04:
            return "no memo file (version 4)";
        case kDbfVersion30:
            return "binary fields";
        case kDbfVersionDb3Memo:
            return "dBASE III with .DBT memo file";
        case kDbfVersionDb4Memo:
            return "dBASE IV with .DBT memo file";
        case kDbfVersionFoxMemo:
            return "FoxPro 2 with .fpt memo file";
        default:
            return "unknown";
    }
}

std::string hex_byte(std::uint8_t b) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// Field text on one line: tabs, line breaks and backslashes are escaped.
std::string one_line(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a quote, a line break or
// blanks at an end that a reader might trim.
std::string csv_field(const std::string& text) {
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The table as CSV in UTF-8: a line of field names, then the records that are not deleted. False
// as soon as standard output takes no more (errno says why).
bool print_csv(DbfTableHandler& table, long long limit, int code_page) {
    std::string line;
    for (int n = 1; n <= table.field_count(); ++n) {
        if (n > 1) line += ',';
        line += csv_field(CodePage::to_utf8(table.field_name(n), code_page));
    }
    std::cout << line << "\r\n";
    long long printed = 0;
    for (table.go_to_record(kDbfFirst); !table.at_end() && printed != limit;
         table.go_to_record(kDbfNext)) {
        if (table.buffer()[0] == kDbfDeleted) continue;
        line.clear();
        for (int n = 1; n <= table.field_count(); ++n) {
            if (n > 1) line += ',';
            line += csv_field(CodePage::to_utf8(table.display_text(n), code_page));
        }
        if (!(std::cout << line << "\r\n")) return false;
        ++printed;
    }
    return true;
}

int run_dump(const CommandLine& cl) {
    long long limit = -1;
    if (auto v = cl.value("--limit")) {
        auto n = parse_count(*v);
        if (!n) {
            std::cerr << "xls2dbf dump: --limit needs a count, not '" << *v << "'\n";
            return kExitUsage;
        }
        limit = *n;
    }
    const int code_page = regional_settings().ansi_code_page;
    // A folder would otherwise be looked for as "<folder>.DBF", and opening a pipe would wait
    // for a writer.
    for (const std::string& name :
         {cl.positional[0], table_path_with_extension(cl.positional[0])}) {
        const std::string_view kind = special_file_kind(name);
        if (kind.empty()) continue;
        std::cerr << "xls2dbf dump: " << name << " is " << kind << ", not a table\n";
        return kExitFailed;
    }
    DbfTableHandler table(cl.positional[0], "", true, false);
    table.set_use_deleted(true);
    table.set_read_ahead(true);
    if (cl.has("--csv")) {
        // A full disk behind a redirection: nothing more can be printed.
        return print_csv(table, limit, code_page) ? flush_standard_output(kExitOk)
                                                  : standard_output_failure(errno);
    }

    std::string out;
    out += "version: " + hex_byte(table.version()) + " (" + dialect_of(table.version()) + ")\n";
    out += "records: " + std::to_string(table.record_count()) + "\n";
    out += "fields: " + std::to_string(table.field_count()) + "\n";
    for (int n = 1; n <= table.field_count(); ++n) {
        out += "  " + CodePage::to_utf8(table.field_name(n), code_page) + " " +
               table.field_type(n) + " " + std::to_string(table.field_width(n)) + " " +
               std::to_string(table.field_decimals(n)) + "\n";
    }
    out += "\n";
    std::cout << out;

    long long printed = 0;
    for (table.go_to_record(kDbfFirst); !table.at_end() && printed != limit;
         table.go_to_record(kDbfNext)) {
        std::string line = table.buffer()[0] == kDbfDeleted ? "*" : "";
        for (int n = 1; n <= table.field_count(); ++n) {
            if (n > 1) line += '\t';
            line += one_line(CodePage::to_utf8(table.display_text(n), code_page));
        }
        line += '\n';
        if (!(std::cout << line)) return standard_output_failure(errno);
        ++printed;
    }
    return flush_standard_output(kExitOk);
}

}  // namespace

const CommandSpec& dump_command() {
    static const CommandSpec spec{
        "dump",
        "TABLE.dbf [--limit N] [--csv]",
        "Prints a table's fields and records.\n"
        "The version, record count and fields, then one line per record (fields tab-separated,\n"
        "\"*\" before a deleted record), with character data in UTF-8. With --csv, "
        "comma-separated\n"
        "text instead: a line of field names, then the records that are not deleted.",
        {"TABLE.dbf"},
        {{"--limit", "N", "print at most N records"},
         {"--csv", "", "print CSV (RFC 4180, UTF-8): field names, then the undeleted records"}},
        run_dump};
    return spec;
}
