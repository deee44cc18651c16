// TXLSWorkbook and its reference-counted interface IXLSWorkBook: the in-memory workbook that the
// converter opens, saves and reads cell values from. It owns the cell formats, the shared string
// table and the sheet list; files come in through the registered readers (Open classifies them
// by their first four bytes) and go out through the BIFF writer or the text savers.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "workbook/calculator.h"
#include "workbook/defined_names.h"
#include "workbook/extern_sheets.h"
#include "workbook/palette.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook_types.h"

class IXLSFileReader;
class TXLSStringTable;
class TXLSStyleXFs;

// Something a reader keeps for the writer and the model only holds: the drawing group, the macro
// storage, the controls stream. The layer that makes it derives its own type.
class TXLSKeptPart {
public:
    virtual ~TXLSKeptPart() = default;
};

struct WorkbookProtection {
    bool is_protected = false;
    std::uint16_t password_hash = 0;
};

class IXLSWorkBook {
public:
    virtual ~IXLSWorkBook() = default;

    // Palette entries 1..56 (BIFF colour indexes 8..63); -1 for other entries.
    virtual int GetPaletteColor(int index) const = 0;
    virtual void SetPaletteColor(int index, int color) = 0;
    // Sets the code page of 8-bit strings written; returns 1.
    virtual int SetCodePage(int code_page) = 0;
    virtual IXLSWorkSheets& Worksheets() = 0;
    virtual IXLSWorksheet* ActiveSheet() = 0;
    // Returns 1 and changes nothing: the contents stay until the next successful Open.
    virtual int Close() = 0;
    virtual bool ProtectStructure() const = 0;
    // Restores the standard palette; returns 1.
    virtual int ResetPalette() = 0;

    // Save dispatch: 1 and 2 (and unknown codes) BIFF through the registered writer; 5 to 8 the
    // active sheet's used range as text; 3 (HTML), 4 (RTF) and 9 (XLSX) are not built and give
    // -1. Without a name (blank) -1. Without a registered writer -2 for a file, -3 for a stream.
    virtual int SaveAs(const std::u16string& file_name) = 0;
    virtual int SaveAs(const std::u16string& file_name, int format) = 0;
    virtual int SaveAs(std::ostream& stream) = 0;
    virtual int SaveAs(std::ostream& stream, int format) = 0;
    // SaveAs(FileName, FileFormat) when a file name is known and FileFormat is 1 to 3; else -4.
    virtual int Save() = 0;

    // The result of a formula text (with or without its "=") on the active sheet; Null when it
    // does not compile or cannot be evaluated.
    virtual Variant Evaluate(std::u16string_view formula) = 0;
    virtual int ReferenceStyle() const = 0;
    // Non-zero means A1 (stored as 1); 0 means R1C1.
    virtual void SetReferenceStyle(int style) = 0;
    virtual bool Date1904() const = 0;
    virtual void SetDate1904(bool value) = 0;

    // Open dispatch by the first four bytes: a compound document or a bare BIFF stream goes to
    // the BIFF reader, a ZIP package to the XLSX reader; -1 when the file cannot be opened,
    // -3001 for HTML, -3002 for an XML spreadsheet, -3000 for anything else (and for a kind
    // whose reader is not registered); otherwise the reader's result.
    virtual int Open(std::istream& stream) = 0;
    virtual int Open(const std::u16string& file_name) = 0;
    virtual int Open(std::istream& stream, const std::u16string& password) = 0;
    virtual int Open(const std::u16string& file_name, const std::u16string& password) = 0;

    // Drops the kept macro storage and controls stream; returns 1.
    virtual int RemoveMacros() = 0;
    virtual bool HasMacros() const = 0;
    virtual bool IgnoreObjects() const = 0;
    virtual void SetIgnoreObjects(bool value) = 0;
};

// Whether Open hands an input beginning with these bytes to a reader (a compound document, a bare
// BIFF stream or a ZIP package); four bytes tell.
bool has_workbook_signature(std::span<const std::uint8_t> head);

class TXLSWorkbook final : public IXLSWorkBook {
public:
    TXLSWorkbook();
    ~TXLSWorkbook() override;
    TXLSWorkbook(const TXLSWorkbook&) = delete;
    TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

    int GetPaletteColor(int index) const override { return palette_.Get(index); }
    void SetPaletteColor(int index, int color) override { palette_.Set(index, color); }
    int SetCodePage(int code_page) override;
    IXLSWorkSheets& Worksheets() override { return *sheets_; }
    IXLSWorksheet* ActiveSheet() override { return sheets_->ActiveSheet(); }
    int Close() override;
    bool ProtectStructure() const override { return protection_.is_protected; }
    int ResetPalette() override;

    int SaveAs(const std::u16string& file_name) override;
    int SaveAs(const std::u16string& file_name, int format) override;
    int SaveAs(std::ostream& stream) override;
    int SaveAs(std::ostream& stream, int format) override;
    int Save() override;

    Variant Evaluate(std::u16string_view formula) override;
    int ReferenceStyle() const override { return reference_style_; }
    void SetReferenceStyle(int style) override { reference_style_ = style != 0 ? 1 : 0; }
    bool Date1904() const override { return date1904_; }
    void SetDate1904(bool value) override { date1904_ = value; }

    int Open(std::istream& stream) override;
    int Open(const std::u16string& file_name) override;
    int Open(std::istream& stream, const std::u16string& password) override;
    int Open(const std::u16string& file_name, const std::u16string& password) override;

    int RemoveMacros() override;
    bool HasMacros() const override { return vba_storage_ != nullptr; }
    bool IgnoreObjects() const override { return ignore_objects_; }
    void SetIgnoreObjects(bool value) override { ignore_objects_ = value; }

    // Empties the workbook for a reader: no calculator, fresh protection, emptied styles, new
    // names and external-sheet table, a new string table and sheet list (sheet ids from 0
    // again), no kept drawing group or macro storage, A1 references, the standard palette.
    void ResetContents();
    // The calculator, made on first need from the registered factory; nothing when none is
    // registered.
    IXLSCalculator* EnsureCalculator();
    IXLSCalculator* Calculator() const { return calculator_.get(); }

    // Defined names and the external-sheet table formulas refer through.
    TXLSNames& Names() { return *names_; }
    TXLSExternSheet& ExternSheets() { return *extern_sheets_; }

    TXLSStyleXFs& Styles() { return *styles_; }
    TXLSStringTable& Strings() { return *strings_; }
    int CodePage() const { return code_page_; }
    const std::u16string& DefaultSheetPrefix() const { return default_sheet_prefix_; }

    // Orders formula results: a kept result is current while its generation equals this.
    int RecalcGeneration() const { return recalc_generation_; }
    void SetRecalcGeneration(int generation) { recalc_generation_ = generation; }
    // One step on, skipping 0 (from -1 it goes to 1).
    void AdvanceRecalcGeneration();

    int DefaultSaveFormat() const { return kDefaultSaveFormat; }
    int FileFormat() const { return file_format_; }
    int SourceFormat() const { return source_format_; }
    const std::u16string& FileName() const { return file_name_; }
    // After an Open that failed: the reader's words on why (see IXLSFileReader::ErrorText).
    const std::string& OpenErrorText() const { return open_error_text_; }
    // What the last Open read past without failing, in words naming the part (a package part
    // whose checksum does not match its bytes); emptied when Open starts. A reader adds them.
    const std::vector<std::string>& OpenWarnings() const { return open_warnings_; }
    void AddOpenWarning(std::string text) { open_warnings_.push_back(std::move(text)); }
    int FirstVisibleTab() const { return first_visible_tab_; }
    void SetFirstVisibleTab(int tab) { first_visible_tab_ = tab; }
    WorkbookProtection& Protection() { return protection_; }
    std::u16string& CodeName() { return code_name_; }

    // Parts kept from the source file for the writer.
    std::unique_ptr<TXLSKeptPart>& DrawingGroup() { return drawing_group_; }
    std::unique_ptr<TXLSKeptPart>& VBAStorage() { return vba_storage_; }
    std::unique_ptr<TXLSKeptPart>& ControlsStream() { return controls_stream_; }

private:
    static constexpr int kDefaultSaveFormat = ffBIFF8;

    int finish_open(int result, const IXLSFileReader& reader, const std::u16string& file_name);
    // Save dispatch to a file (file_name set) or a stream.
    int save_as(const std::u16string* file_name, std::ostream* stream, int format);
    int save_biff(const std::u16string* file_name, std::ostream* stream, int format);

    int code_page_ = 1252;
    std::u16string default_sheet_prefix_ = u"Sheet";
    TXLSColorManager palette_;
    WorkbookProtection protection_;
    bool date1904_ = false;
    int file_format_ = 0;
    int source_format_ = 0;
    int first_visible_tab_ = 0;
    std::u16string file_name_;
    std::string open_error_text_;
    std::vector<std::string> open_warnings_;
    int recalc_generation_ = 1;
    int reference_style_ = 1;
    bool ignore_objects_ = false;
    std::u16string code_name_;
    std::unique_ptr<TXLSKeptPart> drawing_group_;
    std::unique_ptr<TXLSKeptPart> vba_storage_;
    std::unique_ptr<TXLSKeptPart> controls_stream_;
    // Destroyed in reverse order: the sheets (with their formulas) go before the calculator,
    // the string table and the styles.
    std::unique_ptr<TXLSStyleXFs> styles_;
    std::unique_ptr<TXLSStringTable> strings_;
    std::unique_ptr<IXLSCalculator> calculator_;
    std::unique_ptr<TXLSExternSheet> extern_sheets_;
    std::unique_ptr<TXLSNames> names_;
    std::unique_ptr<IXLSWorkSheets> sheets_;
};
