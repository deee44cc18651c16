// The built-in names the model keeps per sheet — print areas and print titles — as NAME records
// with 3-D area formulas, and the references they need: in BIFF8 the internal SUPBOOK and one
// EXTERNSHEET entry per sheet named; in BIFF5 the EXTERNSHEET records of the globals.
#include <algorithm>
#include <optional>
#include <vector>

#include "biff/biff_format.h"
#include "biff/writer_context.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace biff_writer {

namespace {

constexpr std::uint8_t kPrintArea = 6;
constexpr std::uint8_t kPrintTitles = 7;
constexpr std::uint16_t kBuiltInName = 0x0020;

struct SheetName {
    int sheet = 0;  // 1-based sheet index
    std::uint8_t code = 0;
    std::vector<CellRect> areas;
};

// "$3:$5" (rows) or "$A:$C" (columns) as 0-based first and last; nothing for another text.
std::optional<std::pair<int, int>> title_span(std::u16string_view text, bool rows) {
    const std::size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos) return std::nullopt;
    auto one = [rows](std::u16string_view part) -> std::optional<int> {
        if (!part.empty() && part.front() == u'$') part.remove_prefix(1);
        if (part.empty() || part.size() > 7) return std::nullopt;
        int value = 0;
        for (char16_t c : part) {
            if (rows && c >= u'0' && c <= u'9') {
                value = value * 10 + (c - u'0');
            } else if (!rows && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) {
                value = value * 26 + ((c & ~0x20) - u'A' + 1);
            } else {
                return std::nullopt;
            }
        }
        return value - 1;
    };
    auto first = one(text.substr(0, colon)), last = one(text.substr(colon + 1));
    if (!first || !last || *first < 0 || *last < *first) return std::nullopt;
    return std::pair{*first, *last};
}

// The print areas of all sheets, then their print titles, cut to the sheet's limits.
std::vector<SheetName> sheet_names(const WriterContext& context) {
    IXLSWorkSheets& sheets = context.workbook.Worksheets();
    const int last_row = context.last_row();
    std::vector<SheetName> areas, titles;
    for (int i = 1; i <= sheets.Count(); ++i) {
        const SheetPageSetup& page = sheets.Item(i)->PageSetup();
        if (const auto& a = page.print_area;
            a && a->first_row <= last_row && a->first_col <= kLastColumn) {
            areas.push_back({i,
                             kPrintArea,
                             {{a->first_row, a->first_col, std::min(a->last_row, last_row),
                               std::min(a->last_col, kLastColumn)}}});
        }
        SheetName name{i, kPrintTitles, {}};
        if (auto rows = title_span(page.print_title_rows, true); rows && rows->first <= last_row)
            name.areas.push_back({rows->first, 0, std::min(rows->second, last_row), kLastColumn});
        if (auto cols = title_span(page.print_title_columns, false);
            cols && cols->first <= kLastColumn)
            name.areas.push_back({0, cols->first, last_row, std::min(cols->second, kLastColumn)});
        if (!name.areas.empty()) titles.push_back(std::move(name));
    }
    areas.insert(areas.end(), titles.begin(), titles.end());
    return areas;
}

// A NAME record of a built-in name on a sheet; `area` appends one 3-D area token.
template <class AreaToken>
void add_name(OutputList& list, const WriterContext& context, const SheetName& name,
              std::size_t area_size, AreaToken&& area) {
    const std::size_t formula_size =
        name.areas.size() == 1 ? area_size : 3 + 2 * area_size + 1;  // memory function, list
    // The sheet: BIFF5 names it by its EXTERNSHEET record as well, the n-th naming sheet n.
    const auto sheet = static_cast<std::uint32_t>(name.sheet);
    RecordBuilder r(biff_record::kName, 16 + formula_size);
    r.u16(kBuiltInName)
        .u8(0)
        .u8(1)
        .u16(static_cast<std::uint32_t>(formula_size))
        .u16(context.biff8 ? 0 : sheet)
        .u16(sheet)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0);
    if (context.biff8) r.u8(0);  // 8-bit name: the code of the built-in name
    r.u8(name.code);
    if (name.areas.size() == 1) {
        area(r, name.sheet, name.areas[0]);
    } else {
        r.u8(0x29).u16(static_cast<std::uint32_t>(2 * area_size + 1));
        area(r, name.sheet, name.areas[0]);
        area(r, name.sheet, name.areas[1]);
        r.u8(0x10);
    }
    list.add(r);
}

}  // namespace

void add_biff8_names(OutputList& list, const WriterContext& context) {
    const std::vector<SheetName> names = sheet_names(context);
    if (names.empty()) return;
    // One EXTERNSHEET entry per sheet named, in sheet order.
    std::vector<int> referenced;
    for (const SheetName& n : names)
        if (std::find(referenced.begin(), referenced.end(), n.sheet) == referenced.end())
            referenced.push_back(n.sheet);
    std::sort(referenced.begin(), referenced.end());

    RecordBuilder supbook(biff_record::kSupBook, 4);
    supbook.u16(static_cast<std::uint32_t>(context.workbook.Worksheets().Count())).u16(0x0401);
    list.add(supbook);
    RecordBuilder externsheet(biff_record::kExternSheet, 2 + 6 * referenced.size());
    externsheet.u16(static_cast<std::uint32_t>(referenced.size()));
    for (int sheet : referenced)
        externsheet.u16(0)
            .u16(static_cast<std::uint32_t>(sheet - 1))
            .u16(static_cast<std::uint32_t>(sheet - 1));
    list.add(externsheet);

    for (const SheetName& name : names) {
        add_name(list, context, name, 11, [&](RecordBuilder& r, int sheet, const CellRect& a) {
            const auto ixti =
                std::find(referenced.begin(), referenced.end(), sheet) - referenced.begin();
            r.u8(0x3B)
                .u16(static_cast<std::uint32_t>(ixti))
                .u16(static_cast<std::uint32_t>(a.first_row))
                .u16(static_cast<std::uint32_t>(a.last_row))
                .u16(static_cast<std::uint32_t>(a.first_col))
                .u16(static_cast<std::uint32_t>(a.last_col));
        });
    }
}

void add_biff5_names(OutputList& list, const WriterContext& context) {
    for (const SheetName& name : sheet_names(context)) {
        add_name(list, context, name, 21, [](RecordBuilder& r, int sheet, const CellRect& a) {
            // The negative index of the sheet's own EXTERNSHEET record, 8 reserved bytes, the
            // sheet range, then the area with 8-bit columns.
            r.u8(0x3B)
                .u16(static_cast<std::uint32_t>(-sheet) & 0xFFFF)
                .zeros(8)
                .u16(static_cast<std::uint32_t>(sheet - 1))
                .u16(static_cast<std::uint32_t>(sheet - 1))
                .u16(static_cast<std::uint32_t>(a.first_row))
                .u16(static_cast<std::uint32_t>(a.last_row))
                .u8(static_cast<std::uint32_t>(a.first_col))
                .u8(static_cast<std::uint32_t>(a.last_col));
        });
    }
}

}  // namespace biff_writer
