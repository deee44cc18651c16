/*
 * Keeps the defined names in a vector, numbered from 1 by position, and a hash map from scope plus
 * upper-cased text to a number for case-blind lookup. Renames go through Rename so the map keeps
 * the lowest number for each key.
 */
#include "workbook/defined_names.h"

#include "platform/text_case.h"

TXLSNames::Key TXLSNames::key_of(std::u16string_view name, int sheet_id) {
    return {sheet_id, upper_text(name)};
}

std::size_t TXLSNames::KeyHash::operator()(const Key& key) const {
    // Mixes the scope into the hash so equal texts of different sheets tend to spread over
    // buckets; equality still compares both fields.
    return std::hash<std::u16string>()(key.text) ^ (static_cast<std::size_t>(key.sheet_id) * 31);
}

void TXLSNames::index(int number) {
    const TXLSDefinedName& item = items_[static_cast<std::size_t>(number - 1)];
    const auto [at, added] = numbers_.emplace(key_of(item.Name, item.SheetId), number);
    // When the key is taken already, the lower number wins, so re-indexing never hides an earlier
    // name.
    if (!added && number < at->second) at->second = number;  // the first added is found
}

int TXLSNames::Add(TXLSDefinedName name) {
    items_.push_back(std::move(name));
    index(Count());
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

void TXLSNames::Rename(int number, std::u16string name) {
    TXLSDefinedName* item = Item(number);
    if (!item) return;
    const Key old = key_of(item->Name, item->SheetId);
    item->Name = std::move(name);
    const auto at = numbers_.find(old);
    // A replacement is needed only when the map held this number; since it keeps the lowest
    // number, no earlier name has the old key, so the search starts after this one.
    if (at != numbers_.end() && at->second == number) {
        // A later name of the old text and scope is found from now on.
        numbers_.erase(at);
        for (int n = number + 1; n <= Count(); ++n) {
            if (key_of(items_[static_cast<std::size_t>(n - 1)].Name, old.sheet_id) == old) {
                index(n);
                break;
            }
        }
    }
    // If a lower number already has the new text in this scope, that one stays the one found.
    index(number);
}

int TXLSNames::FindInScope(std::u16string_view name, int sheet_id) const {
    const auto found = numbers_.find(key_of(name, sheet_id));
    // 0 is never a name number, since numbers start at 1.
    return found == numbers_.end() ? 0 : found->second;
}

int TXLSNames::Find(std::u16string_view name, int sheet_id) const {
    // A negative sheet_id looks only among the workbook's names.
    if (sheet_id >= 0) {
        if (const int local = FindInScope(name, sheet_id)) return local;
    }
    return FindInScope(name, -1);
}
