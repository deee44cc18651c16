// Fuzz target for local SQL: arbitrary bytes executed as a statement, once as they are and once
// after "INSERT INTO" on a table of each field type, with "create table" on a fresh path as well.
// Only the statement's refusal (LocalSqlError) and the engine's errors may come out.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "batch/local_sql.h"
#include "dbf/quarry_error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

void execute(LocalSql& sql, const std::string& statement) {
    try {
        sql.execute(statement);
    } catch (const LocalSqlError&) {
    } catch (const EQuarryError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir dir("local_sql_fuzz");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string table = (dir.path() / "t.dbf").string();
    const std::string created = (dir.path() / "new.dbf").string();
    std::error_code ec;
    fs::remove(table, ec);
    fs::remove(created, ec);
    LocalSql sql;
    execute(sql, "create table \"" + table + "\" (C char(10),N numeric(8, 2),D date)");
    execute(sql, input);
    execute(sql, "INSERT INTO \"" + table + "\" VALUES (" + input + ")");
    execute(sql, "create table \"" + created + "\" (" + input + ")");
    execute(sql, "INSERT INTO \"" + created + "\" VALUES (" + input + ")");
    return 0;
}
