// Variant formatting of the platform: the text a variant value turns into when a cell value is
// shown, converted or exported (numbers in general form, date-times in the regional date and time
// formats, Booleans as True/False), and the platform's test whether a text is a number.
#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

// The text of a value: numbers (integers, floats, currency) in general form, date-times by
// date_time_text, Booleans "True"/"False", strings themselves; empty, Null, error values and arrays
// give the empty text. Never throws except on exhausted memory.
std::u16string VariantText(const Variant& v);
// Appends the text of VariantText to `out` (saves a temporary in tight loops).
void append_variant_text(std::u16string& out, const Variant& v);

// General number form: the shortest text with up to 15 significant digits and the regional
// decimal separator; scientific ("1E-5", "1.23456789012346E17") when the decimal exponent is
// below -4 or 15 and above. NaN gives "NAN", infinities "INF" and "-INF"; -0 gives "0".
std::u16string number_text(double v);

// A date-time (days from 30 December 1899) as the regional short date, followed by a blank and
// the long time when the time of day, rounded to the second, is not midnight. The empty text for
// NaN and for numbers outside the platform's date range (years 100 to 9999).
std::u16string date_time_text(double serial);

// True when the text converts to a floating-point number under the platform's rules: blanks
// around it, an optional sign, digits with at most one regional decimal separator, an optional
// exponent; no thousands separators; the empty text is no number.
bool IsNumber(std::string_view ansi_text);
bool IsNumber(std::u16string_view text);
