/*
 * Checks a field mapping against what create table accepts. entry_problem tests one imported
 * entry's cells in a fixed order (name, type, width, decimals) and returns the first refusal.
 * mapping_problem walks the mapping in order, skips entries that are not imported, and compares
 * each accepted name, upper-cased, with the earlier ones. A refusal carries the entry's index in
 * the whole mapping, the cell to point at and a UTF-16 message with the offending text put in
 * place of %1.
 */
#include "batch/mapping_check.h"

#include <algorithm>

#include "batch/common_lib.h"
#include "batch/config_lib.h"
#include "platform/code_page.h"
#include "platform/text_case.h"

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only the first %1 is replaced, and the value is converted from the code page so that double-byte
// names read right in the message; a text without %1 comes back unchanged.
std::u16string with_value(std::u16string_view text, std::string_view ansi, int code_page) {
    std::u16string out(text);
    const std::size_t at = out.find(u"%1");
    if (at != std::u16string::npos) out.replace(at, 2, CodePage::to_utf16(ansi, code_page));
    return out;
}

// The problem of one imported entry on its own, or nothing.
std::optional<MappingProblem> entry_problem(const RecTaskwell& entry, std::size_t index,
                                            int code_page) {
    using namespace mapping_text;
    const auto problem = [&](MappingCell cell, std::u16string message) {
        return MappingProblem{index, cell, std::move(message)};
    };
    const std::string_view name = trim_text(entry.FieldName);
    if (name.empty()) return problem(MappingCell::field_name, std::u16string(kNoFieldName));
    if (!is_field_name(name, code_page))
        return problem(MappingCell::field_name, with_value(kBadFieldName, name, code_page));
    const std::string_view type_name = trim_text(entry.FieldType);
    if (type_name.empty()) return problem(MappingCell::type, std::u16string(kNoType));
    const auto kind = field_kind(type_name);
    if (!kind) return problem(MappingCell::type, with_value(kUnknownType, type_name, code_page));
    if (*kind == FieldKind::date) return std::nullopt;  // always 8 wide, no decimals

    const std::string_view width_text = trim_text(entry.Width);
    if (width_text.empty()) return problem(MappingCell::width, std::u16string(kNoWidth));
    // A width that is not a whole number becomes 0 and so is refused as not positive: "abc" gives
    // kWidthNotPositive, not a separate message.
    const int width = to_integer(width_text).value_or(0);
    if (width < 1) return problem(MappingCell::width, std::u16string(kWidthNotPositive));
    if (*kind == FieldKind::character) {
        if (width > kMaxCharacterWidth)
            return problem(MappingCell::width, std::u16string(kCharacterTooWide));
        return std::nullopt;
    }
    if (width > kMaxNumericWidth)
        return problem(MappingCell::width, std::u16string(kNumericTooWide));
    // Empty decimals mean none.
    const std::string_view decimals_text = trim_text(entry.Decimals);
    const auto decimals = decimals_text.empty() ? std::optional<int>(0) : to_integer(decimals_text);
    // Decimals are checked only for numeric fields, since character fields returned above; ""
    // counts as 0, "x" or 19 is refused here.
    if (!decimals || *decimals < 0 || *decimals > kMaxNumericDecimals)
        return problem(MappingCell::decimals, std::u16string(kBadDecimals));
    if (*decimals > width)
        return problem(MappingCell::decimals, std::u16string(kDecimalsOverWidth));
    // Keeps room for one integer digit and the point: numeric(5, 4) is refused here, numeric(6, 4)
    // passes, and decimals of 0 need no room.
    if (*decimals > 0 && *decimals > width - 2)
        return problem(MappingCell::decimals, std::u16string(kDecimalsNeedRoom));
    return std::nullopt;
}

}  // namespace

bool is_field_name(std::string_view name, int code_page) {
    if (name.empty() || name.size() > kMaxFieldNameBytes) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A lead byte takes the next byte with it unchecked, so a double-byte character counts as
        // a letter anywhere, also first; a lead byte that is the last byte would be cut in half
        // and is refused.
        if (CodePage::is_lead_byte(static_cast<unsigned char>(c), code_page)) {
            if (++i == name.size()) return false;
        } else if (!is_ascii_letter(c) && (i == 0 || !((c >= '0' && c <= '9') || c == '_'))) {
            return false;
        }
    }
    return true;
}

std::optional<MappingProblem> mapping_problem(const std::vector<RecTaskwell>& map, int code_page) {
    std::vector<std::string> upper_names;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const RecTaskwell& entry = map[i];
        if (!entry.Import) continue;
        if (auto problem = entry_problem(entry, i, code_page)) return problem;
        const std::string_view name = trim_text(entry.FieldName);
        std::string upper = ansi_upper(name, code_page);
        // Linear search over the earlier imported names only; the refusal points at the later
        // entry of a repeated pair, with the name as written, trimmed.
        if (std::find(upper_names.begin(), upper_names.end(), upper) != upper_names.end())
            return MappingProblem{i, MappingCell::field_name,
                                  with_value(mapping_text::kRepeatedFieldName, name, code_page)};
        upper_names.push_back(std::move(upper));
    }
    return std::nullopt;
}
