// Reading numbers from text by the platform's rules: optional blanks around the number, an
// optional sign, digits with at most one decimal separator, an optional exponent "E"/"e" with an
// optional sign; no thousands separators; the empty text is no number.
#pragma once

#include <optional>
#include <string_view>

// With the decimal separator of the regional settings.
std::optional<double> parse_number(std::string_view text);
std::optional<double> parse_number(std::u16string_view text);
// With a given decimal separator (the DBF file format always reads with ".").
std::optional<double> parse_number(std::string_view text, char decimal_separator);
