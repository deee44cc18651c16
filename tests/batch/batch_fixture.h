// What the batch tests share: workbooks written to files as the users' workbooks are (.xls through
// the registered BIFF writer), mapping entries, and a table read back through the DBF engine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/config_lib.h"
#include "converter/format_registration.h"
#include "dbf/dbf_field_access.h"
#include "dbf/dbf_format.h"
#include "platform/variant.h"
#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_heap.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace batch_test {

// A workbook built cell by cell and saved as .xls.
class TestWorkbook {
public:
    TestWorkbook() : book_(std::make_unique<TXLSWorkbook>()) {
        static const bool registered = (register_workbook_formats(), true);
        (void)registered;
        date_xf_ = book_->Styles().SetNumFormat(15, 14);
    }

    // A new last sheet; returns its 1-based number.
    int add_sheet(std::u16string_view name) {
        IXLSWorksheet* sheet = book_->Worksheets().Add();
        sheet->SetName(name);
        return sheet->Index();
    }
    // Stores a value at a 1-based cell of a sheet; a date-time gets a date format.
    void put(int sheet, int row, int col, const Variant& value) {
        IXLSWorksheet& s = *book_->Worksheets().Item(sheet);
        StoreCellValue(*s.CellStore().GetOrCreateCell(row - 1, col - 1), s, value);
        if (value.kind() == Variant::Kind::DateTime) s.SetCellXF(row - 1, col - 1, date_xf_);
    }
    // Texts are stored as texts, whatever they look like.
    void put_text(int sheet, int row, int col, std::u16string_view text) {
        IXLSWorksheet& s = *book_->Worksheets().Item(sheet);
        store_cell_text(*s.CellStore().GetOrCreateCell(row - 1, col - 1), s, text);
    }
    void activate(int sheet) { book_->Worksheets().Activate(sheet); }

    std::string save(const std::filesystem::path& path) {
        EXPECT_EQ(book_->SaveAs(path.u16string()), workbook_codes::kOk) << path;
        return path.string();
    }

private:
    std::unique_ptr<TXLSWorkbook> book_;
    int date_xf_ = 0;
};

// The message of the error of type E the call raises; empty when it raises none.
template <typename E = std::exception, typename Call>
std::string error_message(Call&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return {};
}

// A mapping entry for Excel column `col`.
inline RecTaskwell entry(int col, std::string name, FieldKind kind, std::string width = "",
                         std::string decimals = "", bool import = true) {
    return RecTaskwell{name, import, name, field_type_name(kind), width, decimals, col};
}

struct TableField {
    std::string name;
    char type = 0;
    int width = 0;
    int decimals = 0;
    friend bool operator==(const TableField&, const TableField&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const TableField& f) {
    return out << f.name << " " << f.type << " " << f.width << " " << f.decimals;
}

// A table as the DBF engine reads it: its fields, and each record's field texts without the
// blanks around them.
struct TableContents {
    std::vector<TableField> fields;
    std::vector<std::vector<std::string>> records;
};

inline TableContents read_table(const std::filesystem::path& path) {
    TableContents contents;
    DbfFieldAccess table(path.string(), "", true, false);
    for (const DbfField& f : table.fields())
        contents.fields.push_back({f.name, f.type, f.width, f.decimals});
    for (std::int64_t r = 1; r <= table.record_count(); ++r) {
        table.go_to_record(r);
        std::vector<std::string>& values = contents.records.emplace_back();
        for (int n = 1; n <= table.field_count(); ++n)
            values.emplace_back(trim_blanks(table.raw_text(n)));
    }
    return contents;
}

}  // namespace batch_test
