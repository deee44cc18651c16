// The values formulas compute with: the kinds a result has, the conversions to the kind an
// operator or function wants, the comparison rule and the tolerant rounding of spreadsheets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant.h"

// The kind a node's parent asks of it.
enum class Wanted : std::uint8_t { Any = 0, Number = 1, Text = 2, Boolean = 3 };

enum class ValueKind : std::uint8_t { Empty, Number, Text, Boolean, Other };

// Empty and Null are empty; integers, floats, currency and date-times are numbers.
ValueKind kind_of(const Variant& v);

// Converts a value to the wanted kind in place: 1, or 15 for a text that is no number (the
// empty text becomes Null), for arrays and other kinds; an error value gives its own code.
int convert(Variant& v, Wanted wanted);
// The code a value that is neither empty, number, text nor Boolean gives where one of those is
// wanted: an error value its own code, anything else 15.
int foreign_value_code(const Variant& v);
// The value as a number (empty is 0): 1, or the failure of convert.
int to_number(const Variant& v, double& out);
// The value as a text: numbers in general form with the regional decimal separator, Booleans
// TRUE/FALSE, empty the empty text.
int to_text(const Variant& v, std::u16string& out);
int to_boolean(const Variant& v, bool& out);

// Two numbers equal to the precision spreadsheets show (15 significant digits).
bool approximately_equal(double a, double b);

// The comparison rule: both empty are equal; an empty one takes the other's kind (0, the empty
// text, false); other kinds order number before text before Boolean; texts compare without
// regard to letter case. -1, 0 or 1.
int compare_values(const Variant& a, const Variant& b);

// Floor and ceiling that forgive the last bits a decimal fraction loses in binary (so
// 2.9999999999999996 rounds down to 3); results of magnitude below 0.5 are 0.
double round_down_tolerant(double x);
double round_up_tolerant(double x);

enum class RoundMode : std::uint8_t { HalfAwayFromZero, AwayFromZero, TowardZero };
// x rounded to `digits` decimals (negative: to tens, hundreds, ...) by the mode, with the
// tolerance above: 1, or 15 when the scaled number cannot be rounded.
int round_to_digits(double x, double digits, RoundMode mode, double& out);

// A text upper-cased for comparisons without regard to letter case.
std::u16string folded(std::u16string_view text);
