#include "workbook/defined_names.h"

#include "platform/text_case.h"

namespace {

bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper_char(a[i]) != upper_char(b[i])) return false;
    return true;
}

}  // namespace

int TXLSNames::Add(TXLSDefinedName name) {
    items_.push_back(std::move(name));
    return Count();
}

TXLSDefinedName* TXLSNames::Item(int number) {
    if (number < 1 || number > Count()) return nullptr;
    return &items_[static_cast<std::size_t>(number - 1)];
}

const TXLSDefinedName* TXLSNames::Item(int number) const {
    if (number < 1 || number > Count()) return nullptr;
    return &items_[static_cast<std::size_t>(number - 1)];
}

int TXLSNames::FindInScope(std::u16string_view name, int sheet_id) const {
    for (int i = 0; i < Count(); ++i) {
        const TXLSDefinedName& item = items_[static_cast<std::size_t>(i)];
        if (item.SheetId == sheet_id && same_name(item.Name, name)) return i + 1;
    }
    return 0;
}

int TXLSNames::Find(std::u16string_view name, int sheet_id) const {
    if (sheet_id >= 0) {
        if (const int local = FindInScope(name, sheet_id)) return local;
    }
    return FindInScope(name, -1);
}
