/*
 * Builds the run's messages by filling the fixed patterns of import_text with counts, places,
 * times and reasons, and maps a system error number to a short reason.
 */
#include "batch/import_text.h"

#include <cerrno>

#include "platform/code_page.h"

std::u16string fill_in(std::u16string_view pattern,
                       std::initializer_list<std::u16string_view> arguments) {
    std::u16string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
        const auto index = static_cast<std::size_t>(next - u'1');
        // Only %1 to %9 are replaced, each by the argument of that number; a % before anything
        // else, or before a digit with no argument, is copied as it stands, so fill_in(u"%1 of
        // %2", {u"3"}) gives "3 of %2".
        if (pattern[i] == u'%' && next >= u'1' && next <= u'9' && index < arguments.size()) {
            out += *(arguments.begin() + index);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::u16string count_text(long long n) {
    // std::to_string writes only ASCII digits and a minus sign, which widen one to one into
    // UTF-16.
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string import_status_text(int row) {
    return u"当前导入行号：" + count_text(row);
}

std::u16string import_summary_text(long long count, std::u16string_view elapsed) {
    return fill_in(import_text::kFinished, {count_text(count), elapsed});
}

std::u16string import_stopped_text(long long count, std::u16string_view elapsed) {
    // With no records the fixed text saying nothing changed is used instead of a summary counting
    // zero.
    if (count == 0) return std::u16string(import_text::kStoppedBeforeFirstRow);
    return fill_in(import_text::kStopped, {count_text(count), elapsed});
}

std::u16string import_failure_text(std::u16string_view why, long long count) {
    std::u16string text(why);
    // The table's state goes on a line of its own, after a CR LF line break.
    text += u"\r\n";
    text += count > 0 ? fill_in(import_text::kRowsKept, {count_text(count)})
                      : std::u16string(import_text::kTableUnchanged);
    return text;
}

std::u16string cell_place_text(int row, int col, std::string_view field_name, int code_page) {
    return fill_in(import_text::kCellPlace,
                   {count_text(row), count_text(col), CodePage::to_utf16(field_name, code_page)});
}

std::u16string system_reason_text(int error_number) {
    switch (error_number) {
        case ENOSPC:
            return u"磁盘已满";
        case EDQUOT:
            return u"超出了磁盘配额";
        case EACCES:
        case EPERM:
            return u"没有写入权限";
        case EROFS:
            return u"磁盘是只读的";
        case ENOENT:
        case ENOTDIR:
            return u"文件夹不存在";
        case ENAMETOOLONG:
            return u"文件名太长";
        default:
            return u"系统拒绝写入";
    }
}
