// A scripted host and an in-memory workbook for the conversion road, and a reader of the
// working table's bytes (fields, records, end marker).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/sheet_converter.h"
#include "platform/variant.h"
#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace converter_test {

struct ShownMessage {
    std::u16string text;
    MessageKind kind;
};

class ScriptedHost : public ConversionHost {
public:
    std::u16string caption = u"Data";
    bool header = false;
    std::string folder;
    bool overwrite = true;
    std::vector<ShownMessage> messages;

    std::u16string ActiveSheetCaption() override { return caption; }
    bool HeaderChecked() override { return header; }
    std::string AppDir() override { return folder; }
    void ShowMessage(std::u16string_view text, MessageKind kind, std::string_view) override {
        messages.push_back({std::u16string(text), kind});
    }
    bool AskOverwrite(std::string_view) override { return overwrite; }

    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> out;
        for (const auto& m : messages)
            out.push_back(m.text);
        return out;
    }
};

// One field descriptor as stored.
struct StoredField {
    std::string name;  // up to the first NUL
    char type = 0;
    int width = 0;  // a C field's high byte included
    int decimals = 0;
    friend bool operator==(const StoredField&, const StoredField&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredField& f) {
    return out << f.name << ";" << f.type << ";" << f.width << ";" << f.decimals;
}

struct StoredTable {
    std::uint8_t version = 0;
    std::uint32_t record_count = 0;
    std::vector<StoredField> fields;
    std::vector<std::uint8_t> records;  // the record area, record_count * record length bytes
    bool end_marker = false;            // 0x1A right after the record area
};

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline StoredTable read_table(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> b = test_support::read_file(path);
    StoredTable t;
    if (b.size() < 32) {
        ADD_FAILURE() << path << " is too short for a table";
        return t;
    }
    t.version = b[0];
    t.record_count = le32(b, 4);
    const std::size_t header = b[8] | (b[9] << 8);
    const std::size_t record = b[10] | (b[11] << 8);
    for (std::size_t at = 32; at + 32 <= header && b[at] != 0x0D; at += 32) {
        StoredField f;
        for (std::size_t i = 0; i < 11 && b[at + i] != 0; ++i)
            f.name += static_cast<char>(b[at + i]);
        f.type = static_cast<char>(b[at + 11]);
        f.width = b[at + 16];
        f.decimals = b[at + 17];
        if (f.type == 'C') {
            f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        t.fields.push_back(f);
    }
    const std::size_t end = header + t.record_count * record;
    if (end > b.size()) {
        ADD_FAILURE() << path << " holds fewer records than its header counts";
        return t;
    }
    t.records.assign(b.begin() + static_cast<std::ptrdiff_t>(header),
                     b.begin() + static_cast<std::ptrdiff_t>(end));
    t.end_marker = end < b.size() && b[end] == 0x1A;
    return t;
}

// A field's stored text: C fields left-justified, others right-justified, blank-padded.
inline std::string left(std::string_view text, int width) {
    std::string out(text);
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}
inline std::string right(std::string_view text, int width) {
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + std::string(text);
}
// The bytes of records made of the given field texts (the deletion flag " " added).
inline std::vector<std::uint8_t> records(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        out.push_back(' ');
        for (const auto& field : row)
            out.insert(out.end(), field.begin(), field.end());
    }
    return out;
}

class ConversionTest : public ::testing::Test {
protected:
    ConversionTest() {
        host.folder = dir.path().string() + "/";
        sheet = book.Worksheets().Add();
        sheet->SetName(u"Data");
    }

    // Cells at 1-based positions.
    void put(int row, int col, const Variant& value) {
        sheet->Cells()->Item(row, col)->SetValue(value);
    }
    // A number shown with a built-in number format (14 a date, 20 a time).
    void put_formatted(int row, int col, double number, int format) {
        put(row, col, Variant(number));
        sheet->SetCellXF(row - 1, col - 1, book.Styles().SetNumFormat(15, format));
    }

    bool convert(long long start_row, long long end_row, long long start_col, long long end_col) {
        return converter.Convert(start_row, end_row, start_col, end_col);
    }
    std::filesystem::path table_path() const { return dir / std::string(kWorkingTableName); }
    // The working table as stored, after both datasets let go of it.
    StoredTable table() {
        converter.dbf_app.Close();
        converter.tbl_dbf.Close();
        return read_table(table_path());
    }

    test_support::TempDir dir;
    ScriptedHost host;
    TXLSWorkbook book;
    IXLSWorksheet* sheet = nullptr;
    SheetConverter converter{book, host};
};

}  // namespace converter_test
