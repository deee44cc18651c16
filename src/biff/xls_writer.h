// The BIFF workbook writer (TXLSWriter): turns the workbook model into the record lists of a
// BIFF8 (or BIFF5) workbook stream — the globals in two parts, then per worksheet the lists
// head, settings, cells, drawings and tail — with every position the format needs (BOUNDSHEET,
// EXTSST, DBCELL, INDEX) computed before anything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "biff/biff_format.h"
#include "biff/workbook_file.h"
#include "biff/writer_context.h"
#include "biff/writer_records.h"

class BiffFormulaEncoder;
class CompoundStream;
class TXLSWorkbook;

// RK form of a number, when it has one: a whole number of 30 bits, a number of hundredths of
// 30 bits, or a double whose low 34 bits (or those of its value × 100) are zero. False for
// numbers that must be written as NUMBER (also for NaN and infinities).
bool encode_rk(double value, std::uint32_t& rk);

// The five record lists of one worksheet, in stream order.
struct SheetLists {
    explicit SheetLists(std::size_t limit)
        : head(limit), settings(limit), cells(limit), drawings(limit), tail(limit) {}

    biff_writer::OutputList head;      // BOF, INDEX
    biff_writer::OutputList settings;  // records before the cells
    biff_writer::OutputList cells;     // ROW, cell and DBCELL records
    biff_writer::OutputList drawings;  // the drawing layer's records
    biff_writer::OutputList tail;      // page, view and protection records, EOF
    std::uint32_t position = 0;        // stream offset of the sheet's BOF

    std::uint32_t total() const {
        return head.length() + settings.length() + cells.length() + drawings.length() +
               tail.length();
    }
};

class TXLSWriter final : public WorkbookRecordWriter {
public:
    // Writes `workbook` in the layout of `file_format`: ffBIFF5 for BIFF5, any other code BIFF8.
    // Formula cells get records only through `encoder`; without one they are left out.
    TXLSWriter(TXLSWorkbook& workbook, int file_format, BiffFormulaEncoder* encoder = nullptr);
    ~TXLSWriter() override;
    TXLSWriter(const TXLSWriter&) = delete;
    TXLSWriter& operator=(const TXLSWriter&) = delete;

    // Builds every list in memory: 1, or -1 when a workbook without sheets cannot get one.
    // A workbook without sheets is given one (and keeps it).
    int WriteBiff() override;
    // Writes globals part A, part B, then each sheet's lists in sheet order: 1, or -1 when a
    // write comes up short.
    int WriteLists(CompoundStream& stream) override;

    // The whole workbook stream as built, without padding; for checks.
    std::vector<std::uint8_t> StreamBytes() const;

    bool Biff8() const { return biff8_; }
    std::uint16_t BiffVersion() const { return biff8_ ? bof_version::kBiff8 : bof_version::kBiff5; }
    std::size_t RecordLimit() const { return limit_; }
    int SelectedSheetCount() const { return selected_sheets_; }
    const biff_writer::OutputList& GlobalsA() const { return *globals_a_; }
    const biff_writer::OutputList& GlobalsB() const { return *globals_b_; }
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    // The lists of the sheet at a 0-based position.
    const SheetLists& Sheet(int index) const { return *sheets_[static_cast<std::size_t>(index)]; }

private:
    biff_writer::WriterContext make_context() const;
    int prepare();
    void build_globals_a();
    void build_globals_b();
    void build_sheets_and_directory();

    TXLSWorkbook& workbook_;
    int file_format_;
    bool biff8_;
    std::size_t limit_;
    BiffFormulaEncoder* encoder_;
    biff_writer::WrittenReferences references_;
    bool write_code_names_ = false;
    int selected_sheets_ = 0;
    std::unique_ptr<biff_writer::OutputList> globals_a_;
    std::unique_ptr<biff_writer::OutputList> globals_b_;
    std::vector<std::unique_ptr<SheetLists>> sheets_;
};
