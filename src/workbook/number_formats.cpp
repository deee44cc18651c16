/*
 * Keeps a workbook's number formats in three parts: a fixed table of built-in texts by id, a map
 * of the workbook's own texts, and a date flag per id. The constructor fills ids 14 and 22 from
 * the regional short date and time formats. FormatText prefers an own text over a built-in one.
 * SetFormat recomputes the date flag every time it stores a text, and FindOrAddFormat goes through
 * SetFormat. FindOrAddFormat reuses an own or built-in id with an equal text before it takes the
 * next free id from 164 upward.
 */
#include "workbook/number_formats.h"

#include "platform/code_page.h"
#include "platform/regional_settings.h"

namespace {

// Built-in format texts by id; ids 14 and 22 come from the regional settings.
constexpr const char16_t* kBuiltInTexts[TXLSNumFormatList::kBuiltInCount] = {
    u"General",  // 0
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"\"$\"#,##0_);(\"$\"#,##0)",  // 5
    u"\"$\"#,##0_);[Red](\"$\"#,##0)",
    u"\"$\"#,##0.00_);(\"$\"#,##0.00)",
    u"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)",
    u"0%",
    u"0.00%",  // 10
    u"0.00E+00",
    u"# ?/?",
    u"# ?\?/??",
    nullptr,      // 14: the regional short date
    u"D-MMM-YY",  // 15
    u"D-MMM",
    u"MMM-YY",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",  // 20
    u"h:mm:ss",
    nullptr,  // 22: the regional short date and short time
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,  // 23..29
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,             // 30..36
    u"#,##0_);(#,##0)",  // 37
    u"#,##0_);[Red](#,##0)",
    u"#,##0.00_);(#,##0.00)",
    u"#,##0.00_);[Red](#,##0.00)",  // 40
    u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)",
    u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
    u"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"?\?_);_(@_)",
    u"mm:ss",  // 45
    u"[h]:mm:ss",
    u"mm:ss.0",
    u"##0.0E+0",
    u"@",  // 49
};

// Ids 23 to 36 have no built-in text, so they stay unflagged between the two date runs.
bool is_built_in_date(int id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

std::u16string ansi_to_utf16(const std::string& text) {
    return CodePage::to_utf16(text, regional_settings().ansi_code_page);
}

char16_t upper_ascii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

bool is_date_format_text(std::u16string_view text) {
    // The test runs on the ANSI bytes: characters the code page lacks become "?" and no
    // multi-byte character can end in a letter that starts one of the pairs.
    bool ascii = true;
    // Pure ASCII text maps unit for unit to the same bytes, so the code page conversion is needed
    // only for other text.
    for (char16_t c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    std::string bytes;
    if (ascii) {
        bytes.reserve(text.size());
        for (char16_t c : text)
            bytes += static_cast<char>(c);
    } else {
        bytes = CodePage::from_utf16(text, regional_settings().ansi_code_page);
    }
    // Only ASCII letters are upper-cased, so "dd" and "DD" both match.
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Any occurrence counts: "h:mm" and "mm:ss" match on "MM", but "0.00E+00" has no pair and "h
    // AM/PM" has no "HH", so both give false.
    for (const char* pair : {"DD", "MM", "YY", "HH", "SS"})
        if (bytes.find(pair) != std::string::npos) return true;
    return false;
}

TXLSNumFormatList::TXLSNumFormatList() {
    const RegionalSettings& settings = regional_settings();
    for (int id = 0; id < kBuiltInCount; ++id) {
        if (kBuiltInTexts[id]) built_in_[id] = kBuiltInTexts[id];
        if (is_built_in_date(id)) date_flags_[id] = true;
    }
    // Only the date text is upper-cased; the time text keeps its case, so its "AMPM" search is
    // case-sensitive.
    std::u16string short_date = ansi_to_utf16(settings.short_date_format);
    for (char16_t& c : short_date)
        c = upper_ascii(c);
    std::u16string short_time = ansi_to_utf16(settings.short_time_format);
    // The search resumes five units on, the length of "AM/PM", so the inserted text is never
    // matched again; "h:mm AMPM" becomes "h:mm AM/PM".
    for (std::size_t at = short_time.find(u"AMPM"); at != std::u16string::npos;
         at = short_time.find(u"AMPM", at + 5))
        short_time.replace(at, 4, u"AM/PM");
    built_in_[14] = short_date;
    built_in_[22] = short_date + u" " + short_time;
}

std::u16string_view TXLSNumFormatList::BuiltInText(int id) const {
    // Ids in range without a text, such as 23 to 36, also give an empty view because their entries
    // were never filled.
    if (id < 0 || id >= kBuiltInCount) return {};
    return built_in_[id];
}

std::u16string TXLSNumFormatList::FormatText(int id) const {
    // An own text wins even below 164, so a file that redefines a built-in id replaces it here.
    if (auto it = custom_.find(id); it != custom_.end()) return it->second;
    // Ids 50 to 163 fall outside the built-in table, and BuiltInText returns empty for them.
    if (id < kFirstCustomId) return std::u16string(BuiltInText(id));
    return {};
}

void TXLSNumFormatList::SetFormat(int id, std::u16string_view text) {
    custom_[id] = std::u16string(text);
    // Redefining a built-in date id with a non-date text clears its flag.
    date_flags_[id] = is_date_format_text(text);
}

int TXLSNumFormatList::FindOrAddFormat(std::u16string_view text) {
    // The map is in id order, so the lowest own id with an equal text is returned.
    for (const auto& [id, own] : custom_)
        if (own == text) return id;
    for (int id = 0; id < kBuiltInCount; ++id) {
        // A built-in id the workbook redefined no longer shows the built-in text.
        if (!built_in_[id].empty() && built_in_[id] == text && !custom_.contains(id)) return id;
    }
    // Ids a file defined itself are not taken over.
    while (custom_.contains(next_custom_id_))
        ++next_custom_id_;
    // With own ids 164 and 165 already present, the loop stops at 166, this call returns 166, and
    // the next search starts at 167.
    const int id = next_custom_id_++;
    SetFormat(id, text);
    return id;
}

bool TXLSNumFormatList::IsDateFormatId(int id) const {
    // The lookup uses find, so asking about an unknown id does not add an entry to the map.
    auto it = date_flags_.find(id);
    return it != date_flags_.end() && it->second;
}
