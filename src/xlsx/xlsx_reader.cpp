/*
 * Reads an .xlsx package into a workbook. It opens the package, then reads the workbook part (its
 * sheet list, views, calculation settings, defined names and protection), the optional styles, the
 * workbook's relationships and each sheet's part, and keeps the macro project's bytes. The order
 * matters: sheets and their relationship ids come from the workbook part and are resolved through
 * the relationships read after it. The styles give style_xf_max_, which the sheet readers get.
 * Shared strings are read on a worker thread while the sheets are read. Failures come out as
 * result codes with a message text.
 */
#include "xlsx/xlsx_reader.h"

#include <exception>
#include <filesystem>
#include <new>
#include <unordered_set>

#include "platform/code_page.h"
#include "platform/heap_trim.h"
#include "workbook/cell_formats.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "xlsx/cell_reference.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_sheet_reader.h"
#include "xlsx/xlsx_styles_reader.h"

using namespace xml_access;

namespace {

// These are fixed package names. The workbook part is also the base that sheet targets are
// resolved against.
constexpr std::u16string_view kWorkbookPart = u"/xl/workbook.xml";
constexpr std::u16string_view kStylesPart = u"/xl/styles.xml";
constexpr std::u16string_view kSharedStringsPart = u"/xl/sharedStrings.xml";
constexpr std::u16string_view kWorkbookRelationsPart = u"/xl/_rels/workbook.xml.rels";
constexpr std::u16string_view kVbaProjectPart = u"/xl/vbaProject.bin";

[[noreturn]] void missing_part(std::u16string_view part) {
    // This is noreturn, so a caller can test for nullptr and go on as if the part exists.
    throw XlsxError(xlsx_codes::kMissingPart, "Can't open " + CodePage::utf16_to_utf8(part));
}

std::unique_ptr<TXMLReader> required_part(const TXLSXFileReader& package,
                                          std::u16string_view part) {
    std::unique_ptr<TXMLReader> reader = package.XmlReader(part);
    if (!reader) missing_part(part);
    return reader;
}

// The text after the last "!" of a defined name's reference (the sheet part left out).
std::string_view without_sheet(std::string_view reference) {
    // rfind takes the last "!", so a "!" inside a quoted sheet name is passed over.
    // "Sheet1!$A$1:$B$2" gives "$A$1:$B$2"; a text with no "!" is returned whole.
    const std::size_t bang = reference.rfind('!');
    return bang == std::string_view::npos ? reference : reference.substr(bang + 1);
}

}  // namespace

TXLSXReader::TXLSXReader(TXLSWorkbook* workbook, std::u16string password)
    : workbook_(workbook), password_(std::move(password)) {}

int TXLSXReader::Read(ByteStream& stream) {
    // Each exception is turned into a code. An XlsxError keeps its own code, and every other
    // exception gives kFailed with its text, or "Out of memory". Warnings reach the workbook only
    // when the whole read succeeded.
    message_.clear();
    try {
        package_.Open(stream);
        read_workbook();
        // Every part is read and its reader gone (a read-ahead thread with it) by now.
        for (std::string& warning : package_.Warnings())
            workbook_->AddOpenWarning(std::move(warning));
        return xlsx_codes::kOk;
    } catch (const XlsxError& e) {
        message_ = e.what();
        return e.code();
    } catch (const std::bad_alloc&) {
        message_ = "Out of memory";
    } catch (const std::exception& e) {
        message_ = e.what();
    }
    return xlsx_codes::kFailed;
}

void TXLSXReader::read_workbook() {
    // The constructor accepts a null workbook, so the check is made here, before anything is
    // reset.
    if (!workbook_) throw XlsxError(xlsx_codes::kWorkbookNotAssigned, "Workbook is not asssigned");
    // This is reset so that a package without a styles part gives the sheet readers 0.
    style_xf_max_ = 0;
    workbook_->ResetContents();
    // Settings the workbook part may leave out start from their defaults, not the last file's.
    workbook_->SetDate1904(false);
    workbook_->SetFirstVisibleTab(0);
    IXLSCalculator* calculator = workbook_->EnsureCalculator();
    // Formulas of the package are written with "." and ",".
    const ScopedFormulaSyntax syntax(calculator, FormulaSyntax::XlsxFile());
    workbook_->Styles().ResetToDefaultsXLSX();

    {
        // Each part is read in its own block, so its reader and stream are freed before the next
        // part is opened.
        std::unique_ptr<TXMLReader> part = required_part(package_, kWorkbookPart);
        read_workbook_part(*part);
    }
    // The styles part is optional in a package: without it the cells keep the default formats.
    if (std::unique_ptr<TXMLReader> part = package_.XmlReader(kStylesPart)) {
        // A negative result is the only one treated as a failure; the styles reader's StyleXFMax
        // is kept before this check.
        if (read_styles_part(*part) < 0)
            throw XlsxError(xlsx_codes::kStyleListShort,
                            "A list of the styles part holds fewer entries than its count");
    }
    {
        std::unique_ptr<TXMLReader> part = required_part(package_, kWorkbookRelationsPart);
        // The relationships are read after the workbook part, because sheet_part needs both the
        // sheet_relation_ids_ from read_sheets and these relations.
        relations_.Read(*part);
    }
    IXLSWorkSheets& sheets = workbook_->Worksheets();
    // The first sheet's part is inflated on a worker thread while the shared strings are read.
    // Should finding or opening it fail, it is left for the loop below, which raises the
    // failure in its place.
    std::unique_ptr<TXMLReader> first_sheet;
    std::u16string first_key;
    try {
        // The first sheet whose relation resolves to a part ends the loop. Sheets with no
        // relation, or with an external one, are passed over. first_key is set even when the part
        // turns out absent; the reader is then null, and the loop below opens it again and raises.
        for (int i = 1; i <= sheets.Count() && first_key.empty(); ++i) {
            if (const std::optional<std::u16string> part = sheet_part(i)) {
                first_key = zip_name_key(*part);
                first_sheet = package_.XmlReaderReadAhead(*part);
            }
        }
    } catch (...) {
        // sheet_part raises for a target that names no part. The same sheet raises again in the
        // loop below, inside the handler that finishes the shared strings.
        first_sheet.reset();
    }
    // The shared strings are read on a worker thread as well; a sheet waits for a text only when
    // the worker has not reached it yet.
    if (std::unique_ptr<TXMLReader> part = package_.XmlReaderReadAhead(kSharedStringsPart))
        strings_.ReadInBackground(std::move(part));

    // The same context serves every sheet reader: the workbook, the shared strings, the highest
    // style format index and the calculator.
    TXLSXSheetContext context{*workbook_, strings_, style_xf_max_, calculator};
    // A part is one sheet's: a second sheet naming it stays empty rather than have the part read
    // again (a small package could otherwise make the reader go through one big part endlessly).
    std::unordered_set<std::u16string> parts_read;
    try {
        for (int i = 1; i <= sheets.Count(); ++i) {
            const std::optional<std::u16string> part = sheet_part(i);
            if (!part) continue;  // the sheet stays empty
            const std::u16string key = zip_name_key(*part);
            // Parts are compared by zip_name_key, so two sheet targets that share a key count as
            // one part and only the first sheet gets it.
            if (!parts_read.insert(key).second) continue;
            // The read-ahead reader started above is used only for its own key. Moving it out
            // leaves first_sheet empty, so it is never used twice.
            std::unique_ptr<TXMLReader> reader = key == first_key && first_sheet
                                                     ? std::move(first_sheet)
                                                     : package_.XmlReaderReadAhead(*part);
            if (!reader) missing_part(*part);
            // Sheets are 1-based, so i is also the position of the sheet's relationship id.
            TXLSXSheetReader(context, *sheets.Item(i)).Read(*reader);
        }
    } catch (...) {
        // This is the same pair of calls as on success, ReleaseTableUses before Finish, so the
        // shared strings are finished whichever way the loop ends.
        strings_.ReleaseTableUses(workbook_->Strings());
        // A damaged shared strings part is the failure to report, as when it was read first.
        strings_.Finish();
        throw;
    }
    strings_.ReleaseTableUses(workbook_->Strings());
    strings_.Finish();
    // Tabs are applied once every sheet has been added and read, since they select and activate
    // sheets by position.
    apply_tabs();
    read_vba_project();
}

std::optional<std::u16string> TXLSXReader::sheet_part(int sheet) const {
    // sheet_relation_ids_ gets one entry for each sheet read_sheets added, in the same order, so
    // sheet N's id is at N-1. A missing or external relation leaves the sheet empty. A target
    // naming no part, such as a URI with a scheme or a folder, raises kMissingPart with the
    // target's text.
    const TXLSXRelation* relation =
        relations_.Find(sheet_relation_ids_[static_cast<std::size_t>(sheet - 1)]);
    if (!relation || relation->is_external()) return std::nullopt;
    std::u16string part = resolve_part_name(kWorkbookPart, relation->Target);
    if (part.empty()) missing_part(relation->Target);
    return part;
}

int TXLSXReader::read_workbook_part(TXMLReader& reader) {
    // The handler returns kOk for an element it read to its end, and nullopt for any element it
    // does not take.
    return read_part(reader, names_, [&](std::string_view name) -> std::optional<int> {
        if (name == "sheets") {
            read_sheets(reader);
        } else if (name == "bookViews") {
            read_book_views(reader);
        } else if (name == "calcPr") {
            const TXMLAttribute* mode = reader.Attribute("refMode");
            // A missing refMode or "A1" gives 1; any other value gives 0.
            workbook_->SetReferenceStyle(!mode || mode->value_utf8() == "A1" ? 1 : 0);
            read_to_end(reader);
        } else if (name == "workbookPr") {
            // This is false when the attribute is absent, which matches the default set in
            // read_workbook.
            workbook_->SetDate1904(boolean_or(reader, "date1904", false));
            read_to_end(reader);
        } else if (name == "definedNames") {
            read_defined_names(reader);
        } else if (name == "workbookProtection") {
            read_workbook_protection(reader);
        } else if (name == "externalReferences" || name == "fileSharing" || name == "fileVersion") {
            // These elements are read through to their end and nothing of them is kept.
            read_to_end(reader);
        } else {
            return std::nullopt;
        }
        return xlsx_codes::kOk;
    });
}

int TXLSXReader::read_styles_part(TXMLReader& reader) {
    // The styles part has its own namespace table, separate from names_, which serves the workbook
    // part.
    TXLSXStylesReader styles(*workbook_);
    PartNamespaces names;
    const int result = read_part(
        reader, names, [&](std::string_view name) { return styles.Handle(reader, names, name); });
    style_xf_max_ = styles.StyleXFMax();
    return result;
}

void TXLSXReader::read_sheets(TXMLReader& reader) {
    IXLSWorkSheets& sheets = workbook_->Worksheets();
    for_each_child(reader, [&] {
        if (names_.local(reader.Name()) != "sheet") return false;
        // The limit is checked before Add, so at most kMaxSheets sheets are created and the next
        // "sheet" raises.
        if (sheets.Count() >= kMaxSheets)
            throw XlsxError(xlsx_codes::kTooManySheets,
                            "More than " + std::to_string(kMaxSheets) + " sheets");
        const std::u16string name = required_text(reader, "name");
        // The relationship id is looked up through the part's namespaces first. The literal "r:id"
        // is only a fallback, which raises when it is absent as well.
        const TXMLAttribute* id = names_.relationship_attribute(reader, "id");
        if (!id) id = &required(reader, "r:id");  // fails: Attribute "r:id" not found
        IXLSWorksheet* sheet = sheets.Add();
        sheet->SetName(name);
        sheet_relation_ids_.push_back(id->value());
        const TXMLAttribute* state = reader.Attribute("state");
        const std::string_view visibility = state ? state->value_utf8() : "visible";
        // "hidden" gives 1 and "veryHidden" gives 2; "visible" and any other value give 0.
        sheet->SetVisible(visibility == "hidden" ? 1 : visibility == "veryHidden" ? 2 : 0);
        read_to_end(reader);
        return true;
    });
}

void TXLSXReader::read_book_views(TXMLReader& reader) {
    bool first = true;
    for_each_child(reader, [&] {
        // Only the very first child is taken, and only when it is a workbookView. first is cleared
        // after any child, so every later view is left to for_each_child.
        const bool view = first && names_.local(reader.Name()) == "workbookView";
        first = false;
        if (!view) return false;
        // Both positions are 0-based and default to 0; apply_tabs turns them into 1-based sheet
        // positions.
        active_tab_ = integer_or(reader, "activeTab", 0);
        first_tab_ = integer_or(reader, "firstSheet", 0);
        read_to_end(reader);
        return true;
    });
}

// Print areas and print titles go to their sheets' page setup; other built-in names
// ("_xlnm.") are passed over; every other name that is no macro function becomes a defined name
// of the workbook or of its sheet, compiled once all of them are known (one may name another).
void TXLSXReader::read_defined_names(TXMLReader& reader) {
    TXLSNames& names = workbook_->Names();
    for_each_child(reader, [&] {
        if (names_.local(reader.Name()) != "definedName") return false;
        const std::u16string wide_name = text_or(reader, "name");
        const std::string name = CodePage::utf16_to_utf8(wide_name);
        // localSheetId is 0-based, and -1 means the name belongs to the workbook. A name whose
        // sheet does not exist is dropped below.
        const int local_sheet = integer_or(reader, "localSheetId", -1);
        const bool hidden = boolean_or(reader, "hidden", false);
        const bool function = boolean_or(reader, "function", false);
        std::string formula;
        // The element's text is read here, before any branch, so every path consumes the
        // definedName element.
        append_element_text(reader, formula);
        IXLSWorksheet* sheet =
            local_sheet >= 0 ? workbook_->Worksheets().Item(local_sheet + 1) : nullptr;
        if (local_sheet >= 0 && !sheet) return true;
        if (!name.starts_with("_xlnm.")) {
            // Macro functions and names with no text are dropped.
            if (function || wide_name.empty()) return true;
            TXLSDefinedName defined;
            defined.Name = wide_name;
            // The name is bound to the sheet's SheetId rather than its position, and -1 means
            // workbook scope.
            defined.SheetId = sheet ? sheet->SheetId() : -1;
            defined.Text = CodePage::utf8_to_utf16(formula);
            defined.Hidden = hidden;
            names.Add(std::move(defined));
            return true;
        }
        if (!sheet) return true;
        SheetPageSetup& setup = sheet->PageSetup();
        if (name == "_xlnm.Print_Area") {
            // Only the first range before a comma is kept, with its sheet part removed. A range
            // that does not parse leaves the print area unchanged.
            const std::string_view first = std::string_view(formula).substr(0, formula.find(','));
            if (const std::optional<CellRect> area = parse_range_reference(without_sheet(first)))
                setup.print_area = *area;
        } else if (name == "_xlnm.Print_Titles") {
            std::string_view rest(formula);
            // Each comma-separated range is tried in turn. A range spanning every column sets the
            // title rows, and one spanning every row sets the title columns, both kept as text
            // without the sheet part. A later range of the same kind replaces an earlier one.
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                const std::string_view part = without_sheet(rest.substr(0, comma));
                rest =
                    comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                const std::optional<CellRect> area = parse_range_reference(part);
                if (!area) continue;
                if (area->first_col == 0 && area->last_col == MaxCol)
                    setup.print_title_rows = CodePage::utf8_to_utf16(part);
                else if (area->first_row == 0 && area->last_row == MaxRow)
                    setup.print_title_columns = CodePage::utf8_to_utf16(part);
            }
        }
        return true;
    });
    // Names are compiled only after all of them have been read, so one may refer to a name defined
    // after it. A name that already has a formula, or has no text, is passed over.
    if (IXLSCalculator* calculator = workbook_->Calculator()) {
        for (int i = 1; i <= names.Count(); ++i) {
            TXLSDefinedName& defined = *names.Item(i);
            if (!defined.Formula && !defined.Text.empty())
                defined.Formula = calculator->Compile(defined.Text, defined.SheetId);
        }
    }
}

void TXLSXReader::read_workbook_protection(TXMLReader& reader) {
    WorkbookProtection& protection = workbook_->Protection();
    // The hexadecimal value is cut to its low 16 bits.
    protection.password_hash = static_cast<std::uint16_t>(hex_or(reader, "workbookPassword", 0));
    protection.is_protected =
        boolean_or(reader, "lockStructure", false) || boolean_or(reader, "lockWindows", false);
    read_to_end(reader);
}

void TXLSXReader::apply_tabs() {
    IXLSWorkSheets& sheets = workbook_->Worksheets();
    // first_tab_ is 0-based. A position with no sheet gives nullptr, and then nothing is selected.
    if (IXLSWorksheet* first = sheets.Item(first_tab_ + 1)) first->Select();
    // active_tab_ is 0-based; a value at or past the sheet count leaves the active sheet as it is.
    if (active_tab_ < sheets.Count()) sheets.Activate(active_tab_ + 1);
}

namespace {

// The macro project of an .xlsm package, kept as the bytes of its part.
struct XlsxVbaProject final : TXLSKeptPart {
    std::vector<std::uint8_t> bytes;
};

}  // namespace

void TXLSXReader::read_vba_project() {
    // Without the part, VBAStorage is left untouched.
    std::unique_ptr<ByteStream> part = package_.PartStream(kVbaProjectPart);
    if (!part) return;
    auto project = std::make_unique<XlsxVbaProject>();
    std::vector<std::uint8_t> block(65536);
    // The part is read in 64 KiB blocks until read returns 0, and only the n bytes filled by each
    // read are appended.
    while (const std::size_t n = part->read(block))
        project->bytes.insert(project->bytes.end(), block.begin(),
                              block.begin() + static_cast<std::ptrdiff_t>(n));
    workbook_->VBAStorage() = std::move(project);
}

namespace {

class XlsxFileReader final : public IXLSFileReader {
public:
    int ReadFile(TXLSWorkbook& workbook, const std::u16string& file_name,
                 const std::u16string& password) override {
        // The file is opened inside guarded, so a failure to open it also becomes a code and a
        // message.
        return guarded([&] {
            std::unique_ptr<FileStream> file =
                FileStream::open(std::filesystem::path(CodePage::utf16_to_utf8(file_name)));
            return read(workbook, password, *file);
        });
    }
    int ReadStream(TXLSWorkbook& workbook, std::istream& stream,
                   const std::u16string& password) override {
        return guarded([&] {
            IStreamByteStream source(stream);
            return read(workbook, password, source);
        });
    }
    int FileFormat() const override { return 0; }
    std::string ErrorText() const override { return message_; }

private:
    int read(TXLSWorkbook& workbook, const std::u16string& password, ByteStream& source) {
        int result = xlsx_codes::kFailed;
        {
            // The reader lives in its own block, so it and everything it holds are destroyed
            // before trim_heap runs. message_ is copied out first.
            TXLSXReader reader(&workbook, password);
            result = reader.Read(source);
            message_ = reader.ErrorMessage();
        }
        // The shared strings, blocks and batches of the read are freed by now.
        trim_heap();
        return result;
    }
    template <class Read>
    int guarded(Read read) {
        try {
            return read();
        } catch (const XlsxError& e) {
            message_ = e.what();
            return e.code();
        } catch (const std::bad_alloc&) {
            message_ = "Out of memory";
            return xlsx_codes::kFailed;
        } catch (const std::exception& e) {
            message_ = e.what();
            return xlsx_codes::kFailed;
        }
    }
    std::string message_;
};

}  // namespace

// Each call returns a new reader with its own error message.
std::unique_ptr<IXLSFileReader> make_xlsx_file_reader() {
    return std::make_unique<XlsxFileReader>();
}
