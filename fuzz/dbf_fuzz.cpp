// Fuzz target for the DBF engine: arbitrary bytes opened as a table (the same bytes also stand in
// for its memo file), every record and field read in every way, then a blank record put, appended
// and the table copied. Only the engine's own exceptions may come out.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dbf/dbf_table_handler.h"
#include "dbf/quarry_error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch_dir() {
    static const ScratchDir dir("dbf_fuzz");
    return dir.path();
}

void write_bytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

template <typename F>
void expect_engine_errors(F&& action) {
    try {
        action();
    } catch (const EQuarryError&) {
    } catch (const EConvertError&) {
    }
}

void read_everything(DbfTableHandler& t) {
    t.set_use_deleted(true);
    std::int64_t budget = t.record_count() + 2;
    for (t.go_to_record(kDbfFirst); !t.at_end() && budget-- > 0; t.go_to_record(kDbfNext)) {
        for (int n = 1; n <= t.field_count(); ++n) {
            (void)t.raw_text(n);
            (void)t.read_logical(n);
            expect_engine_errors([&] { (void)t.display_text(n); });
            expect_engine_errors([&] { (void)t.read_number(n); });
            expect_engine_errors([&] { (void)t.read_date(n); });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = scratch_dir();
    const fs::path table = dir / "fuzz.dbf";
    write_bytes(table, data, size);
    write_bytes(dir / "fuzz.DBT", data, size);
    write_bytes(dir / "fuzz.fpt", data, size);
    expect_engine_errors([&] {
        DbfTableHandler t(table.string(), "", false, true);
        read_everything(t);
        expect_engine_errors([&] {
            t.set_read_ahead(true);
            read_everything(t);
            t.set_read_ahead(false);
        });
        expect_engine_errors([&] {
            t.blank_record();
            for (int n = 1; n <= t.field_count(); ++n) {
                expect_engine_errors([&] { t.put_typed(n, "12"); });
                expect_engine_errors([&] { t.put_typed(n, "T"); });
            }
            t.append_record();
        });
        expect_engine_errors([&] { t.copy_to((dir / "copy.dbf").string(), ""); });
    });
    return 0;
}
