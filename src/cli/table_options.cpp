#include "cli/table_options.h"

#include <filesystem>

namespace {

constexpr TDBFTypes kDialects[] = {TDBFTypes::FoxPro2, TDBFTypes::DBaseIII, TDBFTypes::DBaseIV,
                                   TDBFTypes::Clipper};
static_assert(std::size(kDialects) == std::size(kDialectNames));

constexpr int kUtf8CodePage = 65001;

}  // namespace

std::optional<TDBFTypes> parse_dialect(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kDialectNames); ++i)
        if (kDialectNames[i] == name) return kDialects[i];
    return std::nullopt;
}

std::string code_page_file_path(const std::string& table_path) {
    return std::filesystem::path(table_path).replace_extension(".cpg").string();
}

std::string code_page_file_text(int code_page) {
    // GIS readers take a bare number for the Windows and OEM pages; UTF-8 goes by its name.
    if (code_page == kUtf8CodePage) return "UTF-8";
    return std::to_string(code_page);
}
