// The rules a field mapping must meet before a run: exactly what the local SQL will accept when it
// creates the table, checked on the texts the mapping holds, so that the mapping dialog, the task
// store and the import run refuse a mapping with the same words before anything is written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/task_file.h"

// What a dBASE table holds in a field, as the local SQL creates it.
inline constexpr std::size_t kMaxFieldNameBytes = 10;
inline constexpr int kMaxCharacterWidth = 254;
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxNumericDecimals = 18;

// 1 to 10 bytes of letters (double-byte characters of the code page count as letters), digits
// and "_", beginning with a letter.
bool is_field_name(std::string_view name, int code_page);

// The cell of an entry a refusal points at.
enum class MappingCell { field_name, type, width, decimals };

struct MappingProblem {
    std::size_t entry = 0;  // index into the mapping
    MappingCell cell = MappingCell::field_name;
    std::u16string message;  // what is wrong and what to do, in Chinese
};

// The first imported entry, in mapping order, that the table could not be created with: an empty
// or unacceptable field name, a name given twice (ASCII letter case ignored), a missing or unknown
// type, a width or decimals that are not whole numbers or lie outside what the type holds. Entries
// that are not imported are not looked at. The names and texts are bytes of `code_page`.
std::optional<MappingProblem> mapping_problem(const std::vector<RecTaskwell>& map, int code_page);

// The refusal texts, for the windows and the tests.
namespace mapping_text {
inline constexpr std::u16string_view kNoFieldName = u"字段名不能为空";
inline constexpr std::u16string_view kBadFieldName =
    u"字段名 %1 不可用：字段名最多 10 个字节（一个汉字占 2 个字节），由字母、汉字、数字和下划线"
    u"组成，并以字母或汉字开头";
inline constexpr std::u16string_view kRepeatedFieldName = u"字段名 %1 重复，请换一个名字";
inline constexpr std::u16string_view kNoType = u"字段类型不能为空";
inline constexpr std::u16string_view kUnknownType =
    u"字段类型 %1 无效，请选择字符型、数值型或日期型";
inline constexpr std::u16string_view kNoWidth = u"必须填写字段宽度";
inline constexpr std::u16string_view kWidthNotPositive = u"字段宽度必须大于零";
inline constexpr std::u16string_view kCharacterTooWide = u"字符型字段的宽度不能大于 254";
inline constexpr std::u16string_view kNumericTooWide = u"数值型字段的宽度不能大于 20";
inline constexpr std::u16string_view kBadDecimals = u"小数位数必须是 0 到 18 之间的整数";
inline constexpr std::u16string_view kDecimalsOverWidth = u"小数位数不能大于字段宽度";
inline constexpr std::u16string_view kDecimalsNeedRoom =
    u"有小数的数值型字段，宽度至少要比小数位数大 2（整数位和小数点各占一位）";
}  // namespace mapping_text
