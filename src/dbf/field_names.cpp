/*
 * Assigns each field a name of at most kNameBytes bytes that is unique ignoring case: it tries the
 * cut name first, then numbered variants of it.
 */
#include "dbf/field_names.h"

#include "platform/text_case.h"

bool FieldNames::take(const std::string& name) {
    return taken_.insert(ansi_upper(name, code_page_)).second;
}

std::string FieldNames::add(std::string_view wanted) {
    const std::string name(ansi_prefix(wanted, kNameBytes, code_page_));
    if (take(name)) return name;
    // The suffix goes onto the already cut name, so "CUSTOMER_ID" wanted twice gives "CUSTOMER_I"
    // and then "CUSTOMER_2"; from "_10" on, only seven bytes are kept.
    for (int n = 2;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        std::string candidate(ansi_prefix(name, kNameBytes - suffix.size(), code_page_));
        candidate += suffix;
        if (take(candidate)) return candidate;
    }
}
