#include "biff/writer_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "biff/biff_format.h"
#include "platform/code_page.h"
#include "workbook/cell_formats.h"
#include "workbook/palette.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace biff_writer {

namespace {

// Build and year of the writing application in BOF, and the BIFF8 file history flags and lowest
// version that can read the file.
constexpr std::uint16_t kBiff8Build = 6319;
constexpr std::uint16_t kBiff8Year = 1997;
constexpr std::uint32_t kBiff8History = 0x000080C9;
constexpr std::uint32_t kBiff8LowestVersion = 0x00000106;
constexpr std::uint16_t kBiff5Build = 2412;
constexpr std::uint16_t kBiff5Year = 1993;

}  // namespace

void add_bof(OutputList& list, bool biff8, std::uint16_t type) {
    RecordBuilder r(biff_record::kBof, biff8 ? 16 : 8);
    if (biff8) {
        r.u16(bof_version::kBiff8)
            .u16(type)
            .u16(kBiff8Build)
            .u16(kBiff8Year)
            .u32(kBiff8History)
            .u32(kBiff8LowestVersion);
    } else {
        r.u16(bof_version::kBiff5).u16(type).u16(kBiff5Build).u16(kBiff5Year);
    }
    list.add(r);
}

void add_biff5_extern_sheets(OutputList& list, const WriterContext& context) {
    IXLSWorkSheets& sheets = context.workbook.Worksheets();
    RecordBuilder count(biff_record::kExternCount, 2);
    count.u16(static_cast<std::uint32_t>(sheets.Count() + 1));
    list.add(count);
    for (int i = 1; i <= sheets.Count(); ++i) {
        // The length byte counts the name; the byte 3 before it marks a sheet of this workbook.
        std::string name = eight_bit_text(sheets.Item(i)->Name(), context.code_page, 255);
        RecordBuilder r(biff_record::kExternSheet, 2 + name.size());
        r.u8(static_cast<std::uint32_t>(name.size())).u8(3).text8(name);
        list.add(r);
    }
    RecordBuilder own(biff_record::kExternSheet, 2);
    own.u8(1).u8(4);
    list.add(own);
}

std::string eight_bit_text(std::u16string_view text, int code_page, std::size_t max_bytes) {
    // Every character takes at least one byte, so no more than max_bytes characters can fit.
    std::u16string_view part = text.substr(0, std::min(text.size(), max_bytes));
    std::string bytes = CodePage::from_utf16(part, code_page);
    while (bytes.size() > max_bytes && !part.empty()) {
        std::size_t cut = part.size() - 1;
        // Never leave half of a surrogate pair behind.
        if (cut > 0 && part[cut] >= 0xDC00 && part[cut] <= 0xDFFF) --cut;
        part = part.substr(0, cut);
        bytes = CodePage::from_utf16(part, code_page);
    }
    return bytes;
}

std::u16string carriage_returns(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u'\r';
            ++i;
        } else if (text[i] == u'\n') {
            out += u'\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The colours behind the theme colour numbers of the standard office theme, as 0xRRGGBB. The
// first two pairs are swapped against the theme's own order: theme colour 0 is the light
// background, 1 the dark text.
constexpr std::array<std::uint32_t, 12> kThemeColors = {
    0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
    0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080,
};

struct Rgb {
    double red, green, blue;
};

Rgb tinted(Rgb c, double tint) {
    auto channel = [tint](double v) { return tint < 0 ? v * (1 + tint) : v + (255 - v) * tint; };
    tint = std::clamp(tint, -1.0, 1.0);
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

}  // namespace

std::uint16_t palette_index(const TXLSStyleColor& color, const TXLSWorkbook& workbook) {
    Rgb wanted{};
    switch (color.Kind) {
        case StyleColorKind::Indexed:
            return static_cast<std::uint16_t>(std::min<std::uint32_t>(color.Value, 0x7FFF));
        case StyleColorKind::RGB:  // 0x00BBGGRR
            wanted = {static_cast<double>(color.Value & 0xFF),
                      static_cast<double>((color.Value >> 8) & 0xFF),
                      static_cast<double>((color.Value >> 16) & 0xFF)};
            break;
        case StyleColorKind::Theme: {
            const std::uint32_t rgb = kThemeColors[color.Value % kThemeColors.size()];
            wanted = {static_cast<double>((rgb >> 16) & 0xFF),
                      static_cast<double>((rgb >> 8) & 0xFF), static_cast<double>(rgb & 0xFF)};
            break;
        }
    }
    wanted = tinted(wanted, color.Tint);
    int best_entry = 1;
    double best = std::numeric_limits<double>::max();
    for (int entry = 1; entry <= TXLSColorManager::kCount; ++entry) {
        const int c = workbook.GetPaletteColor(entry);
        const double dr = (c & 0xFF) - wanted.red;
        const double dg = ((c >> 8) & 0xFF) - wanted.green;
        const double db = ((c >> 16) & 0xFF) - wanted.blue;
        const double distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            best_entry = entry;
        }
    }
    return static_cast<std::uint16_t>(best_entry + 7);  // entry 1 is colour index 8
}

}  // namespace biff_writer
