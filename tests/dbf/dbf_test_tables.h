// Small table fixtures for the DBF engine tests: a fixed clock and a one-call table builder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_format.h"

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

}  // namespace dbf_test
