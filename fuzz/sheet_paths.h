// Reads one worksheet part into a fresh one-sheet workbook, rows through the fast path or all
// through the pull reader, and writes what the model then holds as text, so that the two ways
// can be compared: the failure, every row entry and every cell with its formula.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "workbook/calculator.h"
#include "workbook/row_info.h"
#include "workbook/sheet_cell_text.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"
#include "xlsx/byte_stream.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_shared_strings.h"
#include "xlsx/xlsx_sheet_reader.h"

namespace sheet_paths {

// Hands out its bytes in reads of at most `chunk` bytes, so that rows straddle block ends.
class ChunkedStream final : public ByteStream {
public:
    ChunkedStream(std::span<const std::uint8_t> bytes, std::size_t chunk)
        : inner_(bytes), chunk_(chunk) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        return inner_.read(buffer.first(std::min(buffer.size(), chunk_)));
    }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        return inner_.seek(offset, origin);
    }
    std::int64_t size() const override { return inner_.size(); }
    std::int64_t position() const override { return inner_.position(); }

private:
    MemoryStream inner_;
    std::size_t chunk_;
};

// A compiled formula that is only the story of how it was made.
struct StoryFormula : IXLSCompiledFormula {
    std::u16string story;
    std::unique_ptr<IXLSCompiledFormula> Clone() const override {
        return std::make_unique<StoryFormula>(*this);
    }
};

class StoryCalculator final : public IXLSCalculator {
public:
    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text, int) override {
        return make(u"=" + std::u16string(text));
    }
    int Evaluate(const IXLSCompiledFormula&, int, int, int, Variant&) override { return 1; }
    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula, int rows,
                                                     int cols) override {
        const auto& source = static_cast<const StoryFormula&>(formula);
        return make(source.story + u" moved " + number(rows) + u"," + number(cols));
    }
    std::unique_ptr<IXLSCompiledFormula> CompileArray(std::u16string_view text, int,
                                                      const CellRect& r) override {
        return make(u"{" + std::u16string(text) + u"} " + number(r.first_row) + u"," +
                    number(r.first_col) + u":" + number(r.last_row) + u"," + number(r.last_col));
    }
    std::unique_ptr<IXLSCompiledFormula> ArrayMember(int row, int col) override {
        return make(u"member of " + number(row) + u"," + number(col));
    }

private:
    static std::u16string number(int n) { return CodePage::utf8_to_utf16(std::to_string(n)); }
    static std::unique_ptr<IXLSCompiledFormula> make(std::u16string story) {
        if (story == u"=") return nullptr;  // nothing to compile
        auto formula = std::make_unique<StoryFormula>();
        formula->story = std::move(story);
        return formula;
    }
};

inline std::string hex_double(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

inline std::string variant_text(const Variant& v) {
    std::string out = std::to_string(static_cast<int>(v.kind())) + ":";
    return out + (v.is_string() ? CodePage::utf16_to_utf8(v.string()) : hex_double(v.to_double()));
}

// The model after reading `part`, as text.
inline std::string sheet_model_text(std::span<const std::uint8_t> part, bool fast_rows,
                                    std::size_t chunk = std::size_t{1} << 30) {
    static const std::string kStrings =
        "<sst><si><t>alpha</t></si><si><t xml:space=\"preserve\"> b&amp;c </t></si>"
        "<si><r><t>ri</t></r><r><t>ch</t></r></si></sst>";
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSXSharedStrings strings;
    TXMLReader strings_reader(
        std::span(reinterpret_cast<const std::uint8_t*>(kStrings.data()), kStrings.size()));
    strings.Read(strings_reader);
    StoryCalculator calculator;
    TXLSXSheetContext context{book, strings, 4, &calculator};
    context.fast_rows = fast_rows;
    std::string out;
    try {
        ChunkedStream stream(part, chunk);
        TXMLReader reader(stream);
        TXLSXSheetReader(context, sheet).Read(reader);
        out += "ok\n";
    } catch (const XlsxError& e) {
        // The bytes around an unexpected symbol are shown as far as the buffer holds them,
        // which depends on when it was last filled: the message is compared without them.
        const std::string message = e.what();
        out += "failed " + std::to_string(e.code()) + " " +
               message.substr(0, message.find(" context: ")) + "\n";
    }
    strings.ReleaseTableUses(book.Strings());
    // Every row holding cells has an entry in the row list: the walk goes from entry to entry.
    TXLSCellHeap& store = sheet.CellStore();
    const TXLSRowInfoList& rows = sheet.RowInfo();
    for (int row = rows.NextRow(0); row >= 0; row = row < MaxRow ? rows.NextRow(row + 1) : -1) {
        const TXLSRowInfo& info = *rows.Find(row);
        out += "row " + std::to_string(row) + " " + std::to_string(info.Height) + " " +
               std::to_string(info.OutlineLevel) + std::to_string(info.Hidden) +
               std::to_string(info.CustomHeight) + std::to_string(info.HeightSet) +
               std::to_string(info.HasFormat) + " " + std::to_string(info.XF) + "\n";
        for (TXLSCellRef* cell = store.FirstCellInRow(row); cell;
             cell = store.NextCellInRow(*cell)) {
            out += std::to_string(cell->Row) + "," + std::to_string(cell->Col) + " " +
                   std::to_string(static_cast<int>(cell->Kind)) + " " + std::to_string(cell->XF) +
                   " " + hex_double(cell->Number) + " [" +
                   CodePage::utf16_to_utf8(cell_display(sheet, row, cell->Col).text) + "]";
            if (const auto* f = static_cast<const StoryFormula*>(
                    sheet.CellFormula(static_cast<int>(cell->Row), cell->Col)))
                out +=
                    " " + CodePage::utf16_to_utf8(f->story) + " -> " + variant_text(f->KeptResult);
            out += "\n";
        }
    }
    return out;
}

}  // namespace sheet_paths
