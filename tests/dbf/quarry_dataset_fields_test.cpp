// TQuarryDataSet fields and properties: the field types made from the descriptors, typed reads and
// writes, the directory a DatabaseName resolves to (folders, aliases, "Default Directory"), the
// opening errors and the features this engine refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "dbf/alias_list.h"
#include "dbf/quarry_dataset.h"
#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "support/test_support.h"

using dbf_test::error_of;
using dbf_test::lettered_table;
using dbf_test::make_table;
using dbf_test::open_dataset;
using test_support::TempDir;

namespace {

// One expected field definition; size is 0 for every type except the string field.
struct DefCase {
    const char* name;
    FieldType type;
    int size;
};

// Points the alias list at a configuration folder for the life of the object.
class ConfigFolder {
public:
    // quarry.cfg is written only for non-empty text. The variable points the shared alias list at
    // this folder, and reload makes it take effect.
    explicit ConfigFolder(const std::string& cfg_text) {
        if (!cfg_text.empty()) test_support::write_file(dir_ / "quarry.cfg", cfg_text);
        setenv("QUARRY_CONFIG_DIR", dir_.path().c_str(), 1);
        AliasList::instance().reload();
    }
    ~ConfigFolder() {
        // The variable is removed and the list reloaded, so later tests do not see this folder's
        // aliases.
        unsetenv("QUARRY_CONFIG_DIR");
        AliasList::instance().reload();
    }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

}  // namespace

TEST(DatasetFieldDefs, TypesFollowTheDescriptors) {
    TempDir dir;
    const std::string path = make_table((dir / "types.DBF").string(), {{"C1", 'C', 300, 0},
                                                                       {"D1", 'D', 8, 0},
                                                                       {"N4", 'N', 4, 0},
                                                                       {"N5", 'N', 5, 0},
                                                                       {"N9", 'F', 9, 0},
                                                                       {"N10", 'N', 10, 0},
                                                                       {"N12_2", 'N', 12, 2},
                                                                       {"I1", 'I', 4, 0},
                                                                       {"X1", 'X', 3, 0},
                                                                       {"L1", 'L', 1, 0},
                                                                       {"M1", 'M', 10, 0},
                                                                       {"B1", 'B', 10, 0},
                                                                       {"G1", 'G', 10, 0},
                                                                       {"T1", 'T', 8, 0},
                                                                       {"Y1", 'Y', 8, 0}});
    // 14 definitions come from 15 descriptors, because X1 has no entry. N4 is small_integer,
    // widths 5 to 10 without decimals are integer, and N12_2 with decimals is floating.
    const std::vector<DefCase> expected = {
        {"C1", FieldType::string, 300},      {"D1", FieldType::date, 0},
        {"N4", FieldType::small_integer, 0}, {"N5", FieldType::integer, 0},
        {"N9", FieldType::integer, 0},       {"N10", FieldType::integer, 0},
        {"N12_2", FieldType::floating, 0},   {"I1", FieldType::integer, 0},
        {"L1", FieldType::boolean, 0},       {"M1", FieldType::memo, 0},
        {"B1", FieldType::blob, 0},          {"G1", FieldType::blob, 0},
        {"T1", FieldType::date_time, 0},     {"Y1", FieldType::currency, 0}};
    TQuarryDataSet ds;
    ds.SetDatabaseName(dir.path().string());
    ds.SetTableName("types");
    const auto defs = ds.FieldDefs();  // closed: the table is opened just for this
    EXPECT_FALSE(ds.Active());
    ASSERT_EQ(defs.size(), expected.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(defs[i].name, expected[i].name);
        EXPECT_EQ(defs[i].type, expected[i].type);
        EXPECT_EQ(defs[i].size, expected[i].size);
    }
    // defs[8] is L1, whose field number is 10, because the left-out X1 still takes number 9.
    EXPECT_EQ(defs[8].field_no, 10);  // X1 is left out

    for (auto [as, type] : {std::pair{TIntFields::asLargeInt, FieldType::large_integer},
                            std::pair{TIntFields::asFloat, FieldType::floating}}) {
        // Only the 10-wide N10 changes with this setting; N9 stays integer.
        ds.SetLargeIntegerAs(as);
        ds.Open();
        EXPECT_EQ(ds.FieldByName("n10").DataType(), type);
        EXPECT_EQ(ds.FieldByName("N9").DataType(), FieldType::integer);
        EXPECT_EQ(ds.FieldCount(), 14);
        ds.Close();
    }
    // Opening resolved "types" to the file's actual name, which is then kept as the table name.
    EXPECT_EQ(ds.TableName(), "types.DBF");
}

TEST(DatasetFields, TypedWritesAndReads) {
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, make_table((dir / "typed.dbf").string(), {{"NAME", 'C', 8, 0},
                                                               {"AMOUNT", 'N', 10, 2},
                                                               {"QTY", 'N', 5, 0},
                                                               {"DAY", 'D', 8, 0},
                                                               {"OK", 'L', 1, 0}}));
    // The day number for 2024-05-07; the 0.75 added on write is a time of day that a D field does
    // not keep, so the value read back is may7.
    const double may7 = static_cast<double>(days_from_civil({2024, 5, 7}));
    ds.Append();
    // A number written to a character field is stored as its text, "2.5".
    ds.FieldByName("NAME").SetAsFloat(2.5);
    ds.FieldByName("AMOUNT").SetAsString("12.3456");
    ds.FieldByName("QTY").SetAsFloat(2.5);  // rounds half to even
    ds.FieldByName("DAY").SetAsDateTime(may7 + 0.75);
    ds.FieldByName("OK").SetAsBoolean(true);
    ds.Post();
    auto raw = [&](int n) { return dbf_test::stored_text(ds, n); };
    EXPECT_EQ(raw(1), "2.5     ");
    // 12.3456 is rounded to the 2 decimals and right-justified in 10 characters.
    EXPECT_EQ(raw(2), "     12.35");
    EXPECT_EQ(raw(3), "    2");
    EXPECT_EQ(raw(4), "20240507");
    EXPECT_EQ(raw(5), "T");

    EXPECT_EQ(ds.FieldByName("NAME").AsFloat(), 2.5);
    EXPECT_EQ(ds.FieldByName("AMOUNT").DisplayText(), "12.35");
    EXPECT_EQ(ds.FieldByName("AMOUNT").AsInteger(), 12);
    EXPECT_EQ(ds.FieldByName("QTY").AsString(), "2");
    EXPECT_EQ(ds.FieldByName("DAY").AsDateTime(), may7);
    EXPECT_EQ(ds.FieldByName("DAY").DisplayText(), "2024/5/7");
    EXPECT_EQ(ds.FieldByName("OK").DisplayText(), "True");
    // A boolean cannot be read as a float, and a date cannot be read as an integer; both raise
    // EDatabaseError.
    EXPECT_THROW((void)ds.FieldByName("OK").AsFloat(), EDatabaseError);
    EXPECT_EQ(error_of([&] { (void)ds.FieldByName("DAY").AsInteger(); }),
              "Cannot access field 'DAY' as type Integer");

    ds.Edit();
    ds.FieldByName("NAME").SetAsString("abc");
    ds.FieldByName("DAY").SetAsString("2023/12/31");
    // Clearing a numeric field stores zero with its decimals, and the field still counts as not
    // null.
    ds.FieldByName("AMOUNT").Clear();
    ds.FieldByName("OK").SetAsString("f");
    // QTY has no decimals, so "1.5" is refused; a word that is not a logical value is refused with
    // EDatabaseError.
    EXPECT_THROW(ds.FieldByName("QTY").SetAsString("1.5"), EConvertError);
    EXPECT_THROW(ds.FieldByName("OK").SetAsString("maybe"), EDatabaseError);
    ds.Post();
    // "abc" in the character field cannot be converted to a float.
    EXPECT_THROW((void)ds.FieldByName("NAME").AsFloat(), EConvertError);
    EXPECT_EQ(raw(4), "20231231");
    EXPECT_EQ(raw(2), "      0.00");
    EXPECT_FALSE(ds.FieldByName("AMOUNT").IsNull());  // numbers always have a value
    EXPECT_FALSE(ds.FieldByName("OK").AsBoolean());

    // An all-zero, impossible, too short or blank date is each read as null with empty text.
    for (const char* day : {"00000000", "20241340", "2024050", "        "}) {
        SCOPED_TRACE(day);
        ds.Edit();
        ds.PutFieldString("DAY", day);
        ds.Post();
        EXPECT_TRUE(ds.FieldByName("DAY").IsNull());
        EXPECT_EQ(ds.FieldByName("DAY").AsString(), "");
    }
    ds.Edit();
    // Clearing the date stores 8 blanks.
    ds.FieldByName("DAY").Clear();
    ds.Post();
    EXPECT_EQ(raw(4), "        ");
}

TEST(DatasetDirectory, FoldersDefaultDirectoryAndTableNames) {
    ConfigFolder config("");
    TempDir dir;
    lettered_table(dir.path(), "", "T.DBF");
    TQuarryDataSet ds;
    // The trailing slash is dropped from DatabaseName but kept on directory(), and the folder
    // becomes an alias of itself.
    ds.SetDatabaseName(dir.path().string() + "/");
    EXPECT_EQ(ds.DatabaseName(), dir.path().string());
    EXPECT_EQ(ds.directory(), dir.path().string() + "/");
    EXPECT_EQ(AliasList::instance().value(dir.path().string()), dir.path().string());
    ds.SetTableName("T");
    ds.Open();
    // Opening "T" found T.DBF and took its full file name.
    EXPECT_EQ(ds.TableName(), "T.DBF");
    EXPECT_EQ(ds.RecordCount(), 5);
    // DatabaseName and TableName cannot change while the dataset is open.
    EXPECT_EQ(error_of([&] { ds.SetDatabaseName("/elsewhere"); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(error_of([&] { ds.SetTableName("U"); }),
              "Cannot perform this operation on an open dataset");
    ds.Close();

    for (const char* name : {"Default Directory", "default directory", "DEFAULT directory"}) {
        // "Default Directory" is matched without regard to case and resolves to the program's
        // folder, while DatabaseName keeps the spelling as given.
        ds.SetDatabaseName(name);
        EXPECT_EQ(ds.DatabaseName(), name);
        EXPECT_EQ(ds.directory(), program_folder());
    }
    // This test program's own folder.
    EXPECT_TRUE(std::filesystem::equivalent(program_folder(),
                                            test_support::binary_dir() / "tests" / "dbf"));
    EXPECT_EQ(program_folder().back(), '/');
    ds.SetDatabaseName("/");
    // The root "/" stays as it is, since it already ends in a slash.
    EXPECT_EQ(ds.directory(), "/");
}

TEST(DatasetDirectory, AliasesComeFromTheAliasSectionOfTheConfigurationFile) {
    TempDir tables;
    const std::string folder = tables.path().string();
    // Only the [alias] section counts, and its header is matched without regard to case. Comment
    // lines are skipped, blanks around the key and "=" are trimmed, and the section ends at the
    // next header, so DATA under [Other] and LATE under [More] are left out.
    ConfigFolder config(
        "[Other]\r\nDATA=/nowhere\r\n[alias]\r\n; tables of the office\r\n"
        "  Data = " +
        folder + "\r\nEMPTY=\r\n[More]\nLATE=/late\n");
    EXPECT_EQ(AliasList::instance().lines(),
              (std::vector<std::string>{"Data=" + folder, "EMPTY="}));
    lettered_table(tables.path(), "");
    TQuarryDataSet ds;
    // "DATA" finds the "Data" entry without regard to case and resolves to the tables folder with
    // a slash added.
    ds.SetDatabaseName("DATA");
    EXPECT_EQ(ds.directory(), folder + "/");
    ds.SetTableName("letters.dbf");
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Close();
    // A name outside the section, or with an empty value, is a plain folder that becomes an
    // alias of itself.
    ds.SetDatabaseName("LATE");
    // LATE is not an alias, so it is used as a relative folder named LATE.
    EXPECT_EQ(ds.directory(), "LATE/");
    ds.SetDatabaseName("EMPTY");
    EXPECT_EQ(ds.directory(), "EMPTY/");
    // Using the empty-valued EMPTY adds a line that maps the name to itself.
    EXPECT_EQ(AliasList::instance().lines().back(), "EMPTY=EMPTY");
}

TEST(DatasetDirectory, MissingConfigurationFileGivesNoAliases) {
    ConfigFolder config("");
    EXPECT_TRUE(AliasList::instance().lines().empty());
    // With no file, the list stays empty but the path still points into the configuration folder.
    EXPECT_EQ(alias_file_path(), config.dir().path().string() + "/quarry.cfg");
    // Lines before the [Alias] header do not count, and the header has nothing after it, so the
    // result is empty.
    EXPECT_TRUE(alias_section_lines("DATA=/x\n[Alias]").empty());
}

TEST(DatasetOpening, ErrorsBeforeAndWhileOpening) {
    TempDir dir;
    TQuarryDataSet ds;
    ds.SetDatabaseName(dir.path().string());
    // Each failure leaves the dataset closed, so the following settings can still be changed.
    EXPECT_EQ(error_of([&] { ds.Open(); }), "Table name missing");
    ds.SetTableName("absent");
    EXPECT_EQ(error_of([&] { ds.Open(); }),
              "Cannot find file " + dir.path().string() + "/absent.DBF");
    // ".DBF" is added to the table name even though the open failed.
    EXPECT_EQ(ds.TableName(), "absent.DBF");

    const std::string path = lettered_table(dir.path(), "");
    ds.SetTableName("letters.dbf");
    ds.SetEncryptionKey("secret");
    // A key given for a table that is not encrypted is an error.
    EXPECT_EQ(error_of([&] { ds.Open(); }), "A Password is included for unencrypted file " + path);
    ds.SetEncryptionKey("");
    ds.SetIndexName("BYNAME");
    // An index name makes Open fail with the engine's error, and the dataset stays inactive.
    EXPECT_THROW(ds.Open(), EQuarryError);
    EXPECT_FALSE(ds.Active());
    ds.SetIndexName("");
    ds.SetIndexFiles({"names"});
    // Index files are looked for with the .ndx extension in the table's folder.
    EXPECT_EQ(error_of([&] { ds.Open(); }),
              "Cannot find file " + dir.path().string() + "/names.ndx");
    ds.SetIndexFiles({});
    ds.SetFilter("NAME = 'A'");
    ds.Open();  // the filter is off
    EXPECT_TRUE(ds.IsSequenced());
    // The filter text is kept but cannot be switched on, so the dataset stays unfiltered and
    // sequenced.
    EXPECT_THROW(ds.SetFiltered(true), EQuarryError);
    EXPECT_FALSE(ds.Filtered());
    TQuarryDataSet master;
    ds.SetMasterFields("NAME");
    // A master source is refused and stays null, and the open dataset still shows all five
    // records.
    EXPECT_THROW(ds.SetMasterSource(&master), EQuarryError);
    EXPECT_EQ(ds.MasterSource(), nullptr);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.About(), "Quarry DBF engine 1.0");
}
