// Cell formats of a workbook: the keys of the format tables (XF, font, border, fill), their keyed
// lists, the named styles, and TXLSStyleXFs, which owns them all with the number formats and
// resolves an XF's attributes through its parent style.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/keyed_list.h"
#include "workbook/number_formats.h"

enum class StyleColorKind : std::uint8_t { Indexed = 0, Theme = 1, RGB = 2 };

// A colour of a format (TXLSStyleColor): a palette index, a theme colour or 0x00BBGGRR.
struct TXLSStyleColor {
    StyleColorKind Kind = StyleColorKind::Indexed;
    std::uint32_t Value = 0;
    double Tint = 0;

    static TXLSStyleColor indexed(std::uint32_t index) {
        return {StyleColorKind::Indexed, index, 0};
    }
    friend bool operator==(const TXLSStyleColor&, const TXLSStyleColor&) = default;
    std::size_t hash() const;
};

constexpr std::uint32_t kAutomaticColor = 0x7FFF;  // palette index of the automatic font colour

struct TXLSStyleFont {
    std::u16string Name = u"Arial";
    std::int32_t Height = 200;  // twips (points × 20)
    TXLSStyleColor Color = TXLSStyleColor::indexed(kAutomaticColor);
    bool Bold = false;
    bool Italic = false;
    bool Strikeout = false;
    bool Outline = false;
    bool Shadow = false;
    bool Superscript = false;
    bool Subscript = false;
    std::uint8_t Underline = 0;  // 0 none, 1 single, 2 double, 33/34 accounting
    std::uint8_t Family = 0;
    std::uint8_t Charset = 0;

    friend bool operator==(const TXLSStyleFont&, const TXLSStyleFont&) = default;
    std::size_t hash() const;
};

struct TXLSStyleBorderLine {
    std::uint8_t Style = 0;  // 0 none, 1 thin, 2 medium, ... 13 slant dash-dot
    TXLSStyleColor Color = TXLSStyleColor::indexed(64);

    friend bool operator==(const TXLSStyleBorderLine&, const TXLSStyleBorderLine&) = default;
};

struct TXLSStyleBorder {
    TXLSStyleBorderLine Left, Right, Top, Bottom, Diagonal;
    bool DiagonalUp = false;
    bool DiagonalDown = false;

    friend bool operator==(const TXLSStyleBorder&, const TXLSStyleBorder&) = default;
    std::size_t hash() const;
};

struct TXLSStyleFill {
    std::uint8_t Pattern = 0;  // 0 none, 1 solid, ... 17 12.5 % grey, 18 6.25 % grey
    TXLSStyleColor Foreground = TXLSStyleColor::indexed(64);
    TXLSStyleColor Background = TXLSStyleColor::indexed(65);

    friend bool operator==(const TXLSStyleFill&, const TXLSStyleFill&) = default;
    std::size_t hash() const;
};

// Bits of TXLSStyleXF::UsedAttributes (the XF record's bits 2 to 7 shifted down by two).
constexpr std::uint8_t kUsedNumFormat = 0x01;
constexpr std::uint8_t kUsedFont = 0x02;
constexpr std::uint8_t kUsedAlignment = 0x04;
constexpr std::uint8_t kUsedBorder = 0x08;
constexpr std::uint8_t kUsedFill = 0x10;
constexpr std::uint8_t kUsedProtection = 0x20;
// Bits of TXLSStyleXF::Protection.
constexpr std::uint8_t kProtectionLocked = 0x01;
constexpr std::uint8_t kProtectionHidden = 0x02;
constexpr std::uint8_t kProtectionStyleXF = 0x04;

// One cell format. The alignment fields carry the values of the XLSX alignment attributes.
struct TXLSStyleXF {
    std::int32_t Font = 0;
    std::int32_t NumFormat = 0;
    std::int32_t Border = 0;
    std::int32_t Fill = 0;
    std::int32_t ParentXF = 0;  // -1 for a style XF
    std::uint8_t ReadingOrder = 0;
    bool ShrinkToFit = false;
    std::uint8_t Indent = 0;
    std::int32_t RelativeIndent = 0;
    std::uint8_t Rotation = 0;  // 255 stacked
    bool WrapText = false;
    std::uint8_t VerticalAlignment = 2;  // 0 top, 1 center, 2 bottom, 3 justify, 4 distributed
    std::uint8_t HorizontalAlignment = 0;
    bool JustifyLastLine = false;
    std::uint8_t Protection = 0;
    std::uint8_t UsedAttributes = 0;

    bool is_style() const { return (Protection & kProtectionStyleXF) != 0; }
    friend bool operator==(const TXLSStyleXF&, const TXLSStyleXF&) = default;
    std::size_t hash() const;
};

class TXLSStyleFonts : public TXLSObjectKeyList<TXLSStyleFont> {
public:
    TXLSStyleFonts();  // FixedCount 4, default font Arial 10 points
    // After CreateReferredList: the index FONT-referring records use; the output position − 1
    // for output positions 1 to 4 and the output position itself from 5 on (BIFF has no font
    // 4); 0 for a font left out.
    int FontOutputIndex(int font) const;
};

class TXLSStyleBorders : public TXLSObjectKeyList<TXLSStyleBorder> {
public:
    TXLSStyleBorders();  // FixedCount 0, no borders
};

class TXLSStyleFills : public TXLSObjectKeyList<TXLSStyleFill> {
public:
    TXLSStyleFills();  // FixedCount 2, no fill
};

// A named style; BuiltInId -1 for a user style, which has a Name. OutlineLevel -1 for none.
struct TXLSStyle {
    int BuiltInId = -1;
    int XF = 0;
    int OutlineLevel = -1;
    std::u16string Name;

    friend bool operator==(const TXLSStyle&, const TXLSStyle&) = default;
};

class TXLSStyles {
public:
    void Add(const TXLSStyle& style) { items_.push_back(style); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TXLSStyle& Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
    const std::vector<TXLSStyle>& Items() const { return items_; }
    void Clear() { items_.clear(); }

private:
    std::vector<TXLSStyle> items_;
};

// The cell format list of a workbook. In every attribute operation the XF index 0 stands for 15,
// the default cell format. An XF index without a format reads as a new default cell format.
class TXLSStyleXFs : public TXLSObjectKeyList<TXLSStyleXF> {
public:
    static constexpr int kDefaultCellXF = 15;
    static constexpr int kDefaultFixedCount = 21;
    static constexpr int kClearedFixedCount = 16;

    // The default set of a new workbook (ResetToDefaults).
    TXLSStyleXFs();
    ~TXLSStyleXFs();
    TXLSStyleXFs(TXLSStyleXFs&&) noexcept;
    TXLSStyleXFs& operator=(TXLSStyleXFs&&) noexcept;

    TXLSStyleFonts& Fonts() { return fonts_; }
    const TXLSStyleFonts& Fonts() const { return fonts_; }
    TXLSStyleBorders& Borders() { return borders_; }
    const TXLSStyleBorders& Borders() const { return borders_; }
    TXLSStyleFills& Fills() { return fills_; }
    const TXLSStyleFills& Fills() const { return fills_; }
    TXLSNumFormatList& NumFormats() { return *num_formats_; }
    const TXLSNumFormatList& NumFormats() const { return *num_formats_; }
    TXLSStyles& Styles() { return styles_; }
    const TXLSStyles& Styles() const { return styles_; }

    // An attribute of the XF: its own value when its used bit for the group is set (for the
    // number format also when its own id is positive); otherwise the value of its parent style
    // (ParentXF below 0 counts as 0), unless the parent's bit is set, which leaves the XF's own.
    int FontOf(int xf) const;
    int NumFormatOf(int xf) const;
    int BorderOf(int xf) const;
    int FillOf(int xf) const;
    int ProtectionOf(int xf) const;

    // Setters: each returns the XF index the holder of `xf` must use from now on. When the XF
    // already has the value that is `xf` itself; otherwise a copy with the attribute and its
    // used bit set (a style XF's copy becomes a cell XF based on it) goes through Register, which
    // also moves the holder's one use from `xf` to the result. A cell therefore stores the
    // result directly, without another MoveUse.
    int SetFont(int xf, int font);
    int SetNumFormat(int xf, int id);
    int SetBorder(int xf, int border);
    int SetFill(int xf, int fill);
    int SetProtection(int xf, std::uint8_t protection);
    int SetWrapText(int xf, bool wrap);
    int SetHorizontalAlignment(int xf, std::uint8_t alignment);
    int SetVerticalAlignment(int xf, std::uint8_t alignment);
    int SetRotation(int xf, std::uint8_t rotation);
    int SetIndent(int xf, std::uint8_t indent);
    int SetShrinkToFit(int xf, bool shrink);
    int SetReadingOrder(int xf, std::uint8_t order);
    int SetJustifyLastLine(int xf, bool justify);
    int SetRelativeIndent(int xf, std::int32_t indent);

    // The date flag of the number format NumFormatOf(xf) resolves to.
    bool IsDateFormat(int xf) const;

    // Empties every list and builds the default set: named styles, own formats 5 to 8, fonts
    // 0 to 3, border 0, fills 0 and 1, XFs 0 to 20. FixedCounts are kept.
    void ResetToDefaults();
    // The same with Calibri 11 points as the default font.
    void ResetToDefaultsXLSX();
    // Fills 0 (no fill) and 1 (pattern 17, 12.5 % grey).
    void ResetFills();
    // Empties the XF, font, border, fill and named style lists, sets the XF FixedCount to 16 and
    // replaces the number formats by a fresh list (built-ins only).
    void ClearStyles();

    // After CreateReferredList: the XF index records use, the output position − 1; 0 for
    // xf ≤ 0 and for an XF left out.
    int XFOutputIndex(int xf) const;

private:
    const TXLSStyleXF& resolved(int xf) const;
    template <class T>
    int set_field(int xf, std::uint8_t used_bit, T TXLSStyleXF::*field, T value);
    int register_copy(int xf, TXLSStyleXF copy, std::uint8_t used_bit);
    void reset_to_defaults(const TXLSStyleFont& default_font);

    TXLSStyleFonts fonts_;
    TXLSStyleBorders borders_;
    TXLSStyleFills fills_;
    std::unique_ptr<TXLSNumFormatList> num_formats_;
    TXLSStyles styles_;
    TXLSStyleXF default_cell_xf_;
};
