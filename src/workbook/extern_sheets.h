// The external-sheet table of a workbook (TXLSExternSheet) with its supporting books: numbered
// entries (from 1) through which formulas name sheets. An entry names a book and a first and a
// last sheet of it; the book is this workbook, the book of the add-in functions (whose external
// names are the add-ins a formula calls), or another workbook file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class IXLSWorkSheets;

class TXLSExternSheet {
public:
    enum class BookKind { Self, AddIns, External };

    // A supporting book.
    struct Book {
        BookKind kind = BookKind::Self;
        std::u16string file_name;                 // another workbook's file
        std::vector<std::u16string> sheet_names;  // another workbook's sheets
        std::vector<std::u16string> names;        // external names, numbered from 1
    };

    // An entry: for this workbook the sheet ids of its first and last sheet; for another
    // workbook 0-based positions in the book's sheet names.
    struct Entry {
        int book = 0;  // index into the books
        int first_sheet = 0;
        int last_sheet = 0;
    };

    int Count() const { return static_cast<int>(entries_.size()); }
    // The entry with the number, or nothing.
    const Entry* Item(int number) const;
    const Book& BookOf(const Entry& entry) const {
        return books_[static_cast<std::size_t>(entry.book)];
    }

    // The number of the entry that names this workbook's sheets from `first_sheet_id` to
    // `last_sheet_id`, added when there is none yet.
    int SelfEntry(int first_sheet_id, int last_sheet_id);
    // The number of the entry of the add-in functions' book, added when there is none yet.
    int AddInEntry();
    // For readers: a book and an entry of it, appended as they come; their index and number.
    int AddBook(Book book);
    int AddEntry(Entry entry);

    // The number (from 1) of an external name of the entry's book, added when the book has no
    // such name yet (letters compared without regard to case); 0 when there is no such entry.
    int AddExternalName(int entry, std::u16string_view name);
    // The external name with the number in the entry's book; empty when there is none.
    std::u16string_view ExternalName(int entry, int name_number) const;

    // The 1-based positions of the first and last sheet an entry of this workbook names, in
    // tab order (first <= last); false when there is no such entry, it names another book, or
    // one of its sheets no longer exists.
    bool SheetRange(int number, const IXLSWorkSheets& sheets, int& first_index,
                    int& last_index) const;

private:
    int find_or_add_book(BookKind kind);

    std::vector<Book> books_;
    std::vector<Entry> entries_;
};
