// Helpers the function groups share: argument count checks, the text limit and wildcard masks.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "formula/functions.h"

// The longest text a formula gives (a cell's limit).
inline constexpr std::size_t kMaxTextLength = 32767;

// 1 when the call has from `min` to `max` arguments; 15 otherwise.
inline int expect_count(const Call& call, int min, int max) {
    return call.count() >= min && call.count() <= max ? formula_codes::kOk
                                                      : formula_codes::kWrongValue;
}

// The arguments of a call that takes exactly `out.size()` numbers: 1, 15 for another count, or
// the failure of an argument. The whole form truncates them toward zero.
int exact_numbers(Call& call, std::span<double> out);
int exact_whole_numbers(Call& call, std::span<double> out);

// Gives a text result: 1, or 15 when it is longer than a cell holds.
int text_result(std::u16string text, Variant& out);

// True when `text` matches the mask: "*" any run of characters, "?" one character, "~" makes
// the next character plain; letters compare without regard to case. With `prefix` the mask
// only needs to match the start of the text.
bool wildcard_match(std::u16string_view mask, std::u16string_view text, bool prefix = false);
// True when the mask holds a wildcard ("*", "?" or "~").
bool has_wildcards(std::u16string_view mask);
