/*
 * Saves a workbook model as a BIFF compound file, either to a named file or into a stream. Both
 * entry points lead into write, with one of the two targets null. write builds a TXLSWriter with
 * the owned formula encoder and decides whether the kept macro storage and controls stream go
 * back. It then hands everything to create_workbook_file, and any std::exception on the way
 * becomes biff_codes::kFail.
 */
#include "biff/biff_file_writer.h"

#include <exception>

#include "biff/formula_encoder.h"
#include "biff/kept_file_item.h"
#include "biff/result_codes.h"
#include "biff/workbook_file.h"
#include "biff/xls_writer.h"
#include "platform/code_page.h"
#include "workbook/workbook.h"

BiffFileWriter::BiffFileWriter(std::unique_ptr<BiffFormulaEncoder> encoder)
    : encoder_(std::move(encoder)) {}

BiffFileWriter::~BiffFileWriter() = default;

int BiffFileWriter::WriteFile(TXLSWorkbook& workbook, const std::u16string& file_name, int format) {
    return write(workbook, &file_name, nullptr, format);
}

int BiffFileWriter::WriteStream(TXLSWorkbook& workbook, std::ostream& stream, int format) {
    return write(workbook, nullptr, &stream, format);
}

int BiffFileWriter::write(TXLSWorkbook& workbook, const std::u16string* file_name,
                          std::ostream* stream, int format) {
    try {
        TXLSWriter writer(workbook, format, encoder_.get());
        WorkbookWriteBack write_back;
        const int written_format = writer.Biff8() ? ffBIFF8 : ffBIFF5;
        // Kept items go back only when the workbook was read in the format now written, for
        // example a BIFF8 file written again by a BIFF8 writer; otherwise write_back stays empty,
        // and a failed dynamic_cast leaves its field null.
        if (workbook.SourceFormat() == written_format) {
            write_back.VBAStorage =
                dynamic_cast<const TXLSFileStorage*>(TXLSKeptFileItem::of(workbook.VBAStorage()));
            write_back.ControlsStream = dynamic_cast<const TXLSFileStream*>(
                TXLSKeptFileItem::of(workbook.ControlsStream()));
        }
        // With no file name the path stays empty and the stream pointer is the one that is set.
        const std::filesystem::path path =
            file_name ? std::filesystem::path(CodePage::utf16_to_utf8(*file_name))
                      : std::filesystem::path();
        return create_workbook_file(path, stream, writer.BiffVersion(), writer, write_back);
    } catch (const std::exception&) {
        // Memory running out while the lists are built fails the save instead of the program.
        return biff_codes::kFail;
    }
}
