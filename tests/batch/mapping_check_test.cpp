// The mapping rules: every mapping the local SQL refuses is refused first, at the entry and the
// cell at fault, and every mapping that passes is one the local SQL creates.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/config_lib.h"
#include "batch/import_run.h"
#include "batch/local_sql.h"
#include "batch/mapping_check.h"
#include "batch_fixture.h"
#include "platform/code_page.h"
#include "support/test_support.h"

using batch_test::entry;

namespace {

// Checks mapping_problem against a shared table of mappings, each expected either to pass or to be
// refused at one entry and cell, some with an exact message. The second test reuses the same
// cases. It builds a create-table statement from each mapping and runs it through LocalSql, so the
// check must refuse exactly those mappings the local SQL will not create. Cases refused at the
// type cell are skipped there, because the statement is built from the field kind and never spells
// a type name. Names are encoded with code page 936, so their limits are counted in its bytes.
std::string gbk(std::u16string_view text) {
    return CodePage::from_utf16(text, 936);
}

// One row of the case table. entry is the zero-based index into map of the entry expected to be
// refused. message is compared only when it is non-empty, so cases without one check just the
// entry and the cell.
struct MappingCase {
    const char* what;
    std::vector<RecTaskwell> map;
    std::optional<std::size_t> entry;  // nothing: the mapping passes
    MappingCell cell = MappingCell::field_name;
    std::u16string_view message = {};
};

std::vector<MappingCase> cases() {
    using namespace mapping_text;
    using K = FieldKind;
    // untyped and odd_type start from a valid entry and change only FieldType, so the type cell is
    // the only thing wrong with them.
    RecTaskwell untyped = entry(1, "A", K::character, "10");
    untyped.FieldType.clear();
    RecTaskwell odd_type = entry(1, "A", K::character, "10");
    odd_type.FieldType = "text";
    // The first case sits at the limits: a 10-byte name of five two-byte characters, character
    // width 254, and numeric width 20 with 18 decimals. It also has an empty decimals piece. The
    // decimals cases show that 5 with 4 is refused while 20 with 18 passes, so decimals may reach
    // width minus two, leaving a place for the point.
    return {
        {"names, types and widths within the limits",
         {entry(1, gbk(u"联系电话号"), K::character, "254"),
          entry(2, "PRICE", K::numeric, "20", "18"), entry(3, "BORN", K::date),
          entry(4, "N_2", K::numeric, "5", "")},
         std::nullopt},
        {"entries not imported are not looked at",
         {entry(1, "", K::character, "999", "", false), entry(2, "A", K::numeric, "1", "0")},
         std::nullopt},
        {"an empty name",
         {entry(1, "A", K::character, "5"), entry(2, "  ", K::character, "5")},
         1,
         MappingCell::field_name,
         kNoFieldName},
        {"a name of 12 bytes",
         {entry(1, gbk(u"联系电话号码"), K::character, "5")},
         0,
         MappingCell::field_name},
        {"a name beginning with a digit",
         {entry(1, "2023", K::numeric, "5")},
         0,
         MappingCell::field_name},
        {"a name with a hyphen", {entry(1, "A-B", K::character, "5")}, 0, MappingCell::field_name},
        {"a name given twice in another letter case",
         {entry(1, "Code", K::character, "5"), entry(2, "CODE", K::character, "5")},
         1,
         MappingCell::field_name},
        {"no type", {untyped}, 0, MappingCell::type, kNoType},
        {"an unknown type", {odd_type}, 0, MappingCell::type},
        {"no width", {entry(1, "A", K::character, " ")}, 0, MappingCell::width, kNoWidth},
        {"width 0", {entry(1, "A", K::character, "0")}, 0, MappingCell::width, kWidthNotPositive},
        {"a character field of 255",
         {entry(1, "A", K::character, "255")},
         0,
         MappingCell::width,
         kCharacterTooWide},
        {"a numeric field of 21",
         {entry(1, "A", K::numeric, "21", "0")},
         0,
         MappingCell::width,
         kNumericTooWide},
        {"19 decimals",
         {entry(1, "A", K::numeric, "20", "19")},
         0,
         MappingCell::decimals,
         kBadDecimals},
        {"decimals over the width",
         {entry(1, "A", K::numeric, "5", "6")},
         0,
         MappingCell::decimals,
         kDecimalsOverWidth},
        {"decimals equal to the width",
         {entry(1, "A", K::numeric, "5", "5")},
         0,
         MappingCell::decimals,
         kDecimalsNeedRoom},
        {"decimals leaving no room for the point",
         {entry(1, "A", K::numeric, "5", "4")},
         0,
         MappingCell::decimals,
         kDecimalsNeedRoom},
    };
}

}  // namespace

TEST(MappingCheck, RefusesWhatTheTableCannotHoldAtTheCellAtFault) {
    for (const MappingCase& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::optional<MappingProblem> problem = mapping_problem(c.map, 936);
        // ASSERT rather than EXPECT: a mismatch ends the whole test, since the lines below
        // dereference problem and c.entry.
        ASSERT_EQ(problem.has_value(), c.entry.has_value());
        if (!problem) continue;
        EXPECT_EQ(problem->entry, *c.entry);
        EXPECT_EQ(problem->cell, c.cell);
        if (!c.message.empty()) {
            EXPECT_EQ(problem->message, c.message);
        }
        // Even where the exact text is not compared, the message must have had its %1 placeholder
        // filled in.
        EXPECT_EQ(problem->message.find(u"%1"), std::u16string::npos);
    }
}

// The check and the local SQL agree: a mapping passes exactly when its table can be created.
TEST(MappingCheck, AgreesWithTheLocalSql) {
    test_support::TempDir dir;
    // n numbers the tables t1.dbf, t2.dbf and so on in the temporary folder, so no case reuses
    // another's file.
    int n = 0;
    for (const MappingCase& c : cases()) {
        SCOPED_TRACE(c.what);
        // Type names are the check's own concern; the statement has no place for them.
        if (c.entry && c.cell == MappingCell::type) continue;
        std::string sql =
            "create table \"" + (dir / ("t" + std::to_string(++n) + ".dbf")).string() + "\" (";
        bool any = false;
        for (const RecTaskwell& e : c.map) {
            // Entries not imported are left out of the statement, just as the check ignores them.
            if (!e.Import) continue;
            any = true;
            sql += e.FieldName;
            // The optional is dereferenced unchecked. This holds because the type-cell cases were
            // skipped above, and every remaining entry was built with a known kind.
            switch (*field_kind(e.FieldType)) {
                case FieldKind::character:
                    sql += " char(" + e.Width + "),";
                    break;
                case FieldKind::numeric:
                    // An empty decimals piece is written as 0, so N_2 with width 5 becomes
                    // numeric(5, 0).
                    sql += " numeric(" + e.Width + ", " + (e.Decimals.empty() ? "0" : e.Decimals) +
                           "),";
                    break;
                case FieldKind::date:
                    sql += " date,";
                    break;
            }
        }
        // A statement with no columns is not tried.
        if (!any) continue;
        // Turns the trailing comma into the closing parenthesis, so "(A char(5)," becomes "(A
        // char(5))".
        sql.back() = ')';
        LocalSql local;
        bool created = true;
        try {
            local.execute(sql);
        } catch (const std::exception&) {
            created = false;
        }
        // Streams the statement so that a failure shows exactly what was executed.
        EXPECT_EQ(created, !c.entry.has_value()) << sql;
    }
}
