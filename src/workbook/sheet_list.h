// IXLSWorkSheets: the workbook's sheets in tab order, with sheet ids, default names, name rules
// and the active sheet. Indexes at this interface are 1-based.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/worksheet.h"

class TXLSWorkbook;

class IXLSWorkSheets {
public:
    explicit IXLSWorkSheets(TXLSWorkbook& workbook);
    ~IXLSWorkSheets();
    IXLSWorkSheets(const IXLSWorkSheets&) = delete;
    IXLSWorkSheets& operator=(const IXLSWorkSheets&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    // The sheet at a 1-based index; nothing outside 1..Count.
    IXLSWorksheet* Item(int index) const;
    // Insert(Count + 1).
    IXLSWorksheet* Add();
    // A new sheet named DefaultSheetName with the next sheet id, placed at `index` (clamped to
    // 1..Count + 1); the sheets from there on move one place up. The only sheet is activated.
    IXLSWorksheet* Insert(int index);

    // DefaultSheetPrefix followed by n, counting up from Count + 1 to the first valid name.
    std::u16string DefaultSheetName() const;
    // True when the name is not empty, has fewer than 32 characters, holds none of [ : * ? / \ ]
    // (tested on the UTF-16 text, so characters the ANSI code page lacks pass), and differs
    // (exactly, case-sensitive) from the name of every sheet other than the one at
    // `except_index`.
    bool IsValidSheetName(int except_index, std::u16string_view name) const;
    // The 1-based index of the first sheet named exactly `name`; -1 when none.
    int IndexOfName(std::u16string_view name) const;
    // That sheet's id; -1 when none or when the id is not positive.
    int SheetIdOfName(std::u16string_view name) const;
    // The 1-based index of the sheet with the id; -1 when none.
    int IndexOfSheetId(int sheet_id) const;

    IXLSWorksheet* ActiveSheet() const { return active_; }
    // Activates the sheet at a 1-based index; false when there is none.
    bool Activate(int index);

    int NextSheetId() const { return next_sheet_id_; }

private:
    friend class IXLSWorksheet;

    TXLSWorkbook& workbook_;
    std::vector<std::unique_ptr<IXLSWorksheet>> items_;
    int next_sheet_id_ = 0;
    IXLSWorksheet* active_ = nullptr;
};
