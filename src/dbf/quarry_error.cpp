/*
 * Builds engine error messages by filling each %s or %d placeholder in turn from the arguments,
 * and raise_quarry throws the finished text as an EQuarryError.
 */
#include "dbf/quarry_error.h"

std::string quarry_message(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 64);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A % is only replaced when s or d follows it and an argument remains; otherwise it is
        // copied as text.
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
            out.append(*next++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void raise_quarry(std::string_view pattern, std::initializer_list<std::string_view> args) {
    throw EQuarryError(quarry_message(pattern, args));
}
