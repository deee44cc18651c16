// Small table fixtures for the DBF engine tests: a fixed clock and a one-call table builder.
#pragma once

#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <filesystem>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_table_handler.h"
#include "dbf/quarry_dataset.h"

namespace dbf_test {

struct FieldSpec {
    std::string name;
    char type;
    int width;
    int decimals;
};

inline const char* dialect_name(TDBFTypes dialect) {
    switch (dialect) {
        case TDBFTypes::Clipper:
            return "Clipper";
        case TDBFTypes::DBaseIII:
            return "DBaseIII";
        case TDBFTypes::DBaseIV:
            return "DBaseIV";
        case TDBFTypes::FoxPro2:
            return "FoxPro2";
    }
    return "unknown";
}

// 7 May 2024, 10:20:30.400.
inline DbfTimestamp fixed_time() {
    return DbfTimestamp{CivilDate{2024, 5, 7}, TimeOfDay{10, 20, 30, 400}};
}

// Writes an empty table with the fields and returns its full path.
inline std::string make_table(const std::string& path, const std::vector<FieldSpec>& fields,
                              TDBFTypes dialect = TDBFTypes::FoxPro2) {
    auto builder = make_dbf_builder(dialect, path, fixed_time);
    for (const auto& f : fields)
        builder->AddField(f.name, f.type, f.width, f.decimals);
    builder->WriteTable();
    return builder->path();
}

// A table of NAME C 10 with the records "A".."E"; those whose letters are in `deleted` are
// deleted. Returns its full path.
inline std::string lettered_table(const std::filesystem::path& folder, const std::string& deleted,
                                  const std::string& name = "letters.dbf") {
    std::string path = make_table((folder / name).string(), {{"NAME", 'C', 10, 0}});
    DbfTableHandler t(path, "", false, true);
    for (char c = 'A'; c <= 'E'; ++c) {
        t.blank_record();
        t.put_raw(1, std::string(1, c));
        t.append_record();
        if (deleted.find(c) != std::string::npos) t.delete_record();
    }
    return path;
}

// Points the dataset at the table file (folder and name) and opens it.
inline void open_dataset(TQuarryDataSet& data_set, const std::string& path) {
    const std::filesystem::path p(path);
    data_set.SetDatabaseName(p.parent_path().string());
    data_set.SetTableName(p.filename().string());
    data_set.Open();
}

// Field n of the record the dataset's table last read or wrote, as stored.
inline std::string stored_text(TQuarryDataSet& data_set, int n) {
    const DBFObject& t = *data_set.handler();
    const auto record = t.saved_copy();
    const auto at = record.begin() + t.field_offset(n);
    return std::string(at, at + t.field_width(n));
}

// The message of what the action throws, or "no error".
inline std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace dbf_test
