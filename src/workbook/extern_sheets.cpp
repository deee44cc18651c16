/*
 * Keeps supporting books (0-based indices) and the entries pointing into them (1-based numbers),
 * both only ever appended. SelfEntry and AddInEntry reuse a matching entry before adding one, so
 * formulas naming the same sheets share a number, while AddBook and AddEntry append as readers
 * deliver records. External names live in their entry's book, so entries of one book share them.
 */
#include "workbook/extern_sheets.h"

#include <algorithm>

#include "platform/text_case.h"
#include "workbook/sheet_list.h"

const TXLSExternSheet::Entry* TXLSExternSheet::Item(int number) const {
    if (number < 1 || number > Count()) return nullptr;
    return &entries_[static_cast<std::size_t>(number - 1)];
}

// Returns the first book of the kind; the index is 0-based, unlike entry numbers.
int TXLSExternSheet::find_or_add_book(BookKind kind) {
    for (std::size_t i = 0; i < books_.size(); ++i)
        if (books_[i].kind == kind) return static_cast<int>(i);
    Book book;
    book.kind = kind;
    return AddBook(std::move(book));
}

int TXLSExternSheet::SelfEntry(int first_sheet_id, int last_sheet_id) {
    const int book = find_or_add_book(BookKind::Self);
    for (int i = 0; i < Count(); ++i) {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        // Both ids must match in the same order: sheets 3 to 5 and 5 to 3 get two entries.
        if (e.book == book && e.first_sheet == first_sheet_id && e.last_sheet == last_sheet_id)
            return i + 1;
    }
    return AddEntry({book, first_sheet_id, last_sheet_id});
}

int TXLSExternSheet::AddInEntry() {
    const int book = find_or_add_book(BookKind::AddIns);
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].book == book) return i + 1;
    return AddEntry({book, 0, 0});
}

int TXLSExternSheet::AddBook(Book book) {
    books_.push_back(std::move(book));
    return static_cast<int>(books_.size()) - 1;
}

int TXLSExternSheet::AddEntry(Entry entry) {
    entries_.push_back(entry);
    // The new entry's number is the new count, e.g. 1 for the first.
    return Count();
}

int TXLSExternSheet::AddExternalName(int entry, std::u16string_view name) {
    const Entry* e = Item(entry);
    // An entry whose book index is out of range counts as no entry.
    if (!e || e->book < 0 || e->book >= static_cast<int>(books_.size())) return 0;
    std::vector<std::u16string>& names = books_[static_cast<std::size_t>(e->book)].names;
    const std::u16string upper = upper_text(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (upper_text(names[i]) == upper) return static_cast<int>(i) + 1;
    names.emplace_back(name);
    return static_cast<int>(names.size());
}

std::u16string_view TXLSExternSheet::ExternalName(int entry, int name_number) const {
    const Entry* e = Item(entry);
    if (!e || e->book < 0 || e->book >= static_cast<int>(books_.size())) return {};
    const std::vector<std::u16string>& names = books_[static_cast<std::size_t>(e->book)].names;
    if (name_number < 1 || name_number > static_cast<int>(names.size())) return {};
    // The view points into the book's vector of names; adding a name to that book can reallocate
    // it and leave the view dangling.
    return names[static_cast<std::size_t>(name_number - 1)];
}

bool TXLSExternSheet::SheetRange(int number, const IXLSWorkSheets& sheets, int& first_index,
                                 int& last_index) const {
    const Entry* e = Item(number);
    if (!e || e->book < 0 || e->book >= static_cast<int>(books_.size()) ||
        books_[static_cast<std::size_t>(e->book)].kind != BookKind::Self)
        return false;
    const int first = sheets.IndexOfSheetId(e->first_sheet);
    const int last = sheets.IndexOfSheetId(e->last_sheet);
    // A position below 1 is taken as a sheet that no longer exists.
    if (first < 1 || last < 1) return false;
    // min and max order the ends, so an entry whose first sheet now lies after its last still
    // gives first <= last; e.g. positions 5 and 2 give 2 to 5.
    first_index = std::min(first, last);
    last_index = std::max(first, last);
    return true;
}
