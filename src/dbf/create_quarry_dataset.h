// TCreateQuarryDataSet: creates a new, empty table from field specification lines
// ("NAME;C;22;0", "F3;N;30;2") with the builder of a dialect, then opens the dataset it points
// at. It has no user interface of its own: whether an existing file may be replaced is asked
// through a callback its owner sets.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_format.h"

class TQuarryDataSet;

// One field specification line: name, type letter, width and decimals.
struct FieldSpecLine {
    enum class Kind { field, empty, invalid };
    Kind kind = Kind::invalid;
    std::string name;
    char type = 0;
    int width = 0;
    int decimals = 0;
};

// Parses a line after removing its trailing blanks (and control characters) and ";". The name is
// the text before the first ";" (possibly empty); the type exactly one character followed by ";";
// the width the signed integer before the third ";"; the decimals the signed integer in the first
// three characters after it. A line that is empty after the removal is of kind empty.
FieldSpecLine parse_field_spec_line(std::string_view line);

class TCreateQuarryDataSet {
public:
    // Asked "Table exists.  Do you want to overwrite?" (warning icon, OK and Cancel); true means
    // OK. Without a question an existing file is not replaced.
    using OverwriteQuestion = std::function<bool(std::string_view text)>;

    TCreateQuarryDataSet();

    bool AutoOverwrite() const { return auto_overwrite_; }
    void SetAutoOverwrite(bool on) { auto_overwrite_ = on; }
    const std::vector<std::string>& CreateFields() const { return create_fields_; }
    std::vector<std::string>& CreateFields() { return create_fields_; }
    void SetCreateFields(std::vector<std::string> lines) { create_fields_ = std::move(lines); }
    // Not owned; must outlive its use here.
    TQuarryDataSet* DBFTable() const { return dbf_table_; }
    void SetDBFTable(TQuarryDataSet* table) { dbf_table_ = table; }
    TDBFTypes DBFType() const { return dbf_type_; }
    void SetDBFType(TDBFTypes type) { dbf_type_ = type; }

    void set_overwrite_question(OverwriteQuestion ask) { ask_overwrite_ = std::move(ask); }
    // Where the new table's date comes from (today's date without one).
    void set_clock(DbfClock clock) { clock_ = std::move(clock); }

    // Writes the table named by DBFTable's directory and TableName (".DBF" added when it has no
    // extension) and opens DBFTable; false, changing nothing, when an existing file may not be
    // replaced. EDatabaseError "A table is not assigned to this object", "Cannot perform this
    // operation on an open table", "Table name missing", "Field list is invalid" (no field lines,
    // a line that does not parse, a name repeated in any case) before anything is written; the
    // builder's and the dataset's errors pass through.
    bool CreateTable();

private:
    bool auto_overwrite_ = false;
    std::vector<std::string> create_fields_;
    TQuarryDataSet* dbf_table_ = nullptr;
    TDBFTypes dbf_type_ = TDBFTypes::Clipper;
    OverwriteQuestion ask_overwrite_;
    DbfClock clock_;
};
