#include "cli/table_options.h"

#include <filesystem>
#include <memory>

#include "platform/file_access.h"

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

bool write_code_page_file(const std::string& table_path, int code_page, std::string& error) {
    auto writer = AtomicFileWriter::create(code_page_file_path(table_path), error);
    if (!writer) return false;
    // No line end: readers that take the whole file as the name see the same text.
    writer->stream() << code_page_file_text(code_page);
    return writer->commit(error);
}
