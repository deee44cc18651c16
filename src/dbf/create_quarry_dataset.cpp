/*
 * Parses field specification lines and builds a new table from them. CreateTable checks the
 * dataset's state and name, then settles whether an existing file may be replaced. It validates
 * every line and rejects names repeated in their ANSI upper-case form. Only then does it construct
 * the dialect's builder, add the fields in order, write the table, and open the dataset.
 * Validation ends before the builder exists, so an invalid list writes nothing.
 */
#include "dbf/create_quarry_dataset.h"

#include <filesystem>
#include <limits>
#include <unordered_set>

#include "dbf/data_set.h"
#include "dbf/dbf_builder.h"
#include "dbf/dbf_table_file.h"
#include "dbf/quarry_dataset.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace {

// Decimals come from at most three characters after the third ";": "F3;N;30;2" gives 2,
// "X;N;10;12345" gives 123.
constexpr std::size_t kDecimalsDigits = 3;

// Values outside int, or text that is not an integer, give nullopt and make the line invalid.
std::optional<int> int_of(std::string_view text) {
    auto value = parse_integer_text(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

FieldSpecLine parse_field_spec_line(std::string_view line) {
    FieldSpecLine spec;
    // Bytes up to the space (after the unsigned cast, so high bytes stay) and ";" are stripped:
    // "NAME;C;22;0;;" becomes "NAME;C;22;0", and "A;C;10;" loses its third ";" and turns invalid.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) <= ' ' || line.back() == ';'))
        line.remove_suffix(1);
    if (line.empty()) {
        spec.kind = FieldSpecLine::Kind::empty;
        return spec;
    }
    const std::size_t first = line.find(';');
    // Returns the default kind, invalid.
    if (first == std::string_view::npos) return spec;
    std::string_view rest = line.substr(first + 1);
    // The type is one character, so the second ";" comes right after it.
    if (rest.size() < 2 || rest[1] != ';') return spec;
    const char type = rest[0];
    rest = rest.substr(2);
    const std::size_t third = rest.find(';');
    if (third == std::string_view::npos) return spec;
    auto width = int_of(rest.substr(0, third));
    auto decimals = int_of(rest.substr(third + 1, kDecimalsDigits));
    if (!width || !decimals) return spec;
    spec.kind = FieldSpecLine::Kind::field;
    spec.name = line.substr(0, first);
    spec.type = type;
    spec.width = *width;
    spec.decimals = *decimals;
    return spec;
}

TCreateQuarryDataSet::TCreateQuarryDataSet() = default;

bool TCreateQuarryDataSet::CreateTable() {
    if (!dbf_table_) raise_database(database_text::kTableNotAssigned);
    if (dbf_table_->Active()) raise_database(database_text::kTableOpen);
    // Without a name the table would be a bare ".DBF" that the dataset then refuses to open.
    if (dbf_table_->TableName().empty()) raise_database(database_text::kTableNameMissing);
    const std::string path =
        dbf_table_->directory() + table_path_with_extension(dbf_table_->TableName());

    std::error_code ec;
    // An error while checking counts as no file; AutoOverwrite replaces without asking.
    if (std::filesystem::exists(path, ec) && !auto_overwrite_) {
        if (!ask_overwrite_ || !ask_overwrite_(database_text::kTableExists)) return false;
    }

    std::vector<FieldSpecLine> specs;
    std::unordered_set<std::string> names;
    const int code_page = regional_settings().ansi_code_page;
    for (const std::string& line : create_fields_) {
        FieldSpecLine spec = parse_field_spec_line(line);
        if (spec.kind == FieldSpecLine::Kind::empty) continue;
        // Names are compared in upper case, so "Name" and "NAME" clash.
        if (spec.kind == FieldSpecLine::Kind::invalid ||
            !names.insert(ansi_upper(spec.name, code_page)).second)
            raise_database(database_text::kFieldListInvalid);
        specs.push_back(std::move(spec));
    }
    if (specs.empty()) raise_database(database_text::kFieldListInvalid);

    {
        // The builder's scope ends before Open, so it is destroyed before the dataset opens the
        // written file.
        auto builder = make_dbf_builder(dbf_type_, path, clock_);
        for (const FieldSpecLine& spec : specs)
            builder->AddField(spec.name, spec.type, spec.width, spec.decimals);
        builder->WriteTable();
    }
    dbf_table_->Open();
    return true;
}
