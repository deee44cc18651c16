// TCommonLib (unit UCommonLib): the text functions of the batch converter. Texts are bytes of the
// ANSI code page; the functions that look for characters step over double-byte characters whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "Y" for true, "N" for false.
std::string BoolToYesNo(bool value);
// True when the text, trimmed and upper-cased, is "Y".
bool IsYes(std::string_view text);
// True when the text converts to an integer (to_integer).
bool IsInteger(std::string_view text);
// Every occurrence of `old_text` replaced by `new_text`, from left to right, the search going on
// after each inserted text (so "'" to "''" doubles each quote once). An empty `old_text` changes
// nothing.
std::string ReplaceAll(std::string_view text, std::string_view old_text, std::string_view new_text);
// The pieces between delimiters, the piece after the last one included (empty when the text ends
// with a delimiter). A delimiter byte that is the second byte of a double-byte character of the
// ANSI code page does not split.
std::vector<std::string> SplitText(std::string_view text, char delimiter);
// The time from `start_time` to `end_time` (date-times in days) as "[d 天 ][h 小时 ][m 分 ]s.sss
// 秒": whole days, hours and minutes when above 0, then the seconds with the milliseconds
// truncated.
std::u16string ElapsedText(double end_time, double start_time);

// The platform's integer conversion: blanks before, an optional sign, then decimal digits or a
// hexadecimal number after "$" or "0x"; within 32 bits. Nothing for any other text.
std::optional<int> to_integer(std::string_view text);
// The text without the blanks and control characters at either end.
std::string_view trim_text(std::string_view text);
// ANSI text as UTF-8, the encoding of every error message.
std::string message_text(std::string_view ansi);
