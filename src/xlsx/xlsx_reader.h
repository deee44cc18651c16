// TXLSXReader fills a workbook model from an .xlsx package: shared strings, the sheet list and
// the workbook settings, the cell formats, and every sheet with its cells, rows, columns, merged
// areas and view and print settings. make_xlsx_file_reader() is the reader the workbook's Open
// uses for ZIP packages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/workbook_formats.h"
#include "xlsx/byte_stream.h"
#include "xlsx/xlsx_package.h"
#include "xlsx/xlsx_shared_strings.h"

class TXLSWorkbook;

class TXLSXReader {
public:
    // Sheets a workbook may list. Adding and naming a sheet compares names with every other
    // sheet, so a package listing sheets without end would keep the reader busy without end.
    static constexpr int kMaxSheets = 1024;

    // The password is kept for the interface's sake: .xlsx packages are not decrypted here.
    TXLSXReader(TXLSWorkbook* workbook, std::u16string password);

    // Opens the package on the stream (which stays the caller's) and reads the workbook: 1, or
    // the code of the failure (xlsx_codes; -1 for an error of the model). The workbook is emptied
    // only once the package has opened, and keeps what was read up to a failure.
    int Read(ByteStream& stream);
    // The message of the last failure, empty after success.
    const std::string& ErrorMessage() const { return message_; }

private:
    void read_workbook();
    // The part of a sheet (1-based), or nothing for a sheet that stays empty (no relation, or an
    // external one); raises kMissingPart for a target that names no part.
    std::optional<std::u16string> sheet_part(int sheet) const;
    int read_workbook_part(TXMLReader& reader);
    int read_styles_part(TXMLReader& reader);
    void read_sheets(TXMLReader& reader);
    void read_book_views(TXMLReader& reader);
    void read_defined_names(TXMLReader& reader);
    void read_workbook_protection(TXMLReader& reader);
    void read_worksheets();
    void apply_tabs();
    void read_vba_project();

    TXLSWorkbook* workbook_;
    std::u16string password_;
    std::string message_;
    TXLSXFileReader package_;
    TXLSXRelations relations_;
    TXLSXSharedStrings strings_;
    xml_access::PartNamespaces names_;
    std::vector<std::u16string> sheet_relation_ids_;  // per sheet, in workbook order
    int active_tab_ = 0;
    int first_tab_ = 0;
    int style_xf_max_ = 0;
};

// The reader of ZIP packages for workbook_formats(): reads a file or a seekable stream into the
// workbook with TXLSXReader. Its file format code after a read is 0.
std::unique_ptr<IXLSFileReader> make_xlsx_file_reader();
