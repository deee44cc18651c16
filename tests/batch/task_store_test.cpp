// The task store: the task file's exact bytes, reading them back, the errors of bad lines, and
// listing, saving and loading in a task folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/config_lib.h"
#include "batch_fixture.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using batch_test::entry;
using batch_test::error_message;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Tests the task file format and the folder functions built on it. format_task_file writes each
// RecTaskwell as a line of seven pieces: heading, import flag, field name, type name, width,
// decimals and column number. Each piece is followed by "|" and each line ends in CR LF.
// parse_task_file reads such bytes back and raises TaskFileError naming the file and line.
// LoadTaskList, SaveTask and LoadTask work on the global FieldMap in task_folder(), which
// SHEETWELL_DATA_DIR redirects. Further tests cover refusing mappings the table would refuse, task
// names, and renaming and deleting inside the folder.
std::string gbk(std::u16string_view text) {
    return CodePage::from_utf16(text, 936);
}

// Raw bytes into a string, so comparisons see CR LF and code-page bytes exactly.
std::string file_text(const fs::path& path) {
    const auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Three columns, the middle one not imported: three lines in the ANSI code page, CR LF after
// each, every value followed by "|", an empty decimals piece where none was given.
TEST(TaskFile, WritesOneLinePerEntryInTheAnsiCodePage) {
    ScopedRegionalSettings gbk_settings(RegionalSettings{});
    const std::vector<RecTaskwell> map = {
        entry(3, "CODE", FieldKind::character, "20"),
        entry(4, "NOTE", FieldKind::character, "20", "", false),
        entry(5, "PRICE", FieldKind::numeric, "10", "2"),
    };
    // The NOTE line shows a not-imported entry written as N, and an empty decimals piece as "||".
    const std::string expected = "CODE|Y|CODE|" + gbk(u"字符型") + "|20||3|\r\n" + "NOTE|N|NOTE|" +
                                 gbk(u"字符型") + "|20||4|\r\n" + "PRICE|Y|PRICE|" +
                                 gbk(u"数值型") + "|10|2|5|\r\n";
    EXPECT_EQ(format_task_file(map), expected);
    // Parsing the formatted bytes gives back the same mapping, so the format round-trips.
    EXPECT_EQ(parse_task_file(expected, "t.tsk"), map);
}

TEST(TaskFile, ReadsLinesAsThePlatformDoes) {
    ScopedRegionalSettings gbk_settings(RegionalSettings{});
    const std::string date = gbk(u"日期型");
    const std::string heading = gbk(u"出生亅日期");  // a second byte 0x7C inside
    struct Case {
        std::string bytes;
        std::vector<RecTaskwell> map;
    };
    // A lowercase y is read as imported, and a line with no trailing "|" or line end still gives
    // seven pieces. In the last case the extra "B" shifts every piece one place: "B" becomes the
    // import flag (false), the type name lands in Width, and the eighth piece "3" is dropped.
    const Case cases[] = {
        {"", {}},
        // LF alone and a last line without its line end
        {"A|y|A|" + date + "|8||1|\nB|N|B|x|||2",
         {RecTaskwell{"A", true, "A", date, "8", "", 1},
          RecTaskwell{"B", false, "B", "x", "", "", 2}}},
        // pieces after the seventh are ignored; a heading whose second byte is "|" stays whole
        {heading + "|Y|BORN|" + date + "|8||7|extra|\r\n",
         {RecTaskwell{heading, true, "BORN", date, "8", "", 7}}},
        // a value holding "|" moves the others: written as it is, it does not read back
        {"A|B|Y|PRICE|" + date + "|10|2|3|\r\n",
         {RecTaskwell{"A", false, "Y", "PRICE", date, "10", 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_task_file(c.bytes, "t.tsk"), c.map) << c.bytes;
}

TEST(TaskFile, BadLinesNameTheFileAndTheLine) {
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"A|Y|A|t|1||1|\r\nA|Y|A|t|1|\r\n",
         "task file abc.tsk, line 2: 6 pieces where a task line has 7"},
        {"A|Y|A|t|1||x|\r\n",
         "task file abc.tsk, line 1: the column number 'x' is not a valid integer value"},
        {"A|Y|A|t|1|||\r\n",
         "task file abc.tsk, line 1: the column number '' is not a valid integer value"},
        {"A|Y|A|t|1||1|\r\n\r\n", "task file abc.tsk, line 2: 1 pieces"},
    };
    for (const Case& c : cases) {
        const std::string message =
            error_message<TaskFileError>([&] { parse_task_file(c.bytes, "abc.tsk"); });
        // Compares only the start of the message, so any further text after the expected prefix is
        // allowed.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
}

TEST(TaskStore, ListsOnlyVisibleTaskFilesOfTheFolder) {
    TempDir dir;
    const fs::path folder = dir / "Task";
    // A missing folder lists as empty and is not created by listing.
    EXPECT_TRUE(LoadTaskList(folder.string()).empty());  // no folder yet
    EXPECT_FALSE(fs::exists(folder));
    fs::create_directory(folder);
    for (const char* name : {"b.tsk", "a.tsk", "C.TSK", ".hidden.tsk", "notes.txt", "abc"})
        write_file(folder / name, std::string("x|Y|x|t|1||1|\r\n"));
    fs::create_directory(folder / "folder.tsk");
    // Byte order puts uppercase first. The extension matches in any case. Dot-files, other
    // extensions and a directory named folder.tsk are left out.
    EXPECT_EQ(LoadTaskList(folder.string()), (std::vector<std::string>{"C.TSK", "a.tsk", "b.tsk"}));
}

TEST(TaskStore, SavesIntoTheDataFolderAndLoadsBack) {
    TempDir dir;
    // Points the data folder at the temporary directory, so task_folder becomes it plus "/Task/".
    test_support::ScopedEnvironment data("SHEETWELL_DATA_DIR", dir.path().string());
    EXPECT_EQ(task_folder(), dir.path().string() + "/Task/");
    const std::vector<RecTaskwell> map = {entry(1, "NAME", FieldKind::character, "20"),
                                          entry(2, "BORN", FieldKind::date, "8")};
    FieldMap = map;
    SaveTask("abc");  // the first task makes the folder
    EXPECT_EQ(LoadTaskList(), std::vector<std::string>{"abc.tsk"});
    EXPECT_EQ(file_text(dir / "Task" / "abc.tsk"), format_task_file(map));

    // Saving again replaces the whole file; nothing else stays in the folder.
    FieldMap = {map[1]};
    SaveTask("abc");
    EXPECT_EQ(file_text(dir / "Task" / "abc.tsk"), format_task_file(FieldMap));
    // A count of 1 shows that saving leaves no temporary or backup file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Task"), fs::directory_iterator()), 1);

    FieldMap.clear();
    // LoadTask takes the file name with its extension, while SaveTask takes the bare task name.
    LoadTask("abc.tsk");
    EXPECT_EQ(FieldMap, std::vector<RecTaskwell>{map[1]});
}

TEST(TaskStore, FailuresNameTheFileAndLeaveNoMapping) {
    TempDir dir;
    test_support::ScopedEnvironment data("SHEETWELL_DATA_DIR", dir.path().string());
    // FieldMap is filled first, so its emptiness afterwards shows that the failed load cleared it.
    FieldMap = {entry(1, "NAME", FieldKind::character, "20")};
    EXPECT_NE(error_message<TaskFileError>([] { LoadTask("missing.tsk"); }).find("missing.tsk"),
              std::string::npos);
    EXPECT_TRUE(FieldMap.empty());

    fs::create_directory(dir / "Task");
    write_file(dir / "Task" / "bad.tsk", std::string("A|Y|A|t|1||1|\r\nB|Y\r\n"));
    EXPECT_NE(error_message<TaskFileError>([] { LoadTask("bad.tsk"); }).find("bad.tsk, line 2"),
              std::string::npos);
    EXPECT_TRUE(FieldMap.empty());

    // A task that cannot be written whole leaves the one saved before as it was.
    FieldMap = {entry(1, "NAME", FieldKind::character, "20")};
    SaveTask("kept");
    const std::string kept = file_text(dir / "Task" / "kept.tsk");
    {
        // Makes writes to kept.tsk fail for this block only. The save must then report the failure
        // and leave the earlier file as it was.
        ScopedFileFault fault(FileOperation::write, "kept.tsk");
        FieldMap.push_back(entry(2, "MORE", FieldKind::character, "20"));
        EXPECT_NE(error_message<TaskFileError>([] { SaveTask("kept"); }).find("injected fault"),
                  std::string::npos);
    }
    EXPECT_EQ(file_text(dir / "Task" / "kept.tsk"), kept);
    // Only the two real files are listed, so the failed save left no partial file.
    EXPECT_EQ(LoadTaskList(), (std::vector<std::string>{"bad.tsk", "kept.tsk"}));

    // Each of these names makes SaveTask raise TaskFileError.
    for (const char* name : {"", "..", "a/b", ".hidden", "a:b"})
        EXPECT_FALSE(error_message<TaskFileError>([&] { SaveTask(name); }).empty()) << name;
    EXPECT_FALSE(error_message<TaskFileError>([] { LoadTask("../x.tsk"); }).empty());
}

// A mapping the table could not be created with is not saved: the error names the field and
// says why, and carries the entry and cell at fault.
TEST(TaskStore, RefusesToSaveAMappingTheTableWouldRefuse) {
    TempDir dir;
    ScopedRegionalSettings gbk_settings(RegionalSettings{});
    // The second name would split a create statement into extra columns. It is entry 1, counted
    // from zero.
    FieldMap = {entry(1, "NAME", FieldKind::character, "20"),
                entry(2, "ID char(10), X", FieldKind::character, "20")};
    try {
        // save_task takes the folder explicitly and writes split.tsk directly into dir, not into a
        // Task subfolder.
        save_task(dir.path().string(), "split", FieldMap);
        ADD_FAILURE() << "saved";
    } catch (const TaskMappingError& e) {
        EXPECT_EQ(e.problem().entry, 1u);
        EXPECT_EQ(e.problem().cell, MappingCell::field_name);
        EXPECT_NE(std::string(e.what()).find("ID char(10), X"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "split.tsk"));
    FieldMap[1].Import = false;  // a column not imported is not looked at
    save_task(dir.path().string(), "split", FieldMap);
    EXPECT_TRUE(fs::exists(dir / "split.tsk"));
}

TEST(TaskStore, TaskNamesThatFileNamesCannotHoldOrTheListWouldHide) {
    struct NameCase {
        std::string name;
        std::optional<TaskNameProblem> problem;
    };
    // A dot inside a name is allowed. A leading dot is refused because the listing hides such
    // files. The NUL case is built with an explicit length of 3 so that the string really holds
    // the zero byte.
    const NameCase cases[] = {
        {"abc", std::nullopt},
        {gbk(u"人员表 2024"), std::nullopt},
        {"a.b", std::nullopt},
        {"", TaskNameProblem::empty},
        {".", TaskNameProblem::leading_dot},
        {"...", TaskNameProblem::leading_dot},
        {".abc", TaskNameProblem::leading_dot},
        {"a/b", TaskNameProblem::bad_character},
        {"a\\b", TaskNameProblem::bad_character},
        {"a?", TaskNameProblem::bad_character},
        {"a\"b", TaskNameProblem::bad_character},
        {"a|b", TaskNameProblem::bad_character},
        {"a\tb", TaskNameProblem::bad_character},
        {std::string("a\0b", 3), TaskNameProblem::bad_character},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(task_name_problem(c.name), c.problem) << c.name;
}

TEST(TaskStore, RenamesAndDeletesWithinTheFolderWithoutReplacingFiles) {
    TempDir dir;
    const fs::path folder = dir / "Task";
    fs::create_directory(folder);
    write_file(folder / "abc.tsk", std::string("a"));
    write_file(folder / "other", std::string("b"));
    struct RenameCase {
        const char* from;
        const char* to;
        bool renamed;
    };
    // rename_task returns false and changes nothing when the target exists, leads out of the
    // folder, is empty, or the source is missing. A target without .tsk is accepted.
    for (const RenameCase& c :
         {RenameCase{"abc.tsk", "other", false},  // exists: kept as it is
          RenameCase{"abc.tsk", "../abc.tsk", false}, RenameCase{"abc.tsk", "", false},
          RenameCase{"missing.tsk", "x.tsk", false}, RenameCase{"abc.tsk", "xyz", true}})
        EXPECT_EQ(rename_task(folder.string(), c.from, c.to), c.renamed) << c.from << " " << c.to;
    // The optional error_code says why a rename failed: the target exists or the source is
    // missing.
    std::error_code why;
    EXPECT_FALSE(rename_task(folder.string(), "xyz", "other", &why));
    EXPECT_EQ(why, std::errc::file_exists);
    EXPECT_FALSE(rename_task(folder.string(), "gone.tsk", "new.tsk", &why));
    EXPECT_EQ(why, std::errc::no_such_file_or_directory);
    EXPECT_EQ(file_text(folder / "other"), "b");
    EXPECT_EQ(file_text(folder / "xyz"), "a");
    EXPECT_FALSE(fs::exists(dir / "abc.tsk"));

    // A path that leaves the folder and comes back in is still refused.
    EXPECT_FALSE(delete_task(folder.string(), "../Task/xyz"));
    EXPECT_FALSE(delete_task(folder.string(), "missing.tsk"));
    EXPECT_TRUE(delete_task(folder.string(), "xyz"));
    EXPECT_FALSE(fs::exists(folder / "xyz"));
}
