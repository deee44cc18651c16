// The built-in names of NAME records: the one-character code a file stores for each, and the
// text the model keeps it under.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace built_in_names {

// The option bit of a NAME record that marks a built-in name.
inline constexpr std::uint16_t kOption = 0x0020;

inline constexpr std::array<std::u16string_view, 14> kTexts = {
    u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",        u"Database",
    u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder",       u"Data_Form",
    u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title",  u"_FilterDatabase"};

// The text of a built-in name's code; empty for a code no name has.
inline std::u16string_view text(int code) {
    return code >= 0 && code < static_cast<int>(kTexts.size())
               ? kTexts[static_cast<std::size_t>(code)]
               : std::u16string_view();
}

// The code of a built-in name's text; -1 for another text.
inline int code(std::u16string_view name) {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (kTexts[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace built_in_names
