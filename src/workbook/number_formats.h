// Number format list of a workbook (TXLSNumFormatList): the built-in formats 0 to 49, the
// workbook's own formats by id, and the test whether a format shows dates.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

// True when a format text shows a date or time: its ANSI form, upper-cased, contains "DD",
// "MM", "YY", "HH" or "SS" anywhere (quoted and bracketed parts included).
bool is_date_format_text(std::u16string_view text);

class TXLSNumFormatList {
public:
    static constexpr int kFirstCustomId = 164;
    static constexpr int kBuiltInCount = 50;  // ids 0..49

    // Built-in texts only, with ids 14 and 22 from the regional date and time formats of the
    // moment; NextCustomId 164.
    TXLSNumFormatList();

    // The workbook's own text for the id, else the built-in text when id < 164, else empty.
    std::u16string FormatText(int id) const;
    // Stores the workbook's own text for the id (a file's format record) and sets the id's date
    // flag by the date rule.
    void SetFormat(int id, std::u16string_view text);
    // The id of a format with exactly this text: an own format, else a built-in one, else a new
    // own format at the first unused id from NextCustomId on (NextCustomId moves past it).
    int FindOrAddFormat(std::u16string_view text);
    // The date flag of the id: set for built-ins 14 to 22 and 45 to 47 and by SetFormat and
    // FindOrAddFormat; false for ids never set.
    bool IsDateFormatId(int id) const;

    int NextCustomId() const { return next_custom_id_; }
    // The workbook's own formats in id order (what a writer writes as FORMAT records).
    const std::map<int, std::u16string>& CustomFormats() const { return custom_; }
    // The built-in text of an id, empty for ids without one.
    std::u16string_view BuiltInText(int id) const;

private:
    std::map<int, std::u16string> custom_;
    std::u16string built_in_[kBuiltInCount];
    std::unordered_map<int, bool> date_flags_;
    int next_custom_id_ = kFirstCustomId;
};
