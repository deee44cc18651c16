// The workbook's defined names (TXLSNames): a name of the whole workbook or of one sheet that
// stands for a formula, most often a range. Names are numbered from 1 in the order they were
// added; formulas refer to them by that number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/calculator.h"

struct TXLSDefinedName {
    std::u16string Name;
    // The sheet id of a sheet-level name; -1 for a name of the whole workbook.
    int SheetId = -1;
    // The formula text as read, without a leading "="; empty when the name came without one.
    std::u16string Text;
    bool Hidden = false;
    // The compiled formula; nothing when the text did not compile.
    std::unique_ptr<IXLSCompiledFormula> Formula;
    // A name a file gave no formula at all (a procedure of the workbook's macro code, or a name
    // left empty): it has nothing to compile and is written back without one.
    bool Empty = false;
    // Option bits of the file's NAME record beyond hidden and built-in (function, macro,
    // procedure, function group), written back as they came.
    std::uint16_t Options = 0;
};

class TXLSNames {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Adds a name and returns its number (from 1).
    int Add(TXLSDefinedName name);
    // The name with the number, or nothing. Its Name and SheetId change only through Rename,
    // which keeps the lookup of names by their text in step.
    TXLSDefinedName* Item(int number);
    const TXLSDefinedName* Item(int number) const;
    // Gives the name with the number another text; nothing happens for an unknown number.
    void Rename(int number, std::u16string name);
    // The number of the name as a formula names it (letters compared without regard to case):
    // the name of the sheet with `sheet_id` when it has one, else the workbook's; 0 when none.
    int Find(std::u16string_view name, int sheet_id) const;
    // The same, but only among the names of exactly that scope (-1: the workbook's). Of names
    // that differ only in letter case, the first added is found.
    int FindInScope(std::u16string_view name, int sheet_id) const;

private:
    // A name's scope and its upper-cased text: formulas name a name in any letter case, and a
    // workbook with many names that refer to one another looks each up while it is read.
    struct Key {
        int sheet_id = -1;
        std::u16string text;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    static Key key_of(std::u16string_view name, int sheet_id);
    void index(int number);

    std::vector<TXLSDefinedName> items_;
    std::unordered_map<Key, int, KeyHash> numbers_;
};
