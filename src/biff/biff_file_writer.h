// The workbook model's BIFF writer slot (IXLSFileWriter): a compound file on disk or in memory
// with the workbook stream built by TXLSWriter, and the kept macro storage written back when
// the format written is the one it was read from.
#pragma once

#include <memory>

#include "biff/formula_encoder.h"
#include "workbook/workbook_formats.h"

class BiffFileWriter final : public IXLSFileWriter {
public:
    // `encoder` gives formula cells their tokens; without one they are left out.
    explicit BiffFileWriter(std::unique_ptr<BiffFormulaEncoder> encoder = nullptr);
    ~BiffFileWriter() override;

    // 1; -1 for a blank name or a failed write; -2 when the file cannot be created.
    int WriteFile(TXLSWorkbook& workbook, const std::u16string& file_name, int format) override;
    // 1; -1 for a failed write; -3 when the compound file cannot be made in memory.
    int WriteStream(TXLSWorkbook& workbook, std::ostream& stream, int format) override;

private:
    int write(TXLSWorkbook& workbook, const std::u16string* file_name, std::ostream* stream,
              int format);

    std::unique_ptr<BiffFormulaEncoder> encoder_;
};
