/*
 * Hashes the format keys and implements the cell format list's attribute reads, setters and
 * default sets. Each hash folds its fields one by one into a seed through mix. Reads go through
 * resolved, which maps index 0 to 15 and falls back to a default cell XF, and then choose the XF's
 * own value or its parent style's by the used bits. Setters copy the resolved XF, change one
 * field, set that group's used bit and pass the copy to Register, whose index the caller must
 * keep. ResetToDefaults and ClearStyles replace the number format list and empty every other list;
 * only the resets rebuild the defaults.
 */
#include "workbook/cell_formats.h"

#include <functional>

namespace {

// The folded value is shifted and mixed with the seed, so the same fields folded in another order
// give another hash.
void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

// Border lines have no hash member of their own, so a border hash folds each line's style and
// colour here.
std::size_t line_hash(const TXLSStyleBorderLine& line) {
    std::size_t h = line.Style;
    mix(h, line.Color.hash());
    return h;
}

// The style flag marks a style XF for is_style; register_copy clears it when a cell XF is derived
// from the style.
TXLSStyleXF style_xf(std::int32_t font, std::uint8_t used) {
    TXLSStyleXF xf;
    xf.ParentXF = -1;
    xf.Protection = kProtectionLocked | kProtectionStyleXF;
    xf.Font = font;
    xf.UsedAttributes = used;
    return xf;
}

// Locked, based on style XF 0, with no used bits. It is also what resolved returns for an index
// that has no key.
TXLSStyleXF default_cell_xf() {
    TXLSStyleXF xf;
    xf.ParentXF = 0;
    xf.Protection = kProtectionLocked;
    return xf;
}

TXLSStyleFont default_font(std::u16string name, std::int32_t height) {
    TXLSStyleFont font;
    font.Name = std::move(name);
    font.Height = height;
    return font;
}

// Used attributes of the default style formats 1 to 14 and of the built-in number styles.
constexpr std::uint8_t kDefaultStyleUsed = 0xF4;
// 0x3E sets the font, alignment, border, fill and protection bits but not kUsedNumFormat;
// NumFormatOf still reads these XFs' own positive ids.
constexpr std::uint8_t kNumberStyleUsed = 0x3E;
constexpr std::uint8_t kGray125 = 17;

}  // namespace

std::size_t TXLSStyleColor::hash() const {
    std::size_t h = static_cast<std::size_t>(Kind);
    mix(h, Value);
    mix(h, std::hash<double>{}(Tint));
    return h;
}

std::size_t TXLSStyleFont::hash() const {
    std::size_t h = std::hash<std::u16string>{}(Name);
    mix(h, static_cast<std::size_t>(Height));
    mix(h, Color.hash());
    // Each flag gets its own bit, so fonts that differ in any single flag hash differently.
    const unsigned flags = (Bold ? 1u : 0u) | (Italic ? 2u : 0u) | (Strikeout ? 4u : 0u) |
                           (Outline ? 8u : 0u) | (Shadow ? 16u : 0u) | (Superscript ? 32u : 0u) |
                           (Subscript ? 64u : 0u);
    mix(h, flags);
    // Underline, family and charset get separate bytes, so they cannot cancel each other out.
    mix(h, static_cast<std::size_t>(Underline) << 16 | static_cast<std::size_t>(Family) << 8 |
               Charset);
    return h;
}

std::size_t TXLSStyleBorder::hash() const {
    // The diagonal flags start the seed, and the five lines are folded in a fixed order.
    std::size_t h = (DiagonalUp ? 1u : 0u) | (DiagonalDown ? 2u : 0u);
    for (const TXLSStyleBorderLine* line : {&Left, &Right, &Top, &Bottom, &Diagonal})
        mix(h, line_hash(*line));
    return h;
}

std::size_t TXLSStyleFill::hash() const {
    std::size_t h = Pattern;
    mix(h, Foreground.hash());
    mix(h, Background.hash());
    return h;
}

std::size_t TXLSStyleXF::hash() const {
    // Going through uint32 makes ParentXF -1 hash as 0xFFFFFFFF, not as a sign-extended value.
    std::size_t h = static_cast<std::uint32_t>(Font);
    for (std::int32_t v : {NumFormat, Border, Fill, ParentXF, RelativeIndent})
        mix(h, static_cast<std::uint32_t>(v));
    // The small fields share one 64-bit word, each in its own slot. VerticalAlignment has 4 bits
    // (values 0 to 4 fit), and Protection has 4 bits for flags up to 0x07.
    const std::uint64_t small =
        static_cast<std::uint64_t>(ReadingOrder) | static_cast<std::uint64_t>(ShrinkToFit) << 8 |
        static_cast<std::uint64_t>(Indent) << 16 | static_cast<std::uint64_t>(Rotation) << 24 |
        static_cast<std::uint64_t>(WrapText) << 32 |
        static_cast<std::uint64_t>(VerticalAlignment) << 36 |
        static_cast<std::uint64_t>(HorizontalAlignment) << 40 |
        static_cast<std::uint64_t>(JustifyLastLine) << 48 |
        static_cast<std::uint64_t>(Protection) << 52 |
        static_cast<std::uint64_t>(UsedAttributes) << 56;
    mix(h, static_cast<std::size_t>(small));
    return h;
}

TXLSStyleFonts::TXLSStyleFonts() : TXLSObjectKeyList(4, TXLSStyleFont{}) {}

// Worked: output positions 1 to 4 give 0 to 3, position 5 gives 5, so index 4 is never produced. A
// position of 0 or below gives 0.
int TXLSStyleFonts::FontOutputIndex(int font) const {
    const int position = OutputPosition(font);
    if (position <= 0) return 0;
    return position <= 4 ? position - 1 : position;
}

TXLSStyleBorders::TXLSStyleBorders() : TXLSObjectKeyList(0, TXLSStyleBorder{}) {}

TXLSStyleFills::TXLSStyleFills() : TXLSObjectKeyList(2, TXLSStyleFill{}) {}

TXLSStyleXFs::TXLSStyleXFs()
    : TXLSObjectKeyList(kDefaultFixedCount, style_xf(0, 0)),
      num_formats_(std::make_unique<TXLSNumFormatList>()),
      default_cell_xf_(default_cell_xf()) {
    // The base's fixed count of 21 covers XFs 0 to 20, which the default set puts in place.
    ResetToDefaults();
}

TXLSStyleXFs::~TXLSStyleXFs() = default;
TXLSStyleXFs::TXLSStyleXFs(TXLSStyleXFs&&) noexcept = default;
TXLSStyleXFs& TXLSStyleXFs::operator=(TXLSStyleXFs&&) noexcept = default;

// resolved(0) reads XF 15. Any index without a key reads as default_cell_xf_, so reads never fail.
const TXLSStyleXF& TXLSStyleXFs::resolved(int xf) const {
    const TXLSStyleXF* key = KeyAt(xf == 0 ? kDefaultCellXF : xf);
    return key ? *key : default_cell_xf_;
}

namespace {

// The XF's own value or its parent style's, by the used bit of the group in both.
template <class Get>
int inherited(const TXLSStyleXF& xf, const TXLSStyleXF* parent, std::uint8_t used_bit, Get get) {
    // Trace: an XF without kUsedFont whose parent also lacks the bit takes the parent's Font. If
    // the parent has the bit, the XF's own Font is returned.
    if ((xf.UsedAttributes & used_bit) != 0 || !parent) return get(xf);
    if ((parent->UsedAttributes & used_bit) != 0) return get(xf);
    return get(*parent);
}

const TXLSStyleXF* parent_of(const TXLSObjectKeyList<TXLSStyleXF>& list, const TXLSStyleXF& xf) {
    // Style XFs carry ParentXF -1, which maps to 0, so style XF 0 counts as its own parent.
    return list.KeyAt(xf.ParentXF < 0 ? 0 : xf.ParentXF);
}

}  // namespace

int TXLSStyleXFs::FontOf(int xf) const {
    const TXLSStyleXF& x = resolved(xf);
    return inherited(x, parent_of(*this, x), kUsedFont,
                     [](const TXLSStyleXF& k) { return k.Font; });
}

int TXLSStyleXFs::NumFormatOf(int xf) const {
    const TXLSStyleXF& x = resolved(xf);
    // A positive own id wins whatever the used bit says. Only id 0 goes through inheritance.
    if (x.NumFormat > 0) return x.NumFormat;
    return inherited(x, parent_of(*this, x), kUsedNumFormat,
                     [](const TXLSStyleXF& k) { return k.NumFormat; });
}

int TXLSStyleXFs::BorderOf(int xf) const {
    const TXLSStyleXF& x = resolved(xf);
    return inherited(x, parent_of(*this, x), kUsedBorder,
                     [](const TXLSStyleXF& k) { return k.Border; });
}

int TXLSStyleXFs::FillOf(int xf) const {
    const TXLSStyleXF& x = resolved(xf);
    return inherited(x, parent_of(*this, x), kUsedFill,
                     [](const TXLSStyleXF& k) { return k.Fill; });
}

int TXLSStyleXFs::ProtectionOf(int xf) const {
    const TXLSStyleXF& x = resolved(xf);
    return inherited(x, parent_of(*this, x), kUsedProtection,
                     [](const TXLSStyleXF& k) { return int{k.Protection}; });
}

bool TXLSStyleXFs::IsDateFormat(int xf) const {
    return num_formats_->IsDateFormatId(NumFormatOf(xf));
}

int TXLSStyleXFs::register_copy(int xf, TXLSStyleXF copy, std::uint8_t used_bit) {
    // The copy is registered under 15 rather than 0, the index that actually holds the default
    // cell format.
    const int index = xf == 0 ? kDefaultCellXF : xf;
    if (copy.is_style()) {
        // A style XF's copy becomes a cell XF: its parent is the style it came from, and the style
        // flag is dropped.
        copy.ParentXF = index;
        copy.Protection = static_cast<std::uint8_t>(copy.Protection & ~kProtectionStyleXF);
    }
    // With its used bit set, the new value wins over the parent's in later reads.
    copy.UsedAttributes = static_cast<std::uint8_t>(copy.UsedAttributes | used_bit);
    return Register(index, copy);
}

template <class T>
int TXLSStyleXFs::set_field(int xf, std::uint8_t used_bit, T TXLSStyleXF::*field, T value) {
    const TXLSStyleXF& current = resolved(xf);
    // An unchanged value returns `xf` as given, still 0 rather than 15, and nothing is registered.
    if (current.*field == value) return xf;
    TXLSStyleXF copy = current;
    copy.*field = value;
    return register_copy(xf, copy, used_bit);
}

int TXLSStyleXFs::SetFont(int xf, int font) {
    return set_field(xf, kUsedFont, &TXLSStyleXF::Font, std::int32_t{font});
}
int TXLSStyleXFs::SetNumFormat(int xf, int id) {
    return set_field(xf, kUsedNumFormat, &TXLSStyleXF::NumFormat, std::int32_t{id});
}
int TXLSStyleXFs::SetBorder(int xf, int border) {
    return set_field(xf, kUsedBorder, &TXLSStyleXF::Border, std::int32_t{border});
}
int TXLSStyleXFs::SetFill(int xf, int fill) {
    return set_field(xf, kUsedFill, &TXLSStyleXF::Fill, std::int32_t{fill});
}
int TXLSStyleXFs::SetProtection(int xf, std::uint8_t protection) {
    // Only the locked and hidden flags are the cell's to set; the style flag stays the list's.
    constexpr std::uint8_t kCellFlags = kProtectionLocked | kProtectionHidden;
    const TXLSStyleXF& current = resolved(xf);
    // Only the cell flags are compared: with current 0x05 and protection 0x01 nothing changes, and
    // `xf` comes back.
    if ((current.Protection & kCellFlags) == (protection & kCellFlags)) return xf;
    TXLSStyleXF copy = current;
    // Worked: current 0x05 with protection 0x02 gives (0x05 & ~0x03) | 0x02 = 0x06; register_copy
    // then clears the style bit, leaving 0x02.
    copy.Protection =
        static_cast<std::uint8_t>((copy.Protection & ~kCellFlags) | (protection & kCellFlags));
    return register_copy(xf, copy, kUsedProtection);
}
// Every alignment setter sets the one kUsedAlignment bit, so changing any alignment field makes
// all of them the XF's own.
int TXLSStyleXFs::SetWrapText(int xf, bool wrap) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::WrapText, wrap);
}
int TXLSStyleXFs::SetHorizontalAlignment(int xf, std::uint8_t alignment) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::HorizontalAlignment, alignment);
}
int TXLSStyleXFs::SetVerticalAlignment(int xf, std::uint8_t alignment) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::VerticalAlignment, alignment);
}
int TXLSStyleXFs::SetRotation(int xf, std::uint8_t rotation) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::Rotation, rotation);
}
int TXLSStyleXFs::SetIndent(int xf, std::uint8_t indent) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::Indent, indent);
}
int TXLSStyleXFs::SetShrinkToFit(int xf, bool shrink) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::ShrinkToFit, shrink);
}
int TXLSStyleXFs::SetReadingOrder(int xf, std::uint8_t order) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::ReadingOrder, order);
}
int TXLSStyleXFs::SetJustifyLastLine(int xf, bool justify) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::JustifyLastLine, justify);
}
int TXLSStyleXFs::SetRelativeIndent(int xf, std::int32_t indent) {
    return set_field(xf, kUsedAlignment, &TXLSStyleXF::RelativeIndent, indent);
}

void TXLSStyleXFs::ResetFills() {
    // Fills are put at positions 0 and 1 directly, not registered, so they keep those indices.
    fills_.PutAt(0, TXLSStyleFill{});
    TXLSStyleFill gray;
    gray.Pattern = kGray125;
    fills_.PutAt(1, gray);
}

void TXLSStyleXFs::reset_to_defaults(const TXLSStyleFont& font) {
    // Every list is emptied before the defaults go in, and the number formats start again from a
    // fresh list.
    Clear();
    fonts_.Clear();
    borders_.Clear();
    fills_.Clear();
    styles_.Clear();
    num_formats_ = std::make_unique<TXLSNumFormatList>();

    // Comma, Currency, Comma [0], Currency [0], Percent, Normal.
    for (auto [id, xf] : {std::pair{3, 19}, {4, 16}, {6, 20}, {7, 17}, {5, 18}, {0, 0}})
        styles_.Add(TXLSStyle{id, xf, -1, {}});
    // The currency formats are written out as the workbook's own.
    for (int id = 5; id <= 8; ++id)
        num_formats_->SetFormat(id, num_formats_->BuiltInText(id));

    // Fonts 0 to 3 are all the default font; the default key is what the font list gives for an
    // index without a font.
    fonts_.SetDefaultKey(font);
    for (int i = 0; i < 4; ++i)
        fonts_.PutAt(i, font);
    borders_.PutAt(0, TXLSStyleBorder{});
    ResetFills();

    PutAt(0, style_xf(0, 0));
    for (int i = 1; i <= 14; ++i) {
        // Trace: XFs 1 and 2 get font 1, XFs 3 and 4 font 2, and XFs 5 to 14 font 0.
        const std::int32_t f = i <= 2 ? 1 : i <= 4 ? 2 : 0;
        PutAt(i, style_xf(f, kDefaultStyleUsed));
    }
    PutAt(kDefaultCellXF, default_cell_xf());
    // Currency, Currency [0], Percent, Comma, Comma [0].
    const std::int32_t number_styles[] = {44, 42, 9, 43, 41};
    // XFs 16 to 20 hold Currency 44, Currency [0] 42, Percent 9, Comma 43 and Comma [0] 41. These
    // match the XF indices that the named styles above point to.
    for (int i = 0; i < 5; ++i) {
        TXLSStyleXF xf = style_xf(1, kNumberStyleUsed);
        xf.NumFormat = number_styles[i];
        PutAt(16 + i, xf);
    }
}

void TXLSStyleXFs::ResetToDefaults() {
    reset_to_defaults(default_font(u"Arial", 200));
}

void TXLSStyleXFs::ResetToDefaultsXLSX() {
    reset_to_defaults(default_font(u"Calibri", 220));
}

void TXLSStyleXFs::ClearStyles() {
    Clear();
    // Unlike the resets, this builds no defaults; only XFs 0 to 15 stay in the fixed part.
    SetFixedCount(kClearedFixedCount);
    fonts_.Clear();
    // A reader raises the font list's fixed part for its own file; the next file starts over.
    fonts_.SetFixedCount(4);
    borders_.Clear();
    fills_.Clear();
    styles_.Clear();
    num_formats_ = std::make_unique<TXLSNumFormatList>();
}

// Worked: output position 16 gives 15. Indices 0 and below give 0 without a lookup.
int TXLSStyleXFs::XFOutputIndex(int xf) const {
    if (xf <= 0) return 0;
    const int position = OutputPosition(xf);
    return position > 0 ? position - 1 : 0;
}
