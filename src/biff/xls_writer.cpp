/*
 * Builds a BIFF5 or BIFF8 workbook stream from the workbook model as lists of records, then writes
 * those lists to a compound stream or copies them into one byte vector. WriteBiff runs prepare,
 * fills globals part A (BOF up to the shared strings), then part B (BIFF8 names and the globals
 * EOF), then each sheet's five lists. BOUNDSHEET records are appended to part A last, because each
 * one holds its sheet's stream offset. That offset counts both globals parts and every BOUNDSHEET
 * in advance. WriteLists and StreamBytes emit the lists in that same order, and they do nothing
 * useful before WriteBiff has run.
 */
#include "biff/xls_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "biff/biff_format.h"
#include "biff/formula_encoder.h"
#include "biff/result_codes.h"
#include "biff/writer_context.h"
#include "platform/compound_file.h"
#include "workbook/cell_formats.h"
#include "workbook/sheet_list.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"

using namespace biff_writer;

namespace {

// Code page 1200 is UTF-16; BIFF8 writes it to CODEPAGE because its strings are Unicode, while
// BIFF5 writes the workbook's own code page.
constexpr std::uint16_t kCodePageUtf16 = 1200;

// Bytes the BOUNDSHEET of a sheet takes, header included.
std::uint32_t boundsheet_size(const IXLSWorksheet& sheet, const WriterContext& context) {
    // The result must equal the bytes build_sheets_and_directory later appends, or every sheet
    // offset shifts; for BIFF8 "Sheet1" it is 12 + 12 = 24: a 4-byte header, a 4-byte offset,
    // visibility and type bytes, a count byte, an option byte and 12 text bytes.
    if (context.biff8)
        return 12 + 2 * static_cast<std::uint32_t>(std::min<std::size_t>(sheet.Name().size(), 255));
    return 11 +
           static_cast<std::uint32_t>(eight_bit_text(sheet.Name(), context.code_page, 255).size());
}

// A record whose whole body is one 16-bit value, used for CODEPAGE, BACKUP, DATEMODE, PROTECT,
// PASSWORD and similar flags.
void add_word_record(OutputList& list, std::uint16_t id, std::uint32_t value) {
    RecordBuilder r(id, 2);
    r.u16(value);
    list.add(r);
}

// A name or text of a globals record: 16-bit (BIFF8, `long_count`) or 8-bit character count,
// with the option byte 1 and UTF-16 characters in BIFF8, as 8-bit text in BIFF5.
void append_text(RecordBuilder& r, std::u16string_view text, const WriterContext& context,
                 bool long_count) {
    // The width of the count field caps the text: 255 characters under an 8-bit count, 65535 under
    // a 16-bit one.
    const std::size_t max_chars = long_count ? 0xFFFF : 0xFF;
    if (context.biff8) {
        text = text.substr(0, max_chars);
        if (long_count)
            r.u16(static_cast<std::uint32_t>(text.size()));
        else
            r.u8(static_cast<std::uint32_t>(text.size()));
        // Option byte 1 marks uncompressed UTF-16, so each character takes two bytes after the
        // count.
        r.u8(1).text16(text);
        return;
    }
    std::string bytes = eight_bit_text(text, context.code_page, max_chars);
    if (long_count)
        r.u16(static_cast<std::uint32_t>(bytes.size()));
    else
        r.u8(static_cast<std::uint32_t>(bytes.size()));
    r.text8(bytes);
}

void add_font(OutputList& list, const TXLSStyleFont& font, const WriterContext& context) {
    RecordBuilder r(biff_record::kFont, 16 + 2 * font.Name.size());
    // Bold is not an option bit here; it travels as the weight field below (700 or 400).
    std::uint32_t options = (font.Italic ? 0x0002U : 0U) | (font.Strikeout ? 0x0008U : 0U) |
                            (font.Outline ? 0x0010U : 0U) | (font.Shadow ? 0x0020U : 0U);
    std::uint16_t color = palette_index(font.Color, context.workbook);
    // Palette index 0 is written as the automatic colour instead.
    if (color == 0) color = static_cast<std::uint16_t>(kAutomaticColor);
    // Escapement 1 is superscript and 2 is subscript; when both flags are set, superscript wins.
    std::uint32_t escapement = font.Superscript ? 1U : (font.Subscript ? 2U : 0U);
    // The height is clamped to the 16-bit field; the last zero byte fills the reserved slot before
    // the font name.
    r.u16(static_cast<std::uint32_t>(std::clamp(font.Height, 0, 0xFFFF)))
        .u16(options)
        .u16(color)
        .u16(font.Bold ? 700 : 400)
        .u16(escapement)
        .u8(font.Underline)
        .u8(font.Family)
        .u8(font.Charset)
        .u8(0);
    append_text(r, font.Name, context, false);
    list.add(r);
}

// Turns a border style into the field's width: four bits in BIFF8; in BIFF5 three bits, with
// styles 8 to 13 mapped as below and any other style masked, so 14 becomes 6.
std::uint32_t line_style(std::uint8_t style, bool biff8) {
    if (biff8) return style & 0x0FU;
    // BIFF5 knows styles 0 to 7; the later dashed and dotted kinds fall back to their nearest.
    switch (style) {
        case 8:
        case 10:
        case 12:
        case 13:
            return 2;  // medium variants
        case 9:
        case 11:
            return 3;  // thin dash-dot kinds as dashed
        default:
            return style & 0x07U;
    }
}

// Colour fields in XF records are 7 bits wide, so only the low seven bits of the palette index
// survive.
std::uint32_t colour7(const TXLSStyleColor& color, const TXLSWorkbook& workbook) {
    return palette_index(color, workbook) & 0x7FU;
}

void add_xf(OutputList& list, const TXLSStyleXF& xf, const TXLSStyleXFs& styles,
            const WriterContext& context) {
    const TXLSWorkbook& book = context.workbook;
    // A border or fill index that KeyAt does not resolve falls back to a default-constructed one,
    // so every XF can still be written.
    const TXLSStyleBorder* border = styles.Borders().KeyAt(xf.Border);
    const TXLSStyleFill* fill = styles.Fills().KeyAt(xf.Fill);
    const TXLSStyleBorder no_border;
    const TXLSStyleFill no_fill;
    if (!border) border = &no_border;
    if (!fill) fill = &no_fill;

    // Bits 0 and 1 carry locked and hidden. A style XF, or an XF with no parent, gets 0xFFF4,
    // which is the style bit plus parent field 0xFFF. A cell XF gets its parent's output index in
    // bits 4 to 15; for example, parent 15 gives 0x00F0.
    std::uint32_t type = xf.Protection & (kProtectionLocked | kProtectionHidden);
    if (xf.is_style() || xf.ParentXF < 0)
        type |= 0xFFF4U;
    else
        type |= static_cast<std::uint32_t>(styles.XFOutputIndex(xf.ParentXF) & 0x0FFF) << 4;
    // Horizontal alignment occupies bits 0 to 2, wrap bit 3, and vertical alignment bits 4 to 6.
    const std::uint32_t align = (xf.HorizontalAlignment & 0x07U) | (xf.WrapText ? 0x08U : 0U) |
                                ((xf.VerticalAlignment & 0x07U) << 4);
    // The six used-attribute flags move to bits 2 to 7; in BIFF5 they share that byte with the
    // orientation in bits 0 and 1.
    const std::uint32_t used = (xf.UsedAttributes & 0x3FU) << 2;

    RecordBuilder r(biff_record::kXf, 20);
    r.u16(static_cast<std::uint32_t>(styles.Fonts().FontOutputIndex(xf.Font)))
        .u16(static_cast<std::uint32_t>(xf.NumFormat))
        .u16(type);
    if (context.biff8) {
        r.u8(align).u8(xf.Rotation);
        r.u8((xf.Indent & 0x0FU) | (xf.ShrinkToFit ? 0x10U : 0U) |
             ((xf.ReadingOrder & 0x03U) << 6));
        r.u8(used);
        // Left, right, top and bottom styles take four bits each; left and right colours sit at
        // bits 16 and 23; the diagonal flags take bits 30 and 31.
        std::uint32_t lines =
            line_style(border->Left.Style, true) | line_style(border->Right.Style, true) << 4 |
            line_style(border->Top.Style, true) << 8 |
            line_style(border->Bottom.Style, true) << 12 | colour7(border->Left.Color, book) << 16 |
            colour7(border->Right.Color, book) << 23 | (border->DiagonalDown ? 1U << 30 : 0U) |
            (border->DiagonalUp ? 1U << 31 : 0U);
        // Top, bottom and diagonal colours sit at bits 0, 7 and 14, followed by the diagonal style
        // at bit 21 and the fill pattern at bit 26.
        std::uint32_t more = colour7(border->Top.Color, book) |
                             colour7(border->Bottom.Color, book) << 7 |
                             colour7(border->Diagonal.Color, book) << 14 |
                             (border->Diagonal.Style & 0x0FU) << 21 | (fill->Pattern & 0x3FU) << 26;
        r.u32(lines).u32(more);
        r.u16(colour7(fill->Foreground, book) | colour7(fill->Background, book) << 7);
    } else {
        // BIFF5 knows only four orientations: rotation 255 gives 1, 90 gives 2, 180 gives 3, and
        // any other angle, such as 45, gives 0.
        std::uint32_t orientation = 0;
        if (xf.Rotation == 255)
            orientation = 1;
        else if (xf.Rotation == 90)
            orientation = 2;
        else if (xf.Rotation == 180)
            orientation = 3;
        r.u8(align).u8(orientation | used);
        // BIFF5 packs the fill colours and pattern together with the bottom line; the second word
        // holds top, left and right in 3-bit styles and 7-bit colours.
        r.u32(colour7(fill->Foreground, book) | colour7(fill->Background, book) << 7 |
              (fill->Pattern & 0x3FU) << 16 | line_style(border->Bottom.Style, false) << 22 |
              colour7(border->Bottom.Color, book) << 25);
        r.u32(line_style(border->Top.Style, false) | line_style(border->Left.Style, false) << 3 |
              line_style(border->Right.Style, false) << 6 | colour7(border->Top.Color, book) << 9 |
              colour7(border->Left.Color, book) << 16 | colour7(border->Right.Color, book) << 23);
    }
    list.add(r);
}

// Built-in styles 0 to 9 are written as their XF index with flag 0x8000, then the id and the
// outline level, which is 255 when negative; for example, XF 15 with id 0 and level -1 gives
// 0x800F, 0, 255. Any other style is written by name.
void add_style(OutputList& list, const TXLSStyle& style, const TXLSStyleXFs& styles,
               const WriterContext& context) {
    const std::uint32_t xf = static_cast<std::uint32_t>(styles.XFOutputIndex(style.XF)) & 0x0FFF;
    RecordBuilder r(biff_record::kStyle, 4 + 2 * style.Name.size() + 3);
    if (style.BuiltInId >= 0 && style.BuiltInId <= 9) {
        r.u16(xf | 0x8000U).u8(static_cast<std::uint32_t>(style.BuiltInId));
        r.u8(style.OutlineLevel < 0 ? 255U : static_cast<std::uint32_t>(style.OutlineLevel));
    } else {
        r.u16(xf);
        append_text(r, style.Name, context, context.biff8);
    }
    list.add(r);
}

}  // namespace

// Any format other than ffBIFF5 is written as BIFF8, and the record size limit follows the chosen
// version.
TXLSWriter::TXLSWriter(TXLSWorkbook& workbook, int file_format, BiffFormulaEncoder* encoder)
    : workbook_(workbook),
      file_format_(file_format == ffBIFF5 ? ffBIFF5 : ffBIFF8),
      biff8_(file_format != ffBIFF5),
      limit_(biff8_ ? kBiff8RecordLimit : kBiff5RecordLimit),
      encoder_(encoder) {}

TXLSWriter::~TXLSWriter() = default;

// The context copies the flags when it is made, so a context taken before prepare sets
// write_code_names_ would carry the old value.
biff_writer::WriterContext TXLSWriter::make_context() const {
    return {workbook_,   biff8_, limit_, encoder_, write_code_names_, workbook_.CodePage(),
            &references_};
}

// Fresh output lists let a repeated WriteBiff start over. The shared strings take the record
// limit, so that their records split at the same size as every other record.
int TXLSWriter::prepare() {
    globals_a_ = std::make_unique<OutputList>(limit_);
    globals_b_ = std::make_unique<OutputList>(limit_);
    sheets_.clear();
    workbook_.Strings().SetMaxRecordData(static_cast<int>(limit_));
    if (encoder_) encoder_->SetOutputFormat(file_format_);

    IXLSWorkSheets& sheets = workbook_.Worksheets();
    // A workbook without sheets gets one added, because a stream needs at least one sheet; if Add
    // fails, the write fails.
    if (sheets.Count() == 0 && !sheets.Add()) return biff_codes::kFail;

    selected_sheets_ = 0;
    for (int i = 1; i <= sheets.Count(); ++i) {
        sheets_.push_back(std::make_unique<SheetLists>(limit_));
        if (sheets.Item(i)->View().selected) ++selected_sheets_;
    }

    TXLSStyleXFs& styles = workbook_.Styles();
    // The referred lists decide which XFs and fonts are written and their output indexes; add_xf
    // and add_style rely on them.
    styles.CreateReferredList();
    styles.Fonts().CreateReferredList();
    if (biff8_) workbook_.Strings().PackIndexes();
    // Code names are written only for a workbook with macros whose source format is the target
    // format. This must be set before collect_references receives its context.
    write_code_names_ = workbook_.HasMacros() && workbook_.SourceFormat() == file_format_;
    references_ = collect_references(make_context());
    return biff_codes::kOk;
}

// Part B is built before the sheets because its length counts toward every sheet offset.
int TXLSWriter::WriteBiff() {
    const int result = prepare();
    if (result != biff_codes::kOk) return result;
    build_globals_a();
    build_globals_b();
    build_sheets_and_directory();
    return biff_codes::kOk;
}

void TXLSWriter::build_globals_a() {
    OutputList& a = *globals_a_;
    const WriterContext context = make_context();
    add_bof(a, biff8_, bof_type::kGlobals);
    add_word_record(a, biff_record::kCodePage,
                    biff8_ ? kCodePageUtf16 : static_cast<std::uint32_t>(workbook_.CodePage()));
    if (biff8_) {
        add_word_record(a, biff_record::kDsf, 0);
    } else {
        add_biff5_extern_sheets(a, context);
        add_biff5_names(a, context);
    }

    IXLSWorkSheets& sheets = workbook_.Worksheets();
    // The fields are window position and size, option flags, the 0-based active tab, the first
    // visible tab (clamped to 0), the selected-sheet count from prepare, and the tab ratio.
    RecordBuilder window1(biff_record::kWindow1, 18);
    IXLSWorksheet* active = sheets.ActiveSheet();
    window1.u16(0)
        .u16(0)
        .u16(9660)
        .u16(5490)
        .u16(0x0038)
        .u16(active ? static_cast<std::uint32_t>(active->Index() - 1) : 0U)
        .u16(static_cast<std::uint32_t>(std::max(workbook_.FirstVisibleTab(), 0)))
        .u16(static_cast<std::uint32_t>(selected_sheets_))
        .u16(600);
    a.add(window1);
    add_word_record(a, biff_record::kBackup, 0);
    add_word_record(a, biff_record::kDateMode, workbook_.Date1904() ? 1 : 0);
    add_word_record(a, biff_record::kPrecision, 1);
    add_word_record(a, biff_record::kRefMode,
                    static_cast<std::uint32_t>(workbook_.ReferenceStyle()));
    if (write_code_names_) {
        a.add_empty(biff_record::kObjProj);
        if (!workbook_.CodeName().empty()) {
            RecordBuilder r(biff_record::kCodeName, 3 + 2 * workbook_.CodeName().size());
            r.u16(static_cast<std::uint32_t>(workbook_.CodeName().size()))
                .u8(1)
                .text16(workbook_.CodeName());
            a.add(r);
        }
    }
    if (biff8_) add_word_record(a, biff_record::kFnGroupCount, 14);
    if (workbook_.Protection().is_protected) {
        add_word_record(a, biff_record::kProtect, 1);
        add_word_record(a, biff_record::kPassword, workbook_.Protection().password_hash);
    }
    add_word_record(a, biff_record::kBookBool, 0);

    const TXLSStyleXFs& styles = workbook_.Styles();
    // Fonts and XFs are written in output-list order, because the indexes in XF and STYLE records
    // count positions in those lists.
    for (int font : styles.Fonts().OutputList())
        add_font(a, *styles.Fonts().KeyAt(font), context);
    for (const auto& [id, text] : styles.NumFormats().CustomFormats()) {
        RecordBuilder r(biff_record::kFormat, 5 + 2 * text.size());
        r.u16(static_cast<std::uint32_t>(id));
        append_text(r, text, context, biff8_);
        a.add(r);
    }
    for (int xf : styles.OutputList())
        add_xf(a, *styles.KeyAt(xf), styles, context);
    for (const TXLSStyle& style : styles.Styles().Items())
        add_style(a, style, styles, context);

    // The palette always holds kCount entries, read from the workbook at positions 1 to kCount.
    RecordBuilder palette(biff_record::kPalette, 2 + 4 * TXLSColorManager::kCount);
    palette.u16(TXLSColorManager::kCount);
    for (int entry = 1; entry <= TXLSColorManager::kCount; ++entry)
        palette.u32(static_cast<std::uint32_t>(workbook_.GetPaletteColor(entry)));
    a.add(palette);

    if (biff8_) {
        RecordBuilder country(biff_record::kCountry, 4);
        country.u16(1).u16(1);
        a.add(country);
        RecordBuilder recalc(biff_record::kRecalcId, 8);
        recalc.u32(biff_record::kRecalcId).u32(0x00FFFFFF);
        a.add(recalc);
        // BIFF8 writes SST only when there are strings; BIFF5 writes none.
        if (workbook_.Strings().UniqueCount() > 0) write_shared_strings(a, workbook_.Strings());
    }
}

// BIFF8 names go into part B, which the BOUNDSHEET records in part A precede in the stream; EOF
// closes the globals.
void TXLSWriter::build_globals_b() {
    if (biff8_) {
        const WriterContext context = make_context();
        add_biff8_names(*globals_b_, context);
    }
    globals_b_->add_empty(biff_record::kEof);
}

void TXLSWriter::build_sheets_and_directory() {
    const WriterContext context = make_context();
    IXLSWorkSheets& sheets = workbook_.Worksheets();
    // For example, parts of 1000 and 200 bytes plus two 24-byte BOUNDSHEETs put the first sheet at
    // 1248, and the second at 1248 plus the first sheet's total.
    std::uint32_t position = globals_a_->length() + globals_b_->length();
    for (int i = 1; i <= sheets.Count(); ++i)
        position += boundsheet_size(*sheets.Item(i), context);

    for (int i = 1; i <= sheets.Count(); ++i) {
        SheetLists& lists = *sheets_[static_cast<std::size_t>(i - 1)];
        lists.position = position;
        // A failure inside a sheet is not passed on: the sheet keeps what was built.
        BuildSheet(context, *sheets.Item(i), lists);
        position += lists.total();
    }

    for (int i = 1; i <= sheets.Count(); ++i) {
        const IXLSWorksheet& sheet = *sheets.Item(i);
        RecordBuilder r(biff_record::kBoundSheet, 8 + 2 * sheet.Name().size());
        // The offset written here is the one fixed before BuildSheet ran; visibility is clamped to
        // 0 to 2, and the type byte is 0.
        r.u32(sheets_[static_cast<std::size_t>(i - 1)]->position)
            .u8(static_cast<std::uint32_t>(std::clamp(sheet.Visible(), 0, 2)))
            .u8(0);
        append_text(r, sheet.Name(), context, false);
        globals_a_->add(r);
    }
}

// Returns failure when WriteBiff has not run; otherwise it writes the lists in the order the
// offsets assumed and stops at the first failed write.
int TXLSWriter::WriteLists(CompoundStream& stream) {
    if (!globals_a_) return biff_codes::kFail;
    auto write = [&](const OutputList& list) { return list.list().write_to(stream); };
    if (write(*globals_a_) != biff_codes::kOk || write(*globals_b_) != biff_codes::kOk)
        return biff_codes::kFail;
    for (const auto& sheet : sheets_) {
        for (const OutputList* list :
             {&sheet->head, &sheet->settings, &sheet->cells, &sheet->drawings, &sheet->tail}) {
            if (write(*list) != biff_codes::kOk) return biff_codes::kFail;
        }
    }
    return biff_codes::kOk;
}

// Gives an empty vector before WriteBiff, and it skips null chunks.
std::vector<std::uint8_t> TXLSWriter::StreamBytes() const {
    std::vector<std::uint8_t> out;
    auto append = [&](const OutputList& list) {
        for (std::size_t i = 0; i < list.list().count(); ++i) {
            if (const TXLSBlob* chunk = list.list().chunk(i))
                out.insert(out.end(), chunk->bytes().begin(), chunk->bytes().end());
        }
    };
    if (!globals_a_) return out;
    append(*globals_a_);
    append(*globals_b_);
    for (const auto& sheet : sheets_) {
        for (const OutputList* list :
             {&sheet->head, &sheet->settings, &sheet->cells, &sheet->drawings, &sheet->tail})
            append(*list);
    }
    return out;
}

// Tries the four 30-bit RK forms in turn. First an integer in [-2^29, 2^29), for example 5
// becoming (5 << 2) | 2 = 22. Then a value that is exact in hundredths, for example 1.25 becoming
// (125 << 2) | 3 = 503. Then the upper 30 bits of the double, and last those bits of the value ×
// 100.
bool encode_rk(double value, std::uint32_t& rk) {
    constexpr double kTwo29 = 536870912.0;
    constexpr double kTwo31 = 2147483648.0;
    // Non-finite values and values of magnitude 2^31 or more never use RK.
    if (!std::isfinite(value) || std::fabs(value) >= kTwo31) return false;
    if (value == std::trunc(value) && value >= -kTwo29 && value < kTwo29) {
        rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) << 2) | 2U;
        return true;
    }
    const double hundredths = std::nearbyint(value * 100.0);
    if (hundredths >= -kTwo29 && hundredths < kTwo29 && hundredths / 100.0 == value) {
        rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(hundredths)) << 2) | 3U;
        return true;
    }
    constexpr std::uint64_t kLow34 = (std::uint64_t{1} << 34) - 1;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // When the low 34 bits are zero, the top 30 bits hold the double exactly, and bits 0 and 1 of
    // the RK stay 0 as the flags.
    if ((bits & kLow34) == 0) {
        rk = static_cast<std::uint32_t>(bits >> 32);
        return true;
    }
    // The value × 100 form is taken only when dividing the stored number by 100 gives the value
    // back exactly, so that no number changes on its way through the file.
    const double scaled = value * 100.0;
    const std::uint64_t scaled_bits = std::bit_cast<std::uint64_t>(scaled);
    if ((scaled_bits & kLow34) == 0 && scaled / 100.0 == value) {
        // Flag 1 marks the stored number as the value × 100.
        rk = static_cast<std::uint32_t>(scaled_bits >> 32) | 1U;
        return true;
    }
    // None of the four forms holds the value exactly.
    return false;
}
