/*
 * Opens and saves workbooks through the readers, writers and calculator that workbook_formats()
 * supplies. Open sniffs the first four bytes to pick a reader, lets it fill the workbook, and
 * finish_open records the file name and format or the reader's error text. SaveAs sends the text
 * formats to the active sheet and the remaining formats to the BIFF writer. The file name and
 * format kept by a successful open or save are what Save reuses.
 */
#include "workbook/workbook.h"

#include <array>
#include <exception>
#include <filesystem>
#include <istream>
#include <span>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/string_table.h"
#include "workbook/workbook_formats.h"

using namespace workbook_codes;

namespace {

// What the first four bytes of an input say it is.
enum class InputKind { Unknown, CompoundDocument, Zip, BareBiff, Html, Xml };

// The kind of input its first four bytes show; fewer bytes are Unknown.
InputKind classify(std::span<const std::uint8_t> head) {
    // A short or empty input is never handed to a reader.
    if (head.size() < 4) return InputKind::Unknown;
    // The bytes are read as one little-endian word, so each signature is compared as a number.
    const std::uint32_t word = le::get_u32(head, 0);
    if (word == 0xE011CFD0U) return InputKind::CompoundDocument;
    if (word == 0x04034B50U) return InputKind::Zip;
    // Only the low 16 bits decide the bare BIFF kind.
    if ((word & 0xFFFFU) == 0x0809U) return InputKind::BareBiff;
    // "<htm" and "<xml" with the last three letters in either case.
    if ((word | 0x20202000U) == 0x6D74683CU) return InputKind::Html;
    if ((word | 0x20202000U) == 0x6C6D783CU) return InputKind::Xml;
    return InputKind::Unknown;
}

// Reads at most four bytes and classifies only what gcount says arrived; the caller must restore
// the position and flags.
InputKind classify(std::istream& in) {
    std::array<char, 4> head{};
    in.read(head.data(), head.size());
    std::array<std::uint8_t, 4> bytes{};
    std::copy(head.begin(), head.end(), bytes.begin());
    return classify(std::span(bytes).first(static_cast<std::size_t>(in.gcount())));
}

std::filesystem::path path_of(const std::u16string& file_name) {
    return std::filesystem::path(CodePage::utf16_to_utf8(file_name));
}

// The empty text counts as blank too, since find_first_not_of then gives npos.
bool is_blank(const std::u16string& text) {
    return text.find_first_not_of(u" \t\r\n") == std::u16string::npos;
}

}  // namespace

// HTML and XML inputs are not workbook signatures here, although Open recognises them.
bool has_workbook_signature(std::span<const std::uint8_t> head) {
    const InputKind kind = classify(head);
    return kind == InputKind::CompoundDocument || kind == InputKind::Zip ||
           kind == InputKind::BareBiff;
}

TXLSWorkbook::TXLSWorkbook()
    : styles_(std::make_unique<TXLSStyleXFs>()),
      strings_(std::make_unique<TXLSStringTable>()),
      extern_sheets_(std::make_unique<TXLSExternSheet>()),
      names_(std::make_unique<TXLSNames>()),
      sheets_(std::make_unique<IXLSWorkSheets>(*this)) {}

TXLSWorkbook::~TXLSWorkbook() {
    Close();
}

int TXLSWorkbook::SetCodePage(int code_page) {
    code_page_ = code_page;
    return kOk;
}

int TXLSWorkbook::Close() {
    return kOk;
}

int TXLSWorkbook::ResetPalette() {
    palette_.Reset();
    return kOk;
}

// The sheets, names, extern sheets and string table are replaced by new objects, so pointers into
// the old ones no longer hold; styles are cleared in place.
void TXLSWorkbook::ResetContents() {
    calculator_.reset();
    protection_ = WorkbookProtection{};
    sheets_ = std::make_unique<IXLSWorkSheets>(*this);
    names_ = std::make_unique<TXLSNames>();
    extern_sheets_ = std::make_unique<TXLSExternSheet>();
    styles_->ClearStyles();
    strings_ = std::make_unique<TXLSStringTable>();
    drawing_group_.reset();
    vba_storage_.reset();
    controls_stream_.reset();
    reference_style_ = 1;
    palette_.Reset();
}

// Made once through the registered factory and kept until ResetContents; null when no factory is
// registered.
IXLSCalculator* TXLSWorkbook::EnsureCalculator() {
    if (!calculator_ && workbook_formats().calculator) {
        calculator_ = workbook_formats().calculator(*this);
    }
    return calculator_.get();
}

// The sum is done unsigned, so e.g. 2147483647 becomes -2147483648 and -1 becomes 0, then 1.
void TXLSWorkbook::AdvanceRecalcGeneration() {
    // Wraps like a 32-bit counter and never lands on 0, which means "nothing kept".
    recalc_generation_ = static_cast<int>(static_cast<std::uint32_t>(recalc_generation_) + 1U);
    if (recalc_generation_ == 0) recalc_generation_ = 1;
}

// Gives null without an active sheet or calculator, or when compiling fails; a leading '=' is
// dropped before compiling against the active sheet's id.
Variant TXLSWorkbook::Evaluate(std::u16string_view formula) {
    IXLSWorksheet* sheet = ActiveSheet();
    IXLSCalculator* calculator = EnsureCalculator();
    if (!sheet || !calculator) return Variant::null();
    if (!formula.empty() && formula.front() == u'=') formula.remove_prefix(1);
    std::unique_ptr<IXLSCompiledFormula> compiled = calculator->Compile(formula, sheet->SheetId());
    if (!compiled) return Variant::null();
    Variant result;
    evaluate_formula(*sheet, *compiled, 0, 0, result);
    return result;
}

int TXLSWorkbook::Open(std::istream& stream) {
    return Open(stream, std::u16string());
}

int TXLSWorkbook::Open(const std::u16string& file_name) {
    return Open(file_name, std::u16string());
}

namespace {

// The reader for an input kind, or nothing with the result Open gives instead.
std::unique_ptr<IXLSFileReader> reader_for(InputKind kind, int& failure) {
    // HTML and XML get their own codes; BIFF or ZIP input without a registered reader keeps
    // kUnknownInputFormat.
    std::unique_ptr<IXLSFileReader> reader;
    failure = kUnknownInputFormat;
    switch (kind) {
        case InputKind::CompoundDocument:
        case InputKind::BareBiff:
            if (workbook_formats().biff_reader) reader = workbook_formats().biff_reader();
            break;
        case InputKind::Zip:
            if (workbook_formats().xlsx_reader) reader = workbook_formats().xlsx_reader();
            break;
        case InputKind::Html:
            failure = kHtmlInput;
            break;
        case InputKind::Xml:
            failure = kXmlSpreadsheetInput;
            break;
        case InputKind::Unknown:
            break;
    }
    return reader;
}

}  // namespace

// Classifying reads up to four bytes and may set eof on a short stream, so the flags are cleared
// and the stream sought back before the reader starts at the same place.
int TXLSWorkbook::Open(std::istream& stream, const std::u16string& password) {
    open_error_text_.clear();
    open_warnings_.clear();
    try {
        const std::streampos start = stream.tellg();
        int result = kFailed;
        auto reader = reader_for(classify(stream), result);
        stream.clear();
        stream.seekg(start);
        if (!reader) return result;
        result = reader->ReadStream(*this, stream, password);
        // The empty name is recorded on success, so a later Save gives kSaveWithoutName.
        return finish_open(result, *reader, std::u16string());
    } catch (const std::exception&) {
        return kFailed;
    }
}

// Only four bytes are read to choose the reader; the reader then opens the path itself by the
// UTF-16 name.
int TXLSWorkbook::Open(const std::u16string& file_name, const std::u16string& password) {
    open_error_text_.clear();
    open_warnings_.clear();
    try {
        const std::filesystem::path path = path_of(file_name);
        // The first bytes say which reader opens the path itself.
        std::vector<std::uint8_t> head;
        std::string error;
        if (!read_file(path, head, error, 4)) {
            open_error_text_ = error;
            return kFailed;
        }
        int result = kFailed;
        auto reader = reader_for(classify(head), result);
        if (!reader) return result;
        result = reader->ReadFile(*this, file_name, password);
        return finish_open(result, *reader, file_name);
    } catch (const std::bad_alloc&) {
        open_error_text_ = "out of memory";
        return kFailed;
    } catch (const std::exception&) {
        return kFailed;
    }
}

// On success the format becomes both the save format and the source format, and the recalc
// generation restarts at 1.
int TXLSWorkbook::finish_open(int result, const IXLSFileReader& reader,
                              const std::u16string& file_name) {
    open_error_text_.clear();
    if (result != kOk) {
        open_error_text_ = reader.ErrorText();
        return result;
    }
    file_name_ = file_name;
    file_format_ = source_format_ = reader.FileFormat();
    recalc_generation_ = 1;
    return kOk;
}

int TXLSWorkbook::SaveAs(const std::u16string& file_name) {
    return SaveAs(file_name, DefaultSaveFormat());
}

int TXLSWorkbook::SaveAs(std::ostream& stream) {
    return SaveAs(stream, DefaultSaveFormat());
}

int TXLSWorkbook::SaveAs(const std::u16string& file_name, int format) {
    return save_as(&file_name, nullptr, format);
}

int TXLSWorkbook::SaveAs(std::ostream& stream, int format) {
    return save_as(nullptr, &stream, format);
}

// Exactly one of file_name and stream is given.
int TXLSWorkbook::save_as(const std::u16string* file_name, std::ostream* stream, int format) {
    try {
        switch (format) {
            case ffHTML:
            case ffRTF:
                return kFailed;  // the HTML and RTF exports are not built
            case ffCSV:
            case ffTabText:
            case ffCSVUnicode:
            case ffTabTextUnicode: {
                IXLSWorksheet* sheet = ActiveSheet();
                if (!sheet) return kFailed;
                return file_name ? sheet->SaveAs(*file_name, format)
                                 : sheet->SaveAs(*stream, format);
            }
            // file_format_ changes before the save is tried, so Save later uses it even after a
            // failure.
            case ffXLSX:
                file_format_ = format;
                return kFailed;  // the XLSX writer is not built
            default:
                file_format_ = format;
                // An empty or whitespace-only name fails before any writer is made.
                if (file_name && is_blank(*file_name)) return kFailed;
                return save_biff(file_name, stream, format);
        }
    } catch (const std::exception&) {
        return kFailed;
    }
}

// With no registered writer the code depends on the target: file or stream.
int TXLSWorkbook::save_biff(const std::u16string* file_name, std::ostream* stream, int format) {
    std::unique_ptr<IXLSFileWriter> writer;
    if (workbook_formats().biff_writer) writer = workbook_formats().biff_writer();
    if (!writer) return file_name ? kCannotCreateCompoundFile : kCannotCreateMemoryStorage;
    if (!file_name) return writer->WriteStream(*this, *stream, format);
    const int result = writer->WriteFile(*this, *file_name, format);
    // Any result but kCannotCreateCompoundFile records the name, failures included; a stream save
    // never changes it.
    if (result != kCannotCreateCompoundFile) file_name_ = *file_name;
    return result;
}

int TXLSWorkbook::Save() {
    // Saving needs a recorded name and a format between ffBIFF5 and ffHTML.
    if (file_name_.empty() || file_format_ < ffBIFF5 || file_format_ > ffHTML) {
        return kSaveWithoutName;
    }
    return SaveAs(file_name_, file_format_);
}

// Drops the VBA storage and controls stream, so a later save has none to write.
int TXLSWorkbook::RemoveMacros() {
    vba_storage_.reset();
    controls_stream_.reset();
    return kOk;
}
