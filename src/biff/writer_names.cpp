// The workbook's defined names and the built-in names the model keeps per sheet — print areas
// and print titles — as NAME records, and the references formulas need: in BIFF8 the SUPBOOK
// records and one EXTERNSHEET entry per sheet range formulas name; in BIFF5 the EXTERNSHEET
// records of the globals.
#include <algorithm>
#include <optional>
#include <vector>

#include "biff/biff_format.h"
#include "biff/built_in_names.h"
#include "biff/formula_encoder.h"
#include "biff/writer_context.h"
#include "workbook/defined_names.h"
#include "workbook/extern_sheets.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace biff_writer {

namespace {

constexpr std::uint8_t kPrintArea = 6;
constexpr std::uint8_t kPrintTitles = 7;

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
    r.u16(built_in_names::kOption)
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

// A NAME record of a defined name with its encoded formula.
void add_defined_name(OutputList& list, const WriterContext& context, const TXLSDefinedName& name,
                      const std::vector<std::uint8_t>& tokens) {
    IXLSWorkSheets& sheets = context.workbook.Worksheets();
    const int tab = name.SheetId >= 0 ? sheets.IndexOfSheetId(name.SheetId) : 0;
    // A built-in name is written as its one-character code.
    const int code =
        (name.Options & built_in_names::kOption) ? built_in_names::code(name.Name) : -1;
    const std::string bytes = context.biff8 || code >= 0
                                  ? std::string()
                                  : eight_bit_text(name.Name, context.code_page, 255);
    const std::size_t length = code >= 0 ? 1 : context.biff8 ? name.Name.size() : bytes.size();
    RecordBuilder r(biff_record::kName, 15 + 2 * length + tokens.size());
    r.u16(static_cast<std::uint32_t>((name.Hidden ? 1 : 0) | name.Options))
        .u8(0)
        .u8(static_cast<std::uint32_t>(length))
        .u16(static_cast<std::uint32_t>(tokens.size()))
        .u16(context.biff8 ? 0 : static_cast<std::uint32_t>(tab))
        .u16(static_cast<std::uint32_t>(tab))
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0);
    if (code >= 0) {
        if (context.biff8) r.u8(0);
        r.u8(static_cast<std::uint32_t>(code));
    } else if (context.biff8) {
        r.u8(1).text16(name.Name);
    } else {
        r.text8(bytes);
    }
    r.bytes(tokens);
    list.add(r);
}

void add_defined_names(OutputList& list, const WriterContext& context) {
    if (!context.references) return;
    TXLSNames& names = context.workbook.Names();
    for (const WrittenReferences::Name& written : context.references->names)
        if (const TXLSDefinedName* name = names.Item(written.number))
            add_defined_name(list, context, *name, written.tokens);
}

// The defined names that can be written, workbook names first, then each sheet's in tab order.
std::vector<int> writable_names(const WriterContext& context) {
    TXLSNames& names = context.workbook.Names();
    IXLSWorkSheets& sheets = context.workbook.Worksheets();
    std::vector<int> order;
    auto take = [&](int sheet_id) {
        for (int n = 1; n <= names.Count(); ++n) {
            const TXLSDefinedName* name = names.Item(n);
            const bool unknown_built_in =
                (name->Options & built_in_names::kOption) && built_in_names::code(name->Name) < 0;
            if (name->SheetId != sheet_id || (!name->Formula && !name->Empty) || unknown_built_in ||
                name->Name.empty() || name->Name.size() > 255)
                continue;
            order.push_back(n);
        }
    };
    take(-1);
    for (int i = 1; i <= sheets.Count(); ++i)
        take(sheets.Item(i)->SheetId());
    return order;
}

}  // namespace

WrittenReferences collect_references(const WriterContext& context) {
    WrittenReferences out;
    TXLSWorkbook& workbook = context.workbook;
    IXLSWorkSheets& sheets = workbook.Worksheets();
    TXLSExternSheet& table = workbook.ExternSheets();
    if (context.biff8) {
        // The sheets of print areas and titles are named through entries of their own.
        for (const SheetName& name : sheet_names(context)) {
            const int id = sheets.Item(name.sheet)->SheetId();
            table.SelfEntry(id, id);
        }
    }
    out.extern_numbers.assign(static_cast<std::size_t>(table.Count()), 0);
    for (int number = 1; context.biff8 && number <= table.Count(); ++number) {
        const TXLSExternSheet::Entry* entry = table.Item(number);
        const TXLSExternSheet::Book& book = table.BookOf(*entry);
        int first = 0, last = 0;
        if (book.kind == TXLSExternSheet::BookKind::Self) {
            if (!table.SheetRange(number, sheets, first, last)) continue;
            out.xti.push_back(
                {0, static_cast<std::uint16_t>(first - 1), static_cast<std::uint16_t>(last - 1)});
        } else if (book.kind == TXLSExternSheet::BookKind::AddIns) {
            out.add_ins = true;
            out.add_in_names = book.names;
            out.xti.push_back({1, 0xFFFE, 0xFFFE});
        } else {
            continue;  // other workbooks are not written: formulas naming them keep values
        }
        out.extern_numbers[static_cast<std::size_t>(number - 1)] = static_cast<int>(out.xti.size());
    }

    std::vector<int> order = context.encoder ? writable_names(context) : std::vector<int>{};
    // Names are numbered, encoded, and numbered again without those that did not encode.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> numbers(static_cast<std::size_t>(workbook.Names().Count()), 0);
        for (std::size_t i = 0; i < order.size(); ++i)
            numbers[static_cast<std::size_t>(order[i] - 1)] = static_cast<int>(i + 1);
        if (!context.encoder) break;
        context.encoder->SetWrittenNumbers(workbook, out.extern_numbers, numbers);
        out.names.clear();
        for (int n : order) {
            WrittenReferences::Name written{n, {}};
            const TXLSDefinedName& name = *workbook.Names().Item(n);
            // A name without a formula goes out as it came, with none.
            if (!name.Formula || context.encoder->EncodeNameFormula(*name.Formula, written.tokens))
                out.names.push_back(std::move(written));
        }
        if (out.names.size() == order.size()) break;
        order.clear();
        for (const WrittenReferences::Name& written : out.names)
            order.push_back(written.number);
    }
    return out;
}

void add_biff8_names(OutputList& list, const WriterContext& context) {
    static const WrittenReferences kNone;
    const WrittenReferences& refs = context.references ? *context.references : kNone;
    RecordBuilder supbook(biff_record::kSupBook, 4);
    supbook.u16(static_cast<std::uint32_t>(context.workbook.Worksheets().Count())).u16(0x0401);
    list.add(supbook);
    if (refs.add_ins) {
        RecordBuilder add_ins(biff_record::kSupBook, 4);
        add_ins.u16(1).u16(0x3A01);
        list.add(add_ins);
        for (const std::u16string& name : refs.add_in_names) {
            const std::u16string text = name.substr(0, 255);
            // Options, two reserved words, the name, and the #REF! formula add-ins carry.
            RecordBuilder r(biff_record::kExternName, 12 + 2 * text.size());
            r.u16(0).u16(0).u16(0).u8(static_cast<std::uint32_t>(text.size())).u8(1).text16(text);
            r.u16(2).u8(0x1C).u8(0x17);
            list.add(r);
        }
    }
    if (!refs.xti.empty()) {
        RecordBuilder externsheet(biff_record::kExternSheet, 2 + 6 * refs.xti.size());
        externsheet.u16(static_cast<std::uint32_t>(refs.xti.size()));
        for (const WrittenReferences::Xti& x : refs.xti)
            externsheet.u16(x.book).u16(x.first).u16(x.last);
        list.add(externsheet);
    }
    add_defined_names(list, context);

    TXLSExternSheet& table = context.workbook.ExternSheets();
    IXLSWorkSheets& sheets = context.workbook.Worksheets();
    for (const SheetName& name : sheet_names(context)) {
        add_name(list, context, name, 11, [&](RecordBuilder& r, int sheet, const CellRect& a) {
            const int id = sheets.Item(sheet)->SheetId();
            const int entry = table.SelfEntry(id, id);
            const int written =
                entry >= 1 && static_cast<std::size_t>(entry) <= refs.extern_numbers.size()
                    ? refs.extern_numbers[static_cast<std::size_t>(entry - 1)]
                    : 0;
            r.u8(0x3B)
                .u16(static_cast<std::uint32_t>(std::max(written - 1, 0)))
                .u16(static_cast<std::uint32_t>(a.first_row))
                .u16(static_cast<std::uint32_t>(a.last_row))
                .u16(static_cast<std::uint32_t>(a.first_col))
                .u16(static_cast<std::uint32_t>(a.last_col));
        });
    }
}

void add_biff5_names(OutputList& list, const WriterContext& context) {
    add_defined_names(list, context);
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
