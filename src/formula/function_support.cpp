/*
 * Shared argument helpers: reading a fixed count of numeric arguments, a text length gate, and
 * case-blind wildcard matching that first turns a mask into elements and then matches them with
 * backtracking.
 */
#include "formula/function_support.h"

#include <cmath>
#include <vector>

#include "platform/text_case.h"

int exact_numbers(Call& call, std::span<double> out) {
    int code = expect_count(call, static_cast<int>(out.size()), static_cast<int>(out.size()));
    // Arguments are read in order and the loop stops at the first failure, so a wrong count (15)
    // reads none of them.
    for (std::size_t i = 0; i < out.size() && code == formula_codes::kOk; ++i)
        code = call.number(static_cast<int>(i), out[i]);
    return code;
}

int exact_whole_numbers(Call& call, std::span<double> out) {
    const int code = exact_numbers(call, out);
    // Truncation runs even when reading failed; for example 3.9 becomes 3 and -3.9 becomes -3.
    for (double& v : out)
        v = std::trunc(v);
    return code;
}

int text_result(std::u16string text, Variant& out) {
    if (text.size() > kMaxTextLength) return formula_codes::kWrongValue;
    out = Variant(std::move(text));
    return formula_codes::kOk;
}

bool has_wildcards(std::u16string_view mask) {
    return mask.find_first_of(u"*?~") != std::u16string_view::npos;
}

namespace {

// One element of a mask: a plain character, or -1 for "?" and -2 for "*".
constexpr int kAnyOne = -1;
constexpr int kAnyRun = -2;

std::vector<int> mask_elements(std::u16string_view mask) {
    std::vector<int> elements;
    elements.reserve(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char16_t c = mask[i];
        // A trailing "~" with nothing after it stays a plain "~", while "~*" gives a literal "*".
        if (c == u'~' && i + 1 < mask.size()) {
            elements.push_back(upper_char(mask[++i]));
        } else if (c == u'?') {
            elements.push_back(kAnyOne);
        } else if (c == u'*') {
            elements.push_back(kAnyRun);
        } else {
            elements.push_back(upper_char(c));
        }
    }
    return elements;
}

}  // namespace

bool wildcard_match(std::u16string_view mask, std::u16string_view text, bool prefix) {
    std::vector<int> m = mask_elements(mask);
    // A prefix match is the mask followed by "*", so the mask "ab" matches "abc".
    if (prefix) m.push_back(kAnyRun);
    // Greedy matching that goes back to the last "*" on a mismatch.
    std::size_t t = 0;
    std::size_t k = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (k < m.size() && m[k] == kAnyRun) {
            star = k++;
            star_text = t;
        } else if (k < m.size() && (m[k] == kAnyOne || m[k] == upper_char(text[t]))) {
            ++k;
            ++t;
        } else if (star != std::string_view::npos) {
            k = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    // The text is used up, so only trailing "*" elements may remain, since each can match nothing.
    while (k < m.size() && m[k] == kAnyRun)
        ++k;
    return k == m.size();
}
