// The workbook globals records of the reader: fonts, cell formats, number formats, styles, the
// palette, the sheet list, the shared strings, the code page and date system, window and
// protection values, and the built-in names (print areas and titles for their sheets, the others
// as names).
#include <algorithm>
#include <array>

#include "biff/biff_format.h"
#include "biff/biff_string.h"
#include "biff/built_in_names.h"
#include "biff/reader_strings.h"
#include "biff/result_codes.h"
#include "biff/xls_reader.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "workbook/cell_formats.h"
#include "workbook/defined_names.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace {

// A record body padded with zero bytes to a fixed size, for records whose fields sit at fixed
// offsets and that some writers cut short.
template <std::size_t N>
std::array<std::uint8_t, N> padded(std::span<const std::uint8_t> body) {
    // out{} zero-fills the array, so bytes past the end of a short body read as zero. A body
    // longer than N is cut to its first N bytes.
    std::array<std::uint8_t, N> out{};
    std::copy_n(body.begin(), std::min(N, body.size()), out.begin());
    return out;
}

// 8-bit text of `count` bytes at `at` in a code page; empty when the body is too short.
std::u16string text8(std::span<const std::uint8_t> b, std::size_t at, std::size_t count,
                     int code_page) {
    // Testing at against the size first, then comparing the bytes left with count, means at +
    // count is never computed and cannot overflow. For a 20-byte body, at 16 and count 5 fail
    // because only 4 bytes remain.
    if (at > b.size() || b.size() - at < count) return {};
    auto first = b.begin() + static_cast<std::ptrdiff_t>(at);
    return CodePage::to_utf16(std::string(first, first + static_cast<std::ptrdiff_t>(count)),
                              code_page);
}

// UTF-16LE text of `count` characters at `at`; empty when the body is too short.
std::u16string text16(std::span<const std::uint8_t> b, std::size_t at, std::size_t count) {
    // The same check in 2-byte units. With 9 bytes left, 9 / 2 = 4 characters fit, so count 5
    // returns empty while count 4 reads the 8 bytes from at.
    if (at > b.size() || (b.size() - at) / 2 < count) return {};
    std::u16string out(count, u'\0');
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(le::get_u16(b, at + 2 * i));
    return out;
}

// Builds one border edge from a line style and a palette index. The style is cut to its low byte,
// and the callers' 3- or 4-bit masks already fit in it.
TXLSStyleBorderLine line(std::uint32_t style, std::uint32_t color) {
    return {static_cast<std::uint8_t>(style), TXLSStyleColor::indexed(color)};
}

}  // namespace

int TXLSReader::on_ref_mode(const Record& r) {
    // Any nonzero first word becomes 1 and zero becomes 0.
    workbook_.SetReferenceStyle(le::get_u16(r.body, 0) != 0 ? 1 : 0);
    return biff_codes::kOk;
}

int TXLSReader::on_protect(const Record& r) {
    // Only the value 1 turns protection on. Any other value leaves whatever an earlier record set.
    if (le::get_u16(r.body, 0) == 1) workbook_.Protection().is_protected = true;
    return biff_codes::kOk;
}

int TXLSReader::on_password(const Record& r) {
    workbook_.Protection().password_hash = le::get_u16(r.body, 0);
    return biff_codes::kOk;
}

int TXLSReader::on_name(const Record& r) {
    const std::span<const std::uint8_t> b = r.body;
    // Bit 0x20 of the option word marks a built-in name. A body shorter than 2 bytes skips this
    // test and fails both size checks below, so it only adds a 0 entry.
    if (b.size() >= 2 && (le::get_u16(b, 0) & 0x20) == 0) {
        add_user_name(b);
        return biff_codes::kOk;
    }
    const bool biff8 = biff_version_ >= bof_version::kBiff8;
    // Built-in names other than print areas and titles (the filter range of a sheet, the macros
    // run on opening, ...) are kept as names under their own text.
    if (b.size() >= 16 && b[3] == 1) {
        // Only bodies whose byte 3 is 1 get here, and the code is one byte. In BIFF8, byte 14 must
        // be 0 and the code is byte 15, or else the code is -1. Earlier versions take byte 14
        // directly.
        const int code = biff8 ? (b[14] == 0 ? b[15] : -1) : b[14];
        if (code != 6 && code != 7 && !built_in_names::text(code).empty()) {
            add_user_name(b);
            // add_user_name is relied on to append the new name's number to name_numbers_, which
            // back() then reads. The rename replaces the stored text with the built-in text, and
            // kOption marks the name as built-in.
            if (TXLSDefinedName* name = workbook_.Names().Item(name_numbers_.back())) {
                workbook_.Names().Rename(name_numbers_.back(),
                                         std::u16string(built_in_names::text(code)));
                name->Options |= built_in_names::kOption;
            }
            return biff_codes::kOk;
        }
    }
    // Print areas and titles are kept as those of their sheets, known by their exact length;
    // formulas cannot name them.
    name_numbers_.push_back(0);
    if (b.size() < 15) return biff_codes::kOk;
    // The formula offset and area sizes give these lengths. In BIFF8, 16 + 11 = 27 for one area,
    // and 16 + 3 + 2 * 11 + 1 = 42 for two, where the 1 is the list operator. Earlier versions
    // give 15 + 21 = 36 and 15 + 3 + 42 + 1 = 61.
    const std::size_t one_area = biff8 ? 27 : 36, two_areas = biff8 ? 42 : 61;
    if (b.size() != one_area && b.size() != two_areas) return biff_codes::kOk;
    int code = b[14];
    if (biff8) {
        if (b[14] != 0) return biff_codes::kOk;
        code = b[15];
    }
    if (code != 6 && code != 7) return biff_codes::kOk;
    // Only code 7 may carry two areas; a two-area record with code 6 is dropped.
    if (b.size() == two_areas && code != 7) return biff_codes::kOk;
    // The word at offset 8 is a 1-based tab number. It indexes bound_sheets_, which on_bound_sheet
    // fills in record order, with 0 for sheets it did not keep.
    const int tab = le::get_u16(b, 8);
    if (tab < 1 || tab > static_cast<int>(bound_sheets_.size())) return biff_codes::kOk;
    const int sheet = bound_sheets_[static_cast<std::size_t>(tab - 1)];

    // The formula: one 3-D area, or a memory function, two areas and a list operator.
    const std::size_t formula = biff8 ? 16 : 15;
    const std::size_t area_size = biff8 ? 11 : 21;
    // The row limit of the version, used below to spot an area that spans every row.
    const int max_row = biff8 ? 0xFFFF : 0x3FFF;
    // Reads the bounds at fixed offsets inside one area. BIFF8 keeps the low 14 bits of each
    // column word. Earlier versions keep the low 14 bits of each row word and read the columns as
    // single bytes.
    auto add_area = [&](std::size_t at) {
        int first_row, last_row, first_col, last_col;
        if (biff8) {
            first_row = le::get_u16(b, at + 3);
            last_row = le::get_u16(b, at + 5);
            first_col = le::get_u16(b, at + 7) & 0x3FFF;
            last_col = le::get_u16(b, at + 9) & 0x3FFF;
        } else {
            first_row = le::get_u16(b, at + 15) & 0x3FFF;
            last_row = le::get_u16(b, at + 17) & 0x3FFF;
            first_col = b[at + 19];
            last_col = b[at + 20];
        }
        SystemName name{code, sheet, first_row, last_row, first_col, last_col};
        if (code == 7) {
            // For code 7, an area spanning every column keeps only its rows, with the columns set
            // to -1. Otherwise, an area spanning every row keeps only its columns. An area
            // spanning both is treated as all columns. Example: BIFF8 rows 0–0 and columns 0–255
            // give first_col = last_col = -1.
            const bool all_columns = first_col == 0 && last_col >= 0xFF;
            const bool all_rows = first_row == 0 && last_row >= max_row;
            if (all_columns) {
                name.first_col = name.last_col = -1;
            } else if (all_rows) {
                name.first_row = name.last_row = -1;
            }
        }
        system_names_.push_back(name);
    };
    if (b.size() == one_area) {
        add_area(formula);
    } else {
        // The 3 bytes skipped before the first area belong to the memory function, and the second
        // area follows the first directly. In BIFF8 the areas start at offsets 19 and 30.
        add_area(formula + 3);
        add_area(formula + 3 + area_size);
    }
    return biff_codes::kOk;
}

int TXLSReader::on_date_mode(const Record& r) {
    // Only the value 1 selects the 1904 date system.
    workbook_.SetDate1904(le::get_u16(r.body, 0) == 1);
    return biff_codes::kOk;
}

int TXLSReader::on_file_pass(const Record& r) {
    // The decryption status is returned unchanged, so a failing start reaches the caller of this
    // handler.
    return stream_.StartDecryption(r.body);
}

int TXLSReader::on_font(const Record& r) {
    const std::span<const std::uint8_t> b = r.body;
    TXLSStyleFonts& fonts = workbook_.Styles().Fonts();
    // The position is taken and the counter advanced before any check. A cut-short record still
    // uses its slot, so later fonts keep their positions in record order.
    const int position = font_count_++;
    const bool biff8 = biff_version_ >= bof_version::kBiff8;
    const std::size_t name_at = biff8 ? 16 : 15;
    bool complete = b.size() >= name_at;
    // Byte 14 is the name length in characters. In BIFF8, byte 15 equal to 1 marks UTF-16LE text
    // of two bytes per character.
    const std::size_t length = b.size() >= 15 ? b[14] : 0;
    const bool wide = biff8 && complete && b[15] == 1;
    // Example: a BIFF8 wide name of length 5 needs 10 bytes after offset 16, so the body must be
    // at least 26 bytes.
    if (complete) complete = b.size() - name_at >= (wide ? 2 * length : length);
    if (!complete) {
        // An incomplete record stores the default font at its slot and reports kFail.
        fonts.PutAt(position, fonts.DefaultKey());
        return biff_codes::kFail;
    }
    TXLSStyleFont font;
    font.Height = le::get_u16(b, 0);
    const std::uint16_t options = le::get_u16(b, 2);
    font.Italic = (options & 0x02) != 0;
    font.Strikeout = (options & 0x08) != 0;
    font.Outline = (options & 0x10) != 0;
    font.Shadow = (options & 0x20) != 0;
    font.Color = TXLSStyleColor::indexed(le::get_u16(b, 4));
    // Weights above 400 count as bold, so 401 is bold and 400 is not.
    font.Bold = le::get_u16(b, 6) > 400;
    const std::uint16_t escapement = le::get_u16(b, 8);
    font.Superscript = (escapement & 0x01) != 0;
    font.Subscript = (escapement & 0x02) != 0;
    font.Underline = b[10];
    font.Family = b[11];
    font.Charset = b[12];
    font.Name = wide ? text16(b, name_at, length) : text8(b, name_at, length, text_code_page());
    fonts.PutAt(position, font);
    return biff_codes::kOk;
}

int TXLSReader::on_window1(const Record& r) {
    // Both tab values are kept in reader members rather than written to the workbook here.
    active_tab_ = le::get_u16(r.body, 10);
    first_tab_ = le::get_u16(r.body, 12);
    return biff_codes::kOk;
}

int TXLSReader::on_code_page(const Record& r) {
    code_page_ = le::get_u16(r.body, 0);
    return biff_codes::kOk;
}

int TXLSReader::on_bound_sheet(const Record& r) {
    const std::span<const std::uint8_t> b = r.body;
    // Short records, sheet types that are not kept, and sheets past kMaxSheets still push 0 to
    // both lists. This keeps both lists aligned with record order, which the tab numbers in
    // on_name depend on.
    if (b.size() < 7) {
        bound_sheets_.push_back(0);
        bound_sheet_ids_.push_back(0);
        return biff_codes::kOk;
    }
    const std::uint8_t type = b[5];
    // Macro sheets and VB modules are not kept.
    if ((type != 0 && type != 2) || workbook_.Worksheets().Count() >= kMaxSheets) {
        bound_sheets_.push_back(0);
        bound_sheet_ids_.push_back(0);
        return biff_codes::kOk;
    }
    IXLSWorksheet* added = workbook_.Worksheets().Add();
    bound_sheets_.push_back(added->Index());
    bound_sheet_ids_.push_back(added->SheetId());
    std::size_t at = 6;
    added->SetName(
        ReadBiffString(b, at, true, biff_version_ >= bof_version::kBiff8, string_code_page()));
    // The low two bits of byte 4 are passed to SetVisible.
    added->SetVisible(b[4] & 0x03);
    return biff_codes::kOk;
}

int TXLSReader::on_palette(const Record& r) {
    // The declared count is capped by how many 4-byte entries the body holds. A count of 56 with a
    // 30-byte body reads 7 entries.
    const std::size_t count =
        std::min<std::size_t>(le::get_u16(r.body, 0), (r.body.size() - 2) / 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 4 * i;
        // Entries are numbered from 1. The first three bytes form a 24-bit value with the first
        // byte lowest, so bytes 0x10, 0x20, 0x30 give 0x302010.
        workbook_.SetPaletteColor(static_cast<int>(i + 1),
                                  r.body[at] + r.body[at + 1] * 256 + r.body[at + 2] * 65536);
    }
    return biff_codes::kOk;
}

int TXLSReader::on_xf(const Record& r) {
    // Padding to 20 bytes lets every fixed offset below be read from a short record, with missing
    // fields read as zero.
    const auto b = padded<20>(r.body);
    const std::span<const std::uint8_t> s(b);
    const bool biff8 = biff_version_ >= bof_version::kBiff8;
    TXLSStyleXFs& styles = workbook_.Styles();
    TXLSStyleXF xf;
    const int font = le::get_u16(s, 0);
    // For example, a stored 5 becomes 4, and a stored 3 stays 3.
    xf.Font = font > 4 ? font - 1 : font;  // BIFF files have no font 4
    xf.NumFormat = le::get_u16(s, 2);
    const std::uint16_t type = le::get_u16(s, 4);
    xf.Protection = static_cast<std::uint8_t>(type & 0x07);
    // The parent is the high 12 bits of the type word. The all-ones value 0xFFF marks a style XF
    // with no parent, stored as -1 plus the kProtectionStyleXF flag.
    const int parent = type >> 4;
    if (parent == 0xFFF) {
        xf.ParentXF = -1;
        xf.Protection |= kProtectionStyleXF;
    } else {
        xf.ParentXF = parent;
    }
    xf.HorizontalAlignment = b[6] & 0x07;
    xf.WrapText = (b[6] & 0x08) != 0;
    xf.VerticalAlignment = (b[6] >> 4) & 0x07;

    TXLSStyleBorder border;
    TXLSStyleFill fill;
    if (biff8) {
        xf.Rotation = b[7];
        xf.Indent = b[8] & 0x0F;
        xf.ShrinkToFit = (b[8] & 0x10) != 0;
        xf.ReadingOrder = static_cast<std::uint8_t>(b[8] >> 6);
        xf.UsedAttributes = static_cast<std::uint8_t>(b[9] >> 2);
        const std::uint32_t lines = le::get_u32(s, 10);
        const std::uint32_t colors = le::get_u32(s, 14);
        const std::uint16_t fill_colors = le::get_u16(s, 18);
        border.Left = line(lines & 0x0F, (lines >> 16) & 0x7F);
        border.Right = line((lines >> 4) & 0x0F, (lines >> 23) & 0x7F);
        border.Top = line((lines >> 8) & 0x0F, colors & 0x7F);
        border.Bottom = line((lines >> 12) & 0x0F, (colors >> 7) & 0x7F);
        border.Diagonal = line((colors >> 21) & 0x0F, (colors >> 14) & 0x7F);
        border.DiagonalDown = (lines & 0x40000000U) != 0;
        border.DiagonalUp = (lines & 0x80000000U) != 0;
        // The fill pattern is the top 6 bits of the second word.
        fill.Pattern = static_cast<std::uint8_t>(colors >> 26);
        fill.Foreground = TXLSStyleColor::indexed(fill_colors & 0x7F);
        fill.Background = TXLSStyleColor::indexed((fill_colors >> 7) & 0x7F);
    } else {
        // Versions before BIFF8 keep a 2-bit orientation, mapped through this table to a rotation,
        // so 2 becomes 90.
        static constexpr std::uint8_t kOrientation[4] = {0, 255, 90, 180};
        xf.Rotation = kOrientation[b[7] & 0x03];
        xf.UsedAttributes = static_cast<std::uint8_t>(b[7] >> 2);
        const std::uint32_t area = le::get_u32(s, 8);
        const std::uint32_t lines = le::get_u32(s, 12);
        fill.Foreground = TXLSStyleColor::indexed(area & 0x7F);
        fill.Background = TXLSStyleColor::indexed((area >> 7) & 0x7F);
        fill.Pattern = static_cast<std::uint8_t>((area >> 16) & 0x3F);
        // Versions before BIFF8 use 3-bit line styles, with the bottom edge packed into the area
        // word.
        border.Bottom = line((area >> 22) & 0x07, (area >> 25) & 0x7F);
        border.Top = line(lines & 0x07, (lines >> 9) & 0x7F);
        border.Left = line((lines >> 3) & 0x07, (lines >> 16) & 0x7F);
        border.Right = line((lines >> 6) & 0x07, (lines >> 23) & 0x7F);
    }
    // The border and fill are registered with the style collections, and the XF keeps the values
    // Register returns.
    xf.Border = styles.Borders().Register(-1, border);
    xf.Fill = styles.Fills().Register(-1, fill);
    // XFs are stored at consecutive positions in record order. xf_count_ also bounds the built-in
    // style check in on_style.
    styles.PutAt(xf_count_++, xf);
    return biff_codes::kOk;
}

int TXLSReader::on_sst(const Record& r) {
    shared_strings_.read(r.group, text_code_page());
    return biff_codes::kOk;
}

int TXLSReader::on_code_name(const Record& r) {
    std::size_t at = 0;
    // The code name is always read with the BIFF8 string flag set, whatever the file version.
    workbook_.CodeName() = ReadBiffString(r.body, at, false, true);
    return biff_codes::kOk;
}

int TXLSReader::on_style(const Record& r) {
    const std::span<const std::uint8_t> b = r.body;
    const std::uint16_t word = le::get_u16(b, 0);
    const int xf = word & 0x0FFF;
    TXLSStyleXFs& styles = workbook_.Styles();
    // Bit 15 marks a built-in style, whose id and level are bytes 2 and 3, and a level of 255
    // becomes -1. A style that names an XF not yet read is dropped.
    if (word & 0x8000) {
        if (xf >= xf_count_) return biff_codes::kOk;
        styles.Styles().Add({b[2], xf, b[3] == 255 ? -1 : b[3], {}});
        styles.AddUse(xf);
        return biff_codes::kOk;
    }
    std::u16string name;
    if (biff_version_ >= bof_version::kBiff8) {
        // BIFF8 user styles hold a 16-bit length at offset 2 and a flag at offset 4, where 1 means
        // UTF-16LE text from offset 5. Bodies shorter than 5 bytes leave the name empty.
        const std::size_t length = le::get_u16(b, 2);
        if (b.size() >= 5)
            name = b[4] == 1 ? text16(b, 5, length) : text8(b, 5, length, text_code_page());
    } else {
        name = text8(b, 3, b[2], text_code_page());  // a byte string right after the XF word
    }
    // An empty name, whether from a zero length or a cut-short body, adds no style and marks no XF
    // as used.
    if (!name.empty()) {
        styles.Styles().Add({-1, xf, -1, std::move(name)});
        styles.AddUse(xf);
    }
    return biff_codes::kOk;
}

int TXLSReader::on_format(const Record& r) {
    std::size_t at = 2;
    const bool biff8 = biff_version_ >= bof_version::kBiff8;
    workbook_.Styles().NumFormats().SetFormat(
        le::get_u16(r.body, 0), ReadBiffString(r.body, at, !biff8, biff8, string_code_page()));
    return biff_codes::kOk;
}
