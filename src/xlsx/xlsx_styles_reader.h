// The styles part of an .xlsx package ("/xl/styles.xml"): number formats, fonts, fills, borders,
// style formats, cell formats, named styles and the indexed colour palette, put into the
// workbook's format lists at the positions of the BIFF numbering, which reserves 21 formats.
#pragma once

#include <optional>
#include <string_view>

#include "workbook/cell_formats.h"
#include "xlsx/xml_access.h"
#include "xlsx/xml_reader.h"

class TXLSWorkbook;

// Where XLSX indexes go in the model's lists.
namespace xlsx_positions {
// Font 0 fills model fonts 0 to 3; font i >= 1 is model font i + 3, and so is a "fontId".
inline int font(int index) {
    return index <= 0 ? index : index + 3;
}
// Style format 0 is model format 0, style format i >= 1 is i + 20; so is a cell format's "xfId".
inline int style_format(int index) {
    return index <= 0 ? index : index + 20;
}
// Cell format 0 is model format 15; cell format i >= 1 is i + StyleXFMax + 20, and so is the "s"
// or "style" of a cell, row or column.
inline int cell_format(int index, int style_xf_max) {
    return index <= 0 ? TXLSStyleXFs::kDefaultCellXF : index + style_xf_max + 20;
}
}  // namespace xlsx_positions

class TXLSXStylesReader {
public:
    explicit TXLSXStylesReader(TXLSWorkbook& workbook);

    // Reads the styles element the reader is on ("numFmts", "fonts", "fills", "borders",
    // "cellStyleXfs", "cellXfs", "cellStyles" or "colors", by its local name) through its end:
    // 1, or -1 when a counted list holds fewer entries than its "count". Nothing for any other
    // name. A required attribute that is missing or a number that does not convert raises.
    std::optional<int> Handle(TXMLReader& reader, const xml_access::PartNamespaces& names,
                              std::string_view local_name);

    // The highest style format index read so far; fixes where cell formats are placed.
    int StyleXFMax() const { return style_xf_max_; }

private:
    template <class ReadEntry>
    int read_list(TXMLReader& reader, std::string_view entry, ReadEntry read_entry);
    void read_num_format(TXMLReader& reader);
    void read_font(TXMLReader& reader, int index);
    void read_fill(TXMLReader& reader, int index);
    void read_border(TXMLReader& reader, int index);
    void read_xf(TXMLReader& reader, int index, bool style);
    void read_cell_style(TXMLReader& reader);
    int read_colors(TXMLReader& reader);
    TXLSStyleColor read_color(const TXMLReader& reader, std::uint32_t default_index) const;

    TXLSWorkbook& workbook_;
    TXLSStyleXFs& xfs_;
    const xml_access::PartNamespaces* names_ = nullptr;
    int style_xf_max_ = 0;
};
