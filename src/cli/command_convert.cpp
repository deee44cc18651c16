// xls2dbf convert: the interactive converter's road on one sheet of a workbook — table layout
// from the cell texts, one record per row — then the table copied to OUT. Safe to run many times
// at once: the working table lives in a private temporary folder, and OUT (like the text file of
// --csv and the code page file of --cpg) is written under a temporary name beside it and renamed
// into place only when everything succeeded. An interrupt removes them.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/formula_warnings.h"
#include "cli/output_options.h"
#include "cli/progress_bar.h"
#include "cli/sheet_text.h"
#include "cli/table_options.h"
#include "cli/workbook_input.h"
#include "converter/sheet_converter.h"
#include "dbf/dbf_table_file.h"
#include "platform/code_page.h"
#include "platform/descriptor_output.h"
#include "platform/file_access.h"
#include "platform/interrupt_cleanup.h"
#include "platform/output_path.h"
#include "platform/output_target.h"
#include "platform/regional_settings.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/worksheet.h"

namespace {

struct Span {
    long long first = 0;
    long long last = 0;
};

// One end of --rows or --cols: a 1-based number, or for columns also letters ("C", "aa").
std::optional<long long> parse_position(const std::string& text, bool columns) {
    if (auto n = parse_count(text)) {
        const long long limit = columns ? MaxCol + 1LL : MaxRow + 1LL;
        if (*n < 1 || *n > limit) return std::nullopt;
        return *n;
    }
    if (!columns || text.empty()) return std::nullopt;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    auto cell = parse_cell_name(CodePage::utf8_to_utf16(text + "1"));
    if (!cell) return std::nullopt;
    return cell->second + 1LL;
}

// "FIRST:LAST"; nothing when either end is no position.
std::optional<Span> parse_span(const std::string& text, bool columns) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto first = parse_position(text.substr(0, colon), columns);
    auto last = parse_position(text.substr(colon + 1), columns);
    if (!first || !last) return std::nullopt;
    return Span{*first, *last};
}

// The terminal as the converter's host: the sheet and header flag come from the arguments,
// messages go to stderr in UTF-8, and progress shows on stderr when it is a terminal.
class TerminalHost final : public ConversionHost {
public:
    TerminalHost(std::u16string sheet, bool header, std::string folder)
        : sheet_(std::move(sheet)), header_(header), folder_(std::move(folder)) {}

    std::u16string ActiveSheetCaption() override { return sheet_; }
    bool HeaderChecked() override { return header_; }
    std::string AppDir() override { return folder_; }
    void ShowMessage(std::u16string_view text, MessageKind kind, std::string_view detail) override {
        if (kind == MessageKind::information) return;  // scripts want silence on success
        bar_.clear();
        std::cerr << "xls2dbf convert: " << CodePage::utf16_to_utf8(text);
        if (!detail.empty()) std::cerr << " (" << detail << ")";
        std::cerr << "\n";
    }
    // The working table lives in a fresh folder, so there is never a table to replace.
    bool AskOverwrite(std::string_view) override { return false; }
    void Progress(ConversionStep step, std::int64_t done, std::int64_t total) override {
        if (total <= 0) return;
        bar_.show(step == ConversionStep::layout ? "layout" : "records",
                  static_cast<int>(done * 100 / total));
    }

private:
    std::u16string sheet_;
    bool header_;
    std::string folder_;
    ProgressBar bar_;
};

// dBASE III and IV keep a character field's width in one byte; the two-byte width of the other
// dialects would be read there as a narrower field and decimals.
constexpr int kDbaseMaxCharacterWidth = 254;

struct WideField {
    std::size_t index = 0;  // in the layout, from 0
    long long width = 0;
};

// The first character field of the layout wider than the dialect holds.
std::optional<WideField> first_field_too_wide(const SheetConverter& converter, TDBFTypes dialect) {
    if (dialect != TDBFTypes::DBaseIII && dialect != TDBFTypes::DBaseIV) return std::nullopt;
    for (std::size_t k = 0; k < converter.FFieldTypes.size(); ++k) {
        if (converter.FFieldTypes[k] != "C;") continue;
        const std::string& size = converter.FFieldSizes[k];  // "WIDTH;0"
        auto width = parse_count(size.substr(0, size.find(';')));
        if (width && *width > kDbaseMaxCharacterWidth) return WideField{k, *width};
    }
    return std::nullopt;
}

// Lets go of a table filled straight into its file: its header is written now.
bool close_table(SheetConverter& converter) {
    try {
        converter.dbf_app.Close();
        converter.tbl_dbf.Close();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "xls2dbf convert: cannot write the table (" << e.what() << ")\n";
    }
    return false;
}

int usage_error(const CommandLine& cl, const std::string& text) {
    std::cerr << "xls2dbf convert: " << text << "\n" << command_help(*cl.spec);
    return kExitUsage;
}

// The files of one conversion, each prepared before the workbook is read and put in place only
// when all of them are whole: the table, the text of --csv and the code page file of --cpg.
struct ConversionOutputs {
    std::unique_ptr<PendingFile> table;
    std::unique_ptr<PendingFile> csv;
    std::unique_ptr<PendingFile> cpg;
};

// The name the table is written under: a stream as named, a file with ".DBF" added when it has
// no extension.
std::string table_file_name(const std::string& out_arg) {
    return is_stream_output(out_arg) ? out_arg : table_path_with_extension(out_arg);
}

// Copies the finished working table into a stream output.
bool stream_table(const std::string& working_table, PendingFile& output) {
    std::string error;
    std::optional<ReadOnlyFile> table = ReadOnlyFile::open(working_table, error);
    if (!table) {
        std::cerr << "xls2dbf convert: " << error << "\n";
        return false;
    }
    DescriptorOutput out(output.descriptor());
    std::vector<std::uint8_t> block(1 << 16);
    for (std::uint64_t at = 0; at < table->size();) {
        const std::optional<std::size_t> n = table->read_at(at, block, error);
        if (!n) {
            std::cerr << "xls2dbf convert: " << error << "\n";
            return false;
        }
        if (*n == 0) break;
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(*n));
        at += *n;
    }
    if (!out.finish()) {
        std::cerr << "xls2dbf convert: cannot write " << output.written().string() << ": "
                  << system_reason(out.buffer().write_error()) << "\n";
        return false;
    }
    return true;
}

// Writes the code page file's text into its pending file.
bool write_code_page(PendingFile& cpg) {
    DescriptorOutput out(cpg.descriptor());
    // No line end: readers that take the whole file as the name see the same text.
    out << code_page_file_text(regional_settings().ansi_code_page);
    if (out.finish()) return true;
    std::cerr << "xls2dbf convert: cannot write " << cpg.target().string() << ": "
              << system_reason(out.buffer().write_error()) << "\n";
    return false;
}

// The block of the chosen sheet through the converter's road into the pending table, then the
// text of --csv and the code page file of --cpg; the exit code. All of them are put in place only
// when all succeeded.
int convert_block(TXLSWorkbook& book, const CommandLine& cl, std::optional<Span> rows,
                  std::optional<Span> cols, TDBFTypes dialect, ConversionOutputs& outputs,
                  std::optional<std::uint64_t> max_output) {
    IXLSWorksheet* sheet = chosen_sheet(book, cl, "convert");
    if (!sheet) return kExitFailed;
    // Defaults: from the first row and column to the used range's last ones.
    const CellRect used = sheet->UsedRange()->Rect();
    if (!rows) rows = Span{1, used.last_row + 1LL};
    if (!cols) cols = Span{1, used.last_col + 1LL};

    PrivateFolder work("xls2dbf");
    if (work.path().empty()) {
        std::cerr << "xls2dbf convert: cannot make a temporary folder\n";
        return kExitFailed;
    }
    TerminalHost host(sheet->Name(), cl.has("--header"), work.path());
    SheetConverter converter(book, host);
    converter.newdbf.SetDBFType(dialect);
    // The text of --csv is written below, bounded like the other outputs.
    converter.set_csv_working_file(std::nullopt);
    converter.set_private_working_table(true);
    converter.set_table_size_cap(max_output_cap(max_output));
    // The records go straight into OUT's new file, which is put in place only when all
    // succeeded. A stream, which cannot be written at positions, gets the finished table.
    PendingFile& table = *outputs.table;
    if (!table.is_stream()) converter.set_working_table_file(table.written());
    if (!converter.Convert(rows->first, rows->last, cols->first, cols->last)) return kExitFailed;
    if (auto wide = first_field_too_wide(converter, dialect)) {
        std::cerr << "xls2dbf convert: column " << cols->first + static_cast<long long>(wide->index)
                  << " needs a character field of " << wide->width
                  << " bytes; dBASE III and IV tables hold at most " << kDbaseMaxCharacterWidth
                  << " (--dialect foxpro or clipper hold more); no table was written\n";
        return kExitFailed;
    }
    if (!close_table(converter)) return kExitFailed;
    if (table.is_stream() && !stream_table(work.path() + std::string(kWorkingTableName), table))
        return kExitFailed;
    if (outputs.csv &&
        !write_sheet_text(*sheet, ffCSV, *outputs.csv, output_room(*outputs.csv, max_output),
                          "convert", *cl.value("--csv")))
        return kExitFailed;
    if (outputs.cpg && !write_code_page(*outputs.cpg)) return kExitFailed;
    // The table last: it is what a reader looks for first.
    std::string error;
    for (PendingFile* file : {outputs.csv.get(), outputs.cpg.get(), outputs.table.get()}) {
        if (file && !file->commit(error)) {
            std::cerr << "xls2dbf convert: " << error << "\n";
            return kExitFailed;
        }
    }
    return kExitOk;
}

// Whether two output names reach one output: the same descriptor of this process, or the same
// file.
bool same_output(const std::string& a, const std::string& b) {
    std::string ignored;
    const std::optional<OutputTarget> first = output_target(a, ignored);
    const std::optional<OutputTarget> second = output_target(b, ignored);
    if (first && second && first->descriptor >= 0 && first->descriptor == second->descriptor)
        return true;
    std::error_code first_error;
    std::error_code second_error;
    const std::filesystem::path x = std::filesystem::weakly_canonical(a, first_error);
    const std::filesystem::path y = std::filesystem::weakly_canonical(b, second_error);
    return !first_error && !second_error && x == y;
}

// Why the outputs cannot be written as the arguments name them, or nothing when they can. What is
// bound to fail (a folder where a file goes) is refused before any work.
std::optional<std::string> output_refusals(const CommandLine& cl) {
    const std::string& workbook = cl.positional[0];
    const std::string& out_arg = cl.positional[1];
    if (auto why = missing_file_name(out_arg)) return why;
    const bool stream = is_stream_output(out_arg);
    const std::string table = table_file_name(out_arg);
    if (!stream) {
        if (auto why = output_refusal(table, workbook)) return why;
    }
    std::optional<std::string> cpg;
    if (cl.has("--cpg")) {
        if (stream)
            return "--cpg writes a file beside the table, and " + out_arg +
                   " is a stream; name a table file";
        cpg = code_page_file_path(table);
        if (auto why = output_refusal(*cpg, workbook)) return "--cpg: " + *why;
    }
    if (auto csv = cl.value("--csv")) {
        if (auto why = output_refusal(*csv, workbook)) return "--csv: " + *why;
        if (same_output(*csv, table))
            return "--csv names the table's output " + table + "; name another file";
        if (cpg && same_output(*csv, *cpg))
            return "--csv names the code page file " + *cpg + "; name another file";
    }
    return std::nullopt;
}

// Makes the pending files of every output; false and `error` when one cannot be made.
bool prepare_outputs(const CommandLine& cl, ConversionOutputs& outputs, std::string& error) {
    const std::string table = table_file_name(cl.positional[1]);
    outputs.table = PendingFile::create(table, error);
    if (!outputs.table) return false;
    if (auto csv = cl.value("--csv")) {
        outputs.csv = PendingFile::create(*csv, error);
        if (!outputs.csv) return false;
    }
    if (cl.has("--cpg")) {
        outputs.cpg = PendingFile::create(code_page_file_path(table), error);
        if (!outputs.cpg) return false;
    }
    return true;
}

int run_convert(const CommandLine& cl) {
    std::optional<Span> rows;
    std::optional<Span> cols;
    if (auto v = cl.value("--rows")) {
        rows = parse_span(*v, false);
        if (!rows)
            return usage_error(cl, "--rows needs FIRST:LAST (rows 1 to 1048576), not '" + *v + "'");
    }
    if (auto v = cl.value("--cols")) {
        cols = parse_span(*v, true);
        if (!cols)
            return usage_error(cl,
                               "--cols needs FIRST:LAST as numbers or letters (3:5, C:E; up to "
                               "16384 or XFD), not '" +
                                   *v + "'");
    }

    TDBFTypes dialect = TDBFTypes::FoxPro2;
    if (auto v = cl.value("--dialect")) {
        auto d = parse_dialect(*v);
        if (!d)
            return usage_error(
                cl, "--dialect needs foxpro, dbase3, dbase4 or clipper, not '" + *v + "'");
        dialect = *d;
    }

    std::optional<std::uint64_t> max_output;
    if (!read_max_output(cl, "convert", max_output)) return kExitUsage;
    if (auto why = output_refusals(cl)) {
        std::cerr << "xls2dbf convert: " << *why << "\n";
        return kExitUsage;
    }
    int code = kExitFailed;
    std::shared_ptr<TXLSWorkbook> book;
    {
        ConversionOutputs outputs;
        std::string error;
        if (!prepare_outputs(cl, outputs, error)) {
            std::cerr << "xls2dbf convert: " << error << "\n";
            return kExitFailed;
        }
        book = open_workbook(cl, "convert");
        if (!book) return kExitFailed;
        code = convert_block(*book, cl, rows, cols, dialect, outputs, max_output);
        warn_about_formulas(*book, "convert");
    }
    // Everything is written, renamed or removed by now.
    exit_without_teardown(code);
}

}  // namespace

const CommandSpec& convert_command() {
    static const CommandSpec spec{
        "convert",
        "WORKBOOK OUT.dbf [--sheet NAME] [--rows FIRST:LAST] [--cols FIRST:LAST]\n"
        "                       [--header] [--password PW] [--csv FILE] [--dialect D] [--cpg]\n"
        "                       [--max-output SIZE] [--strict]",
        "Converts a block of a sheet into a FoxPro 2 table (or one of another dialect).\n"
        "Each column becomes a numeric field (N 30.2) when all its data cells hold numbers, else "
        "a\n"
        "character field at least 20 bytes wide; each row of the block becomes one record. The\n"
        "block defaults to row 1 and column 1 up to the end of the sheet's used range.\n"
        "OUT and the files of --csv and --cpg are replaced only when the whole conversion\n"
        "succeeded; a table larger than the free space of its disk is refused before it is\n"
        "written. OUT - (or a pipe, /dev/stdout) gets the table once it is whole, built in\n"
        "$TMPDIR first.",
        {"WORKBOOK", "OUT.dbf"},
        {{"--sheet", "NAME", "the sheet to convert (default: the active sheet)"},
         {"--rows", "FIRST:LAST", "the rows of the block, 1-based"},
         {"--cols", "FIRST:LAST", "the columns of the block, as numbers or letters (3:5, C:E)"},
         {"--header", "", "the first row of the block holds the field names"},
         {"--password", "PW", "password of an encrypted workbook"},
         {"--csv", "FILE", "also write the sheet's used range as comma-separated text"},
         {"--dialect", "D",
          "foxpro (default), dbase3, dbase4 or clipper: the dialect of the table"},
         {"--cpg", "", "also write OUT.cpg naming the code page of the texts (936)"},
         kMaxOutputOption,
         kStrictOption},
        run_convert};
    return spec;
}
