// A number written by the codes of a number format, as spreadsheets show it: sections for
// positive, negative and zero values; 0 # ? digit places, a decimal point, thousands
// separators and trailing commas that scale by 1000, percent, scientific E+/E- notation,
// quoted text, "\" escapes, "_" spaces and [$text-locale] currency texts; colours are left out.
// Date and time formats are sheet_cell_text's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text of the number by the format; nothing for "General", for a format this does not
// write (fractions, conditions, a section that is General) or for a number that is not finite,
// where the caller shows the number's general form instead.
std::optional<std::u16string> format_number(std::u16string_view format, double value);
