#include "batch/mapping_proposal.h"

#include <algorithm>
#include <optional>

#include "batch/common_lib.h"
#include "batch/config_lib.h"
#include "batch/excel_application.h"
#include "batch/mapping_check.h"
#include "platform/code_page.h"
#include "platform/variant_text.h"

namespace {

// The width of a character field before any text asks for more, and the room added to a text
// that does (the layout rule of the interactive converter).
constexpr int kCharacterWidth = 20;
constexpr int kCharacterRoom = 2;
// A numeric field gets two digits more than its widest number, and never fewer than an ordinary
// amount needs, so that the task still runs on the next workbook of the same kind.
constexpr int kNumericRoom = 2;
constexpr int kNumericLeast = 10;
constexpr int kDateWidth = 8;

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

std::u16string_view trimmed(std::u16string_view t) {
    while (!t.empty() && t.front() <= u' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() <= u' ')
        t.remove_suffix(1);
    return t;
}

// The bytes of a text in the code page; ASCII needs no conversion.
std::size_t ansi_size(std::u16string_view text, int code_page, std::string& scratch) {
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
        return text.size();
    CodePage::from_utf16(text, code_page, scratch);
    return scratch.size();
}

// The sign and integer digits, and the decimals, of a number in general form as its fixed-point
// text shows them ("-1.5E17": 19 and 0; "1E-5": 1 and 5); nothing for a text of another shape.
struct FixedPointSize {
    int integer = 0;
    int decimals = 0;
};

std::optional<FixedPointSize> fixed_point_size(std::u16string_view t) {
    std::size_t i = 0;
    const int sign = !t.empty() && t[0] == u'-' ? 1 : 0;
    i += static_cast<std::size_t>(sign);
    int whole = 0;
    while (i < t.size() && is_digit(t[i])) {
        ++whole;
        ++i;
    }
    int fraction = 0;
    // The regional decimal separator, whatever it is.
    if (i < t.size() && t[i] != u'E' && !is_digit(t[i])) {
        ++i;
        while (i < t.size() && is_digit(t[i])) {
            ++fraction;
            ++i;
        }
    }
    int exponent = 0;
    if (i < t.size() && t[i] == u'E') {
        ++i;
        const bool negative = i < t.size() && t[i] == u'-';
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
        if (i == t.size()) return std::nullopt;
        for (; i < t.size() && is_digit(t[i]) && exponent < 1000; ++i)
            exponent = exponent * 10 + (t[i] - u'0');
        if (negative) exponent = -exponent;
    }
    if (i != t.size() || whole == 0) return std::nullopt;
    return FixedPointSize{sign + std::max(1, whole + exponent), std::max(0, fraction - exponent)};
}

}  // namespace

void ColumnSurvey::add(const Variant& value) {
    text_.clear();
    append_variant_text(text_, value);
    const std::u16string_view text = trimmed(text_);
    if (text.empty()) return;  // blank: the run writes null (or '' for a character field)
    const std::size_t size = ansi_size(text, code_page_, ansi_);
    longest_ = std::max(longest_, size);
    if (static_cast<std::size_t>(character_width_) < size)
        character_width_ = static_cast<int>(std::min<std::size_t>(
            size + kCharacterRoom, static_cast<std::size_t>(kMaxCharacterWidth)));
    if (value.kind() == Variant::Kind::DateTime) {
        dates_ = true;
    } else if (value.is_number()) {
        add_number(text);
    } else {
        others_ = true;
    }
}

void ColumnSurvey::add_number(std::u16string_view text) {
    const auto size = fixed_point_size(text);
    if (!size) {
        others_ = true;  // NAN, INF
        return;
    }
    numbers_ = true;
    integer_width_ = std::max(integer_width_, size->integer);
    decimals_ = std::max(decimals_, std::min(size->decimals, kMaxNumericDecimals + 1));
}

void ColumnSurvey::fill(RecTaskwell& entry) const {
    const auto set = [&](FieldKind kind, int width, std::string decimals) {
        entry.FieldType = field_type_name(kind);
        entry.Width = std::to_string(width);
        entry.Decimals = std::move(decimals);
    };
    if (dates_ && !numbers_ && !others_) return set(FieldKind::date, kDateWidth, {});
    if (numbers_ && !dates_ && !others_ && decimals_ <= kMaxNumericDecimals) {
        const int needed = integer_width_ + (decimals_ > 0 ? decimals_ + 1 : 0);
        if (needed <= kMaxNumericWidth)
            return set(FieldKind::numeric,
                       std::min(std::max(needed + kNumericRoom, kNumericLeast), kMaxNumericWidth),
                       std::to_string(decimals_));
    }
    set(FieldKind::character, character_width_, {});
}

std::string ProposedNames::add(std::string_view heading, int position) {
    std::string name;
    bool meaningful = false;  // a letter, digit or double-byte character, not only "_"
    const std::string_view text = trim_text(heading);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (CodePage::is_lead_byte(static_cast<unsigned char>(c), code_page_) &&
            i + 1 < text.size()) {
            name += c;
            name += text[++i];
            meaningful = true;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name += c;
            meaningful = true;
        } else {
            name += '_';
        }
    }
    if (!meaningful) {
        name = "C" + std::to_string(position);
    } else if ((name[0] >= '0' && name[0] <= '9') || name[0] == '_') {
        name.insert(0, 1, 'C');
    }
    return names_.add(name);
}

bool ProposedField::too_long() const {
    return field_kind(entry.FieldType) == FieldKind::character &&
           longest_text > static_cast<std::size_t>(kMaxCharacterWidth);
}

std::vector<ProposedField> propose_mapping(const ExcelWorksheet& sheet, const ProposalRange& range,
                                           int code_page) {
    std::vector<ProposedField> fields;
    if (range.last_col < range.first_col) return fields;
    const ExcelRange used = sheet.UsedRange();
    const int used_last_row = used.Row() + used.Rows().Count() - 1;
    const int used_last_col = used.Column() + used.Columns().Count() - 1;
    // Cells beyond the used range are blank and decide nothing.
    const int last_row =
        range.last_row == 0 ? used_last_row : std::min(range.last_row, used_last_row);
    const int first_row = std::max(range.first_row, used.Row());

    ProposedNames names(code_page);
    std::string ansi;
    for (int c = range.first_col; c <= range.last_col; ++c) {
        ProposedField field;
        field.heading = VariantText(sheet.Cells(range.heading_row, c));
        CodePage::from_utf16(field.heading, code_page, ansi);
        field.entry.Import = true;
        field.entry.FieldName = names.add(ansi, c - range.first_col + 1);
        field.entry.ColNo = c;

        ColumnSurvey survey(code_page);
        if (c >= used.Column() && c <= used_last_col)
            for (int r = first_row; r <= last_row; ++r)
                survey.add(sheet.Cells(r, c));
        survey.fill(field.entry);
        field.longest_text = survey.longest_text();
        fields.push_back(std::move(field));
    }
    return fields;
}
