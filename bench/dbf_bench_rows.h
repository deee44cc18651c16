// The converter's record shape for the DBF benchmarks: ten fields F1..F10, C and N 30.2
// alternating, and cell texts as the converter hands them over.
#pragma once

#include <string>
#include <vector>

namespace dbf_bench {

inline constexpr int kFields = 10;

inline std::vector<std::string> field_names() {
    std::vector<std::string> names;
    for (int i = 1; i <= kFields; ++i)
        names.push_back("F" + std::to_string(i));
    return names;
}

// 1000 text and number pairs; field f of row r takes text ((r + f) % 1000) * 2 + (f % 2).
inline std::vector<std::string> sample_texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        texts.push_back("item " + std::to_string(i * 7919 % 100000));
        texts.push_back(std::to_string(i * 31) + "." + std::to_string(i % 100));
    }
    return texts;
}

inline std::size_t text_pick(int row, int field) {
    return static_cast<std::size_t>((row + field) % 1000) * 2 + static_cast<std::size_t>(field % 2);
}

}  // namespace dbf_bench
