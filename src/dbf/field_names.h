// Field names of a table layout: each wanted name cut to what a field descriptor holds (10
// bytes of the ANSI code page, at a whole character) and made unique ignoring letter case, as
// the table creator compares them. A name already taken keeps as much of its start as leaves room
// for "_2", "_3", ... (应收账款期初 and 应收账款期末 give 应收账款期 and 应收账款_2), so the
// names depend only on the wanted names and their order.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

class FieldNames {
public:
    // The bytes a field descriptor keeps of a name.
    static constexpr std::size_t kNameBytes = 10;

    explicit FieldNames(int code_page) : code_page_(code_page) {}

    // The name for the next field, given the name wanted for it (ANSI bytes, not empty).
    std::string add(std::string_view wanted);

private:
    bool take(const std::string& name);

    int code_page_;
    std::unordered_set<std::string> taken_;  // upper-cased
};
