// The number format formatter the TEXT function uses: a value written by a format text the way
// a cell shows it. Sections for positive, negative and zero numbers and for texts (";"); digit
// placeholders 0 # ?, the decimal point, thousands separators and commas that scale by
// thousands, percent, scientific E+00, literal text in quotes or after "\", "@" for the text,
// "General", and the date and time codes (y, m, d, h, m, s, fractions of seconds, AM/PM and
// elapsed [h] [m] [s]). Colours and conditions in brackets are passed over.
#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

// Writes `value` (a number, date-time, text or Boolean) by `format` into `out`: 1, or 15 when a
// date format is given a number outside the calendar.
int format_value(const Variant& value, std::u16string_view format, std::u16string& out);
