/*
 * Reads the styles part into the workbook's format lists. Handle picks the reader for each known
 * list element, read_list walks that list's entries, and each entry reader starts from fixed
 * defaults, overrides them from attributes and child elements, and stores the result at the
 * position xlsx_positions gives. Every name check goes through names_, which Handle sets on each
 * call. Style formats raise style_xf_max_, and cell formats are placed after it, so cellStyleXfs
 * has to be read before cellXfs. Colours given as ARGB hex are stored as 0x00BBGGRR.
 */
#include "xlsx/xlsx_styles_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "workbook/workbook.h"
#include "xlsx/result_codes.h"

using namespace xml_access;

namespace {

// Linear search for the first entry whose name equals the text. For example, "mediumGray" in
// kPatterns gives 2, and an unknown name gives the fallback.
template <std::size_t N>
int code_of(std::string_view text, const std::pair<std::string_view, int> (&table)[N],
            int fallback) {
    for (const auto& [name, code] : table)
        if (text == name) return code;
    return fallback;
}

constexpr std::pair<std::string_view, int> kPatterns[] = {
    {"none", 0},           {"solid", 1},          {"mediumGray", 2},   {"darkGray", 3},
    {"lightGray", 4},      {"darkHorizontal", 5}, {"darkVertical", 6}, {"darkDown", 7},
    {"darkUp", 8},         {"darkGrid", 9},       {"darkTrellis", 10}, {"lightHorizontal", 11},
    {"lightVertical", 12}, {"lightDown", 13},     {"lightUp", 14},     {"lightGrid", 15},
    {"lightTrellis", 16},  {"gray125", 17},       {"gray0625", 18}};

constexpr std::pair<std::string_view, int> kLineStyles[] = {{"none", 0},
                                                            {"thin", 1},
                                                            {"medium", 2},
                                                            {"dashed", 3},
                                                            {"dotted", 4},
                                                            {"thick", 5},
                                                            {"double", 6},
                                                            {"hair", 7},
                                                            {"mediumDashed", 8},
                                                            {"dashDot", 9},
                                                            {"mediumDashDot", 10},
                                                            {"dashDotDot", 11},
                                                            {"mediumDashDotDot", 12},
                                                            {"slantDashDot", 13}};

constexpr std::pair<std::string_view, int> kHorizontal[] = {
    {"general", 0}, {"left", 1},    {"center", 2},           {"right", 3},
    {"fill", 4},    {"justify", 5}, {"centerContinuous", 6}, {"distributed", 7}};

constexpr std::pair<std::string_view, int> kVertical[] = {
    {"top", 0}, {"center", 1}, {"bottom", 2}, {"justify", 3}, {"distributed", 4}};

// The two accounting underlines take 33 and 34, so the codes are not contiguous.
constexpr std::pair<std::string_view, int> kUnderline[] = {
    {"none", 0}, {"single", 1}, {"double", 2}, {"singleAccounting", 33}, {"doubleAccounting", 34}};

// Gives a view of the attribute's UTF-8 value, or the fallback when the attribute is absent; every
// caller compares the result at once and never stores it.
std::string_view utf8_or(const TXMLReader& reader, std::string_view name,
                         std::string_view fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    return a ? a->value_utf8() : fallback;
}

// Clamps before narrowing so out-of-range values saturate instead of wrapping: 300 gives 255 and
// -1 gives 0.
std::uint8_t small(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// An ARGB (or RGB) value as 0x00BBGGRR.
std::uint32_t bgr_of(std::uint32_t argb) {
    // The alpha byte is dropped. For example, 0xFF112233 gives red 0x11, green 0x22 and blue 0x33,
    // which combine to 0x00332211.
    const std::uint32_t red = (argb >> 16) & 0xFF;
    const std::uint32_t green = (argb >> 8) & 0xFF;
    const std::uint32_t blue = argb & 0xFF;
    return red | green << 8 | blue << 16;
}

// The local name of a child element through the part's namespaces.
std::string_view local_of(const TXMLReader& reader, const PartNamespaces& names) {
    return names.local(reader.Name());
}

// Reserved model formats of the built-in styles Normal, Comma, Currency, Percent, Comma [0] and
// Currency [0] (ids 0, 3 to 7).
int reserved_format(int builtin_id) {
    // Any other id answers -1, which read_cell_style treats as not reserved; id 0 answers 0, which
    // it never copies to.
    switch (builtin_id) {
        case 0:
            return 0;
        case 3:
            return 19;
        case 4:
            return 16;
        case 5:
            return 18;
        case 6:
            return 20;
        case 7:
            return 17;
        default:
            return -1;
    }
}

}  // namespace

// Both members refer into the workbook, which must outlive this reader.
TXLSXStylesReader::TXLSXStylesReader(TXLSWorkbook& workbook)
    : workbook_(workbook), xfs_(workbook.Styles()) {}

std::optional<int> TXLSXStylesReader::Handle(TXMLReader& reader, const PartNamespaces& names,
                                             std::string_view local_name) {
    // Every local_of call made by the entry readers below reads this pointer, so it is set before
    // any of them runs.
    names_ = &names;
    if (local_name == "numFmts")
        return read_list(reader, "numFmt", [&](int) { read_num_format(reader); });
    if (local_name == "fonts")
        return read_list(reader, "font", [&](int i) { read_font(reader, i); });
    if (local_name == "fills")
        return read_list(reader, "fill", [&](int i) { read_fill(reader, i); });
    if (local_name == "borders")
        return read_list(reader, "border", [&](int i) { read_border(reader, i); });
    // Style formats have to come before cell formats, because read_xf places each cell format
    // using the style_xf_max_ reached so far.
    if (local_name == "cellStyleXfs")
        return read_list(reader, "xf", [&](int i) { read_xf(reader, i, true); });
    if (local_name == "cellXfs")
        return read_list(reader, "xf", [&](int i) { read_xf(reader, i, false); });
    if (local_name == "cellStyles")
        return read_list(reader, "cellStyle", [&](int) { read_cell_style(reader); });
    // The palette has no count, so it never answers -1.
    if (local_name == "colors") return read_colors(reader);
    // Answering nothing makes read_part go on inside the element, so lists nested deeper are still
    // found.
    return std::nullopt;
}

// The entries of a counted list. With a "count", exactly that many entries are read and each must
// come next: one missing, or another element in between, ends the reading with -1. A list without
// "count", which the schema allows, has all its entries read. Whatever else the list holds is
// passed over, so the reader ends on the list's end element.
template <class ReadEntry>
int TXLSXStylesReader::read_list(TXMLReader& reader, std::string_view entry, ReadEntry read_entry) {
    const TXMLAttribute* count_attribute = reader.Attribute("count");
    const bool counted = count_attribute != nullptr;
    // For example, count="3" with only two font children reads both and then answers -1. Count="2"
    // with three fonts reads two, and the third is passed over.
    const int count = counted ? count_attribute->as_integer() : 0;
    int read = 0;
    bool stopped = false;
    for_each_child(reader, [&] {
        // Once the count is reached or a foreign element has stopped a counted list, every
        // remaining child is passed over, not read.
        if (stopped || (counted && read >= count)) return false;
        if (local_of(reader, *names_) != entry) {
            // Without a count, a foreign element is only skipped, and entries after it are still
            // read.
            stopped = counted;
            return false;
        }
        read_entry(read);
        ++read;
        return true;
    });
    return counted && read < count ? -1 : 1;
}

void TXLSXStylesReader::read_num_format(TXMLReader& reader) {
    // Both attributes are required, so a missing one raises before anything is stored. read_to_end
    // then leaves the reader on the entry's end element, as read_list expects.
    const int id = required_integer(reader, "numFmtId");
    const std::u16string code = required_text(reader, "formatCode");
    xfs_.NumFormats().SetFormat(id, code);
    read_to_end(reader);
}

TXLSStyleColor TXLSXStylesReader::read_color(const TXMLReader& reader,
                                             std::uint32_t default_index) const {
    TXLSStyleColor color;
    // Precedence is indexed, then rgb, then theme, then the caller's default index. Tint is read
    // for every kind and is 0 when absent.
    if (const TXMLAttribute* indexed = reader.Attribute("indexed")) {
        color.Kind = StyleColorKind::Indexed;
        color.Value = static_cast<std::uint32_t>(indexed->as_integer());
    } else if (reader.HasAttribute("rgb")) {
        color.Kind = StyleColorKind::RGB;
        // The presence check makes the fallback 0 unreachable, and malformed hex raises.
        color.Value = bgr_of(hex_or(reader, "rgb", 0));
    } else if (const TXMLAttribute* theme = reader.Attribute("theme")) {
        color.Kind = StyleColorKind::Theme;
        color.Value = static_cast<std::uint32_t>(theme->as_integer());
    } else {
        color.Kind = StyleColorKind::Indexed;
        color.Value = default_index;
    }
    color.Tint = float_or(reader, "tint", 0);
    return color;
}

void TXLSXStylesReader::read_font(TXMLReader& reader, int index) {
    TXLSStyleFont font;
    // Defaults for a font with no children: Calibri, height 220 twentieths of a point (11 pt),
    // automatic colour.
    font.Name = u"Calibri";
    font.Height = 220;
    font.Color = TXLSStyleColor::indexed(kAutomaticColor);
    for_each_child(reader, [&] {
        const std::string_view name = local_of(reader, *names_);
        if (name == "name") {
            font.Name = required_text(reader, "val");
        } else if (name == "sz") {
            const double points = required_float(reader, "val");
            // Points become twentieths: 10.5 gives 210. The clamp keeps the cast in range, so 2000
            // pt gives 32767.
            font.Height =
                static_cast<std::int32_t>(std::clamp(std::round(points * 20), 0.0, 32767.0));
        } else if (name == "family") {
            font.Family = small(required_integer(reader, "val"));
        } else if (name == "charset") {
            font.Charset = small(required_integer(reader, "val"));
        } else if (name == "b") {
            // A flag element without "val" means on, so a bare b turns bold on.
            font.Bold = boolean_or(reader, "val", true);
        } else if (name == "i") {
            font.Italic = boolean_or(reader, "val", true);
        } else if (name == "outline") {
            font.Outline = boolean_or(reader, "val", true);
        } else if (name == "shadow") {
            font.Shadow = boolean_or(reader, "val", true);
        } else if (name == "strike") {
            font.Strikeout = boolean_or(reader, "val", true);
        } else if (name == "color") {
            font.Color = read_color(reader, kAutomaticColor);
        } else if (name == "vertAlign") {
            // Baseline sets neither flag, and the flags are only ever set, never cleared.
            const std::string_view align = utf8_or(reader, "val", "baseline");
            if (align == "subscript") font.Subscript = true;
            if (align == "superscript") font.Superscript = true;
        } else if (name == "u") {
            // A bare u means single underline, and an unknown value keeps the current code.
            font.Underline =
                small(code_of(utf8_or(reader, "val", "single"), kUnderline, font.Underline));
        } else {
            // Any other child, such as one from another namespace, is passed over.
            return false;
        }
        read_to_end(reader);
        return true;
    });
    if (index == 0) {
        // The first font stands for all four fixed fonts and is the list's default.
        for (int i = 0; i < 4; ++i)
            xfs_.Fonts().PutAt(i, font);
        xfs_.Fonts().SetDefaultKey(font);
    } else {
        // For example, XLSX font 1 goes to model font 4.
        xfs_.Fonts().PutAt(xlsx_positions::font(index), font);
    }
}

void TXLSXStylesReader::read_fill(TXMLReader& reader, int index) {
    TXLSStyleFill fill;
    // A fill whose first child is not a pattern fill keeps pattern 0 and these colours.
    fill.Pattern = 0;
    fill.Background = TXLSStyleColor::indexed(65);
    fill.Foreground = TXLSStyleColor::indexed(64);
    bool first = true;
    for_each_child(reader, [&] {
        // Only a pattern fill as the first child counts; a gradient fill leaves no pattern.
        const bool pattern = first && local_of(reader, *names_) == "patternFill";
        first = false;
        // Children after the first are passed over as well.
        if (!pattern) return false;
        fill.Pattern = small(code_of(utf8_or(reader, "patternType", "none"), kPatterns, 0));
        for_each_child(reader, [&] {
            const std::string_view name = local_of(reader, *names_);
            if (name == "bgColor") {
                fill.Background = read_color(reader, 64);
            } else if (name == "fgColor") {
                fill.Foreground = read_color(reader, 65);
            } else {
                return false;
            }
            read_to_end(reader);
            return true;
        });
        return true;
    });
    // Fills are stored at their XLSX index as-is, and read_xf uses "fillId" unchanged to match.
    xfs_.Fills().PutAt(index, fill);
}

void TXLSXStylesReader::read_border(TXMLReader& reader, int index) {
    TXLSStyleBorder border;
    // The diagonal flags sit on the border element itself, not on the diagonal line.
    border.DiagonalUp = boolean_or(reader, "diagonalUp", false);
    border.DiagonalDown = boolean_or(reader, "diagonalDown", false);
    for_each_child(reader, [&] {
        const std::string_view name = local_of(reader, *names_);
        // Only these five child names are read, and any other is passed over.
        TXLSStyleBorderLine* line = name == "left"       ? &border.Left
                                    : name == "right"    ? &border.Right
                                    : name == "top"      ? &border.Top
                                    : name == "bottom"   ? &border.Bottom
                                    : name == "diagonal" ? &border.Diagonal
                                                         : nullptr;
        if (!line) return false;
        line->Style = small(code_of(utf8_or(reader, "style", "none"), kLineStyles, 0));
        // The colour is reset first, so a line with no color child gets indexed 64.
        line->Color = TXLSStyleColor::indexed(64);
        for_each_child(reader, [&] {
            if (local_of(reader, *names_) != "color") return false;
            line->Color = read_color(reader, 64);
            read_to_end(reader);
            return true;
        });
        return true;
    });
    xfs_.Borders().PutAt(index, border);
}

void TXLSXStylesReader::read_xf(TXMLReader& reader, int index, bool style) {
    TXLSStyleXF xf;
    xf.NumFormat = integer_or(reader, "numFmtId", 0);
    // Only the font id is remapped; border and fill ids stay as read, matching where read_border
    // and read_fill store them.
    xf.Font = xlsx_positions::font(integer_or(reader, "fontId", 0));
    xf.Border = integer_or(reader, "borderId", 0);
    xf.Fill = integer_or(reader, "fillId", 0);
    // Style formats have no parent (-1). A cell format's xfId is mapped like a style index, so
    // xfId 2 points at model format 22.
    xf.ParentXF = style ? -1 : xlsx_positions::style_format(integer_or(reader, "xfId", 0));
    // Each absent apply flag leaves its bit clear.
    std::uint8_t used = 0;
    if (boolean_or(reader, "applyNumberFormat", false)) used |= kUsedNumFormat;
    if (boolean_or(reader, "applyFont", false)) used |= kUsedFont;
    if (boolean_or(reader, "applyFill", false)) used |= kUsedFill;
    if (boolean_or(reader, "applyBorder", false)) used |= kUsedBorder;
    if (boolean_or(reader, "applyAlignment", false)) used |= kUsedAlignment;
    if (boolean_or(reader, "applyProtection", false)) used |= kUsedProtection;
    xf.UsedAttributes = used;
    // Without a protection child the format is locked and not hidden.
    xf.Protection = kProtectionLocked;
    for_each_child(reader, [&] {
        const std::string_view name = local_of(reader, *names_);
        if (name == "alignment") {
            xf.HorizontalAlignment =
                small(code_of(utf8_or(reader, "horizontal", "general"), kHorizontal, 0));
            xf.VerticalAlignment =
                small(code_of(utf8_or(reader, "vertical", "bottom"), kVertical, 2));
            xf.Indent = small(integer_or(reader, "indent", 0));
            xf.ReadingOrder = small(integer_or(reader, "readingOrder", 0));
            xf.RelativeIndent = integer_or(reader, "relativeIndent", 0);
            xf.Rotation = small(integer_or(reader, "textRotation", 0));
            xf.JustifyLastLine = boolean_or(reader, "justifyLastLine", false);
            xf.ShrinkToFit = boolean_or(reader, "shrinkToFit", false);
            xf.WrapText = boolean_or(reader, "wrapText", false);
        } else if (name == "protection") {
            xf.Protection = static_cast<std::uint8_t>(
                (boolean_or(reader, "locked", true) ? kProtectionLocked : 0) |
                (boolean_or(reader, "hidden", false) ? kProtectionHidden : 0));
        } else {
            return false;
        }
        read_to_end(reader);
        return true;
    });
    // For example, style formats 0 to 2 are stored at 0, 21 and 22 with style_xf_max_ 2. Cell
    // format 1 then goes to 1 + 2 + 20 = 23, and cell format 0 goes to the default cell format
    // position.
    if (style) {
        xf.Protection |= kProtectionStyleXF;
        style_xf_max_ = std::max(style_xf_max_, index);
        xfs_.PutAt(xlsx_positions::style_format(index), xf);
    } else {
        xfs_.PutAt(xlsx_positions::cell_format(index, style_xf_max_), xf);
        // Each cell format adds one use to its parent style format.
        xfs_.AddUse(xf.ParentXF);
    }
}

void TXLSXStylesReader::read_cell_style(TXMLReader& reader) {
    TXLSStyle named;
    // Without "name" the style gets an empty name.
    named.Name = text_or(reader, "name");
    named.BuiltInId = integer_or(reader, "builtinId", -1);
    const bool custom = boolean_or(reader, "customBuiltin", false);
    named.OutlineLevel = integer_or(reader, "iLevel", -1);
    named.XF = xlsx_positions::style_format(integer_or(reader, "xfId", 0));
    const int reserved = reserved_format(named.BuiltInId);
    // A built-in with a reserved format is listed only when customised. For example, an
    // uncustomised Comma (builtinId 3) is not added, and neither is Normal (0).
    if (custom || reserved < 0) {
        xfs_.Styles().Add(named);
        xfs_.AddUse(named.XF);
    }
    // For example, Comma with xfId 1 refers to model format 21; since 21 differs from reserved 19,
    // format 21 is copied to position 19. Nothing is copied when KeyAt finds no format.
    if (reserved > 0 && reserved != named.XF) {
        if (const TXLSStyleXF* format = xfs_.KeyAt(named.XF)) {
            // The copy is taken by value before PutAt writes into the same list.
            const TXLSStyleXF copy = *format;
            xfs_.PutAt(reserved, copy);
        }
    }
    read_to_end(reader);
}

int TXLSXStylesReader::read_colors(TXMLReader& reader) {
    for_each_child(reader, [&] {
        if (local_of(reader, *names_) != "indexedColors") return false;
        // The index counts only rgbColor entries; any other child is passed over without advancing
        // it.
        int index = 0;
        for_each_child(reader, [&] {
            if (local_of(reader, *names_) != "rgbColor") return false;
            // Colour index k is palette entry k - 7: indexes 0 to 7 are fixed colours.
            workbook_.SetPaletteColor(index - 7,
                                      static_cast<int>(bgr_of(hex_or(reader, "rgb", 0))));
            ++index;
            read_to_end(reader);
            return true;
        });
        return true;
    });
    return 1;
}
