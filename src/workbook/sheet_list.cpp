#include "workbook/sheet_list.h"

#include <algorithm>

#include "workbook/workbook.h"

IXLSWorkSheets::IXLSWorkSheets(TXLSWorkbook& workbook) : workbook_(workbook) {}

IXLSWorkSheets::~IXLSWorkSheets() = default;

IXLSWorksheet* IXLSWorkSheets::Item(int index) const {
    // Positions are 1-based; 0 or anything past Count() gives null rather than throwing.
    if (index < 1 || index > Count()) return nullptr;
    return items_[static_cast<std::size_t>(index - 1)].get();
}

IXLSWorksheet* IXLSWorkSheets::Add() {
    return Insert(Count() + 1);
}

IXLSWorksheet* IXLSWorkSheets::Insert(int index) {
    // Out-of-range positions are clamped: 0 inserts first, and 99 in a list of 3 appends as sheet
    // 4.
    index = std::clamp(index, 1, Count() + 1);
    const std::u16string name = DefaultSheetName();
    // The counter only grows, so no two sheets created through this list share an id.
    auto sheet = std::make_unique<IXLSWorksheet>(workbook_, *this, ++next_sheet_id_);
    sheet->name_ = name;
    IXLSWorksheet* added = sheet.get();
    items_.insert(items_.begin() + (index - 1), std::move(sheet));
    // Sheets at and after the new position shift by one, so their stored index is rewritten;
    // earlier sheets keep theirs.
    for (int i = index; i <= Count(); ++i)
        items_[static_cast<std::size_t>(i - 1)]->index_ = i;
    if (Count() == 1) added->Activate();
    return added;
}

std::u16string IXLSWorkSheets::DefaultSheetName() const {
    // Counting starts at Count()+1 and goes up until a name is free: with sheets named prefix+1
    // and prefix+3, a third sheet tries prefix+3, then takes prefix+4. Index 0 matches no sheet,
    // so every existing name is compared.
    for (int n = Count() + 1;; ++n) {
        std::u16string name = workbook_.DefaultSheetPrefix();
        for (char c : std::to_string(n))
            name += static_cast<char16_t>(c);
        if (IsValidSheetName(0, name)) return name;
    }
}

bool IXLSWorkSheets::IsValidSheetName(int except_index, std::u16string_view name) const {
    // An empty name would make a file that spreadsheet programs refuse.
    if (name.empty() || name.size() >= 32) return false;
    // The forbidden characters are tested on the name itself, not on its ANSI text: there a
    // character the code page lacks would turn into "?" and refuse a name the file holds.
    if (name.find_first_of(u"[:*?/\\]") != std::u16string_view::npos) return false;
    for (int i = 1; i <= Count(); ++i) {
        // Names are compared exactly, so names that differ only in case are both accepted;
        // except_index skips one sheet's own name.
        if (i != except_index && Item(i)->Name() == name) return false;
    }
    return true;
}

int IXLSWorkSheets::IndexOfName(std::u16string_view name) const {
    for (int i = 1; i <= Count(); ++i) {
        if (Item(i)->Name() == name) return i;
    }
    return -1;
}

int IXLSWorkSheets::SheetIdOfName(std::u16string_view name) const {
    const int index = IndexOfName(name);
    if (index < 0) return -1;
    const int id = Item(index)->SheetId();
    // An id of 0 or below is reported as -1, the same as an unknown name.
    return id > 0 ? id : -1;
}

int IXLSWorkSheets::IndexOfSheetId(int sheet_id) const {
    for (int i = 1; i <= Count(); ++i) {
        if (Item(i)->SheetId() == sheet_id) return i;
    }
    return -1;
}

bool IXLSWorkSheets::Activate(int index) {
    // A bad index returns false and leaves the active sheet unchanged.
    IXLSWorksheet* sheet = Item(index);
    if (!sheet) return false;
    sheet->Activate();
    return true;
}
