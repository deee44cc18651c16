// The file readers, the BIFF writer and the calculator the workbook model works with, declared
// here and implemented by the BIFF, XLSX and formula layers. One registration function in a
// higher layer fills workbook_formats() at program start; until a slot is filled the model
// behaves as documented at each slot.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/calculator.h"

class TXLSWorkbook;

// Reads one kind of workbook file into the model. A reader is made for one Open and dropped after
// it. It empties the workbook (ResetContents) only once its source has opened, and fills it only
// through the model's operations. Never throws.
class IXLSFileReader {
public:
    virtual ~IXLSFileReader() = default;
    // Reads the file named in UTF-16; 1 on success or the reader's failure code.
    virtual int ReadFile(TXLSWorkbook& workbook, const std::u16string& file_name,
                         const std::u16string& password) = 0;
    // Reads from a seekable stream positioned at the start of the file.
    virtual int ReadStream(TXLSWorkbook& workbook, std::istream& stream,
                           const std::u16string& password) = 0;
    // After a successful read: the file format code the workbook records (ffBIFF5 or ffBIFF8 for
    // a BIFF file; 0 after an XLSX read).
    virtual int FileFormat() const = 0;
    // After a failed read: what went wrong in words, naming the part or record when the reader
    // knows it; empty when the result code says all there is.
    virtual std::string ErrorText() const { return {}; }
};

// Writes the model as a BIFF workbook in a compound document: BIFF5 layout for format ffBIFF5,
// BIFF8 for every other code. Never throws.
class IXLSFileWriter {
public:
    virtual ~IXLSFileWriter() = default;
    // Creates the file (read-write, exclusive) and writes it: 1, -2 when the compound file cannot
    // be created, or the writer's failure code.
    virtual int WriteFile(TXLSWorkbook& workbook, const std::u16string& file_name, int format) = 0;
    // Builds the compound document in memory and copies it into the stream: 1, -3 when the
    // in-memory storage cannot be created, or the writer's failure code.
    virtual int WriteStream(TXLSWorkbook& workbook, std::ostream& stream, int format) = 0;
};

struct WorkbookFormats {
    // Compound documents (D0 CF 11 E0) and bare BIFF streams (a BOF record first). Empty: Open
    // answers -3000 for them as for any format nobody reads.
    std::function<std::unique_ptr<IXLSFileReader>()> biff_reader;
    // ZIP packages ("PK" 03 04). Empty: -3000.
    std::function<std::unique_ptr<IXLSFileReader>()> xlsx_reader;
    // Save formats 1, 2 and unknown codes. Empty: saving answers -2 (file) or -3 (stream).
    std::function<std::unique_ptr<IXLSFileWriter>()> biff_writer;
    // The workbook's calculator, made on first need. Empty: nothing compiles, so texts that
    // begin with "=" are stored as strings, and formula cells read as Null.
    std::function<std::unique_ptr<IXLSCalculator>(TXLSWorkbook&)> calculator;
};

// The one registry of the process.
WorkbookFormats& workbook_formats();

// Descriptions of the result codes the registered layers add, one function per layer (an empty
// text for a code the layer does not know); workbook_codes::describe asks them for the codes it
// does not name itself.
using ResultCodeDescriptions = std::vector<std::function<std::string_view(int)>>;
ResultCodeDescriptions& result_code_descriptions();

// Replaces the registry for its lifetime and restores the previous one after; for tests.
class ScopedWorkbookFormats {
public:
    explicit ScopedWorkbookFormats(WorkbookFormats formats) : saved_(workbook_formats()) {
        workbook_formats() = std::move(formats);
    }
    ~ScopedWorkbookFormats() { workbook_formats() = std::move(saved_); }
    ScopedWorkbookFormats(const ScopedWorkbookFormats&) = delete;
    ScopedWorkbookFormats& operator=(const ScopedWorkbookFormats&) = delete;

private:
    WorkbookFormats saved_;
};
