// Where xls2dbf writes: outputs that are the input or have no file name are refused before any
// work, and every output is put in place only when it is whole, so that a failed write leaves
// what OUT held before and nothing beside it. Streams (standard output by any name, pipes) are
// written in place; outputs larger than their room are refused; the files of one conversion are
// replaced together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xlsx/package_builder.h"

using test_support::names_in;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

// A workbook of `rows` rows of three text cells, written to `path`.
void write_text_workbook(const fs::path& path, int rows) {
    std::string xml;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\">";
        for (const char* col : {"A", "B", "C"})
            xml += std::string("<c r=\"") + col + n + "\" t=\"inlineStr\"><is><t>text " + col + n +
                   " of the row</t></is></c>";
        xml += "</row>";
    }
    test_support::write_file(path, make_package({SheetFixture("Sheet1", worksheet(xml))}));
}

std::string q(const fs::path& p) {
    return shell_quote(p.string());
}

std::string text_of(const fs::path& path) {
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A table's bytes with the date and time of its last change (header bytes 1 to 3 and 16 to 19)
// zeroed, so that two runs compare equal.
std::string without_change_stamp(std::string table) {
    for (std::size_t i : {1, 2, 3, 16, 17, 18, 19})
        if (i < table.size()) table[i] = 0;
    return table;
}

// Runs a shell command line (a pipeline, redirections) and gives the exit code of the xls2dbf in
// it, which the line writes to the file `code` as "$?".
int exit_code_in(const std::string& line, const fs::path& code, std::string& output) {
    // In a subshell, so that what every command of the line prints is collected.
    auto result = run_command("( " + line + " )");
    output = result.output;
    const std::string text = text_of(code);
    return text.empty() ? -1 : std::stoi(text);
}

// A workbook of one sheet holding `text` in A1:A`rows`, through the shared strings.
void write_long_text_workbook(const fs::path& path, const std::string& text, int rows) {
    std::string xml;
    for (int r = 1; r <= rows; ++r)
        xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
               "\" t=\"s\"><v>0</v></c></row>";
    test_support::write_file(
        path, make_package({SheetFixture("Sheet1", worksheet(xml))},
                           {{"xl/sharedStrings.xml", shared_strings({"<t>" + text + "</t>"})}}));
}

// Values in the first and the last cell of a sheet: a used range of 1,048,576 × 16,384.
void write_corner_cells_workbook(const fs::path& path) {
    test_support::write_file(
        path,
        make_package({SheetFixture("Sheet1", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                                       "<row r=\"1048576\"><c r=\"XFD1048576\">"
                                                       "<v>2</v></c></row>"))}));
}

// Whether a user and mount namespace of our own can mount a tmpfs here (unprivileged namespaces
// may be switched off).
bool can_mount_tmpfs() {
    return run_command("unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs /mnt' >/dev/null")
               .exit_code == 0;
}

// The command line that runs `line` in a mount namespace of its own with a tmpfs of `kilobytes`
// at `folder`.
std::string on_small_tmpfs(const fs::path& folder, int kilobytes, const std::string& line) {
    return "unshare -rm sh -c " +
           shell_quote("mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k tmpfs " +
                       q(folder) + " && " + line);
}

}  // namespace

TEST(CommandOutput, OutputThatIsTheWorkbookIsRefused) {
    TempDir dir;
    const fs::path book = dir / "a.xlsx";
    write_text_workbook(book, 5);
    fs::create_symlink(book, dir / "link.xlsx");
    const auto before = test_support::read_file(book);
    for (const std::string& args :
         {" convert " + q(book) + " " + q(book), " csv " + q(book) + " " + q(book),
          " resave " + q(book) + " " + q(book), " resave " + q(book) + " " + q(dir / "link.xlsx"),
          " convert " + q(book) + " " + q(dir / "t.dbf") + " --csv " + q(dir / "link.xlsx")}) {
        auto result = run_command(xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find("is the workbook being read"), std::string::npos)
            << result.output;
    }
    EXPECT_TRUE(test_support::bytes_equal(before, test_support::read_file(book)));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.xlsx", "link.xlsx"}));
}

TEST(CommandOutput, OutputWithoutAFileNameIsRefused) {
    TempDir dir;
    const fs::path book = dir / "a.xlsx";
    write_text_workbook(book, 2);
    fs::create_directory(dir / "sub");
    const std::string sub = (dir / "sub").string();
    struct Case {
        std::string command;
        std::string out;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{{"convert", "", "has no file name"},
                                           {"convert", sub + "/", "has no file name"},
                                           {"convert", sub + "/.", "has no file name"},
                                           {"convert", sub + "/..", "has no file name"},
                                           {"csv", sub + "/", "has no file name"},
                                           {"csv", sub, "is a folder"},
                                           {"resave", sub + "/.", "has no file name"}}) {
        auto result = run_command(xls2dbf() + " " + c.command + " " + q(book) + " " + q(c.out));
        EXPECT_EQ(result.exit_code, 2) << c.command << " '" << c.out << "'\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.xlsx", "sub"}));
    EXPECT_FALSE(fs::exists("/dev/null.DBF"));
}

// A file size limit makes every write past 8 KiB fail (the shell ignores SIGXFSZ, so the write
// itself reports the failure, as on a full disk).
TEST(CommandOutput, FailedWriteLeavesTheOldOutputAndNoFragment) {
    TempDir dir;
    const fs::path book = dir / "big.xlsx";
    write_text_workbook(book, 400);
    const std::string old = "what OUT held before\n";
    const fs::path out = dir / "out";
    fs::create_directory(out);
    for (const std::string& args :
         {" csv " + q(book) + " " + q(out / "t.csv"), " resave " + q(book) + " " + q(out / "t.xls"),
          " convert " + q(book) + " " + q(out / "t.dbf"),
          " convert " + q(book) + " " + q(out / "t.dbf") + " --csv " + q(out / "t.csv")}) {
        for (const char* name : {"t.csv", "t.xls", "t.dbf"})
            test_support::write_file(out / name, old);
        auto result = run_command("trap '' XFSZ; ulimit -f 16; " + xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 1) << args << "\n" << result.output;
        for (const char* name : {"t.csv", "t.xls", "t.dbf"}) {
            const auto bytes = test_support::read_file(out / name);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old) << args << " " << name;
        }
        EXPECT_EQ(names_in(out), (std::vector<std::string>{"t.csv", "t.dbf", "t.xls"})) << args;
    }
    // Without the limit the same commands replace OUT.
    auto done = run_command(xls2dbf() + " convert " + q(book) + " " + q(out / "t.dbf") + " --csv " +
                            q(out / "t.csv"));
    EXPECT_EQ(done.exit_code, 0) << done.output;
    EXPECT_GT(fs::file_size(out / "t.dbf"), 400u * 60);
    EXPECT_GT(fs::file_size(out / "t.csv"), 400u * 40);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"t.csv", "t.dbf", "t.xls"}));
}

// Standard output named "-", /dev/stdout, /dev/fd/1 or /proc/self/fd/1 gets the very bytes a file
// would: appended to a file that stdout appends to (its earlier content stays), or through a
// pipe. Nothing is left beside the file stdout is redirected to.
TEST(CommandOutput, StreamsAreWrittenInPlaceNeverReplaced) {
    TempDir dir;
    const fs::path book = dir / "a.xlsx";
    write_text_workbook(book, 50);
    const fs::path streams = dir / "streams";
    fs::create_directory(streams);
    const fs::path code = dir / "code";
    struct Case {
        std::string command;
        std::string file;  // the output as a file, for comparison
    };
    for (const Case& c :
         std::vector<Case>{{"csv", "ref.csv"}, {"resave", "ref.xls"}, {"convert", "ref.dbf"}}) {
        auto made =
            run_command(xls2dbf() + " " + c.command + " " + q(book) + " " + q(dir / c.file));
        ASSERT_EQ(made.exit_code, 0) << made.output;
        std::string expected = text_of(dir / c.file);
        if (c.command == "convert") expected = without_change_stamp(expected);
        for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            SCOPED_TRACE(c.command + " " + name);
            const std::string run = xls2dbf() + " " + c.command + " " + q(book) + " " + name;
            const fs::path log = streams / "log";
            test_support::write_file(log, std::string("keep"));
            std::string output;
            EXPECT_EQ(exit_code_in(run + " >> " + q(log) + "; echo $? > " + q(code), code, output),
                      0)
                << output;
            std::string appended = text_of(log);
            ASSERT_EQ(appended.substr(0, 4), "keep");
            appended.erase(0, 4);
            if (c.command == "convert") appended = without_change_stamp(appended);
            EXPECT_TRUE(appended == expected) << "appended " << appended.size() << " bytes";

            const fs::path piped = streams / "piped";
            EXPECT_EQ(
                exit_code_in("{ " + run + "; echo $? > " + q(code) + "; } | cat > " + q(piped),
                             code, output),
                0)
                << output;
            std::string through_pipe = text_of(piped);
            if (c.command == "convert") through_pipe = without_change_stamp(through_pipe);
            EXPECT_TRUE(through_pipe == expected) << "piped " << through_pipe.size() << " bytes";
        }
    }
    EXPECT_EQ(names_in(streams), (std::vector<std::string>{"log", "piped"}));

    // A pipe that nobody reads is refused at once instead of waited on; one with a reader gets
    // the text.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(run_command("mkfifo " + q(fifo)).exit_code, 0);
    auto unread = run_command("timeout 20 " + xls2dbf() + " csv " + q(book) + " " + q(fifo));
    EXPECT_EQ(unread.exit_code, 1) << unread.output;
    EXPECT_NE(unread.output.find("no process reads from the pipe"), std::string::npos)
        << unread.output;
    auto read = run_command("cat " + q(fifo) + " > " + q(streams / "got") + " & " + xls2dbf() +
                            " csv " + q(book) + " " + q(fifo) + "; wait");
    EXPECT_EQ(read.exit_code, 0) << read.output;
    EXPECT_EQ(text_of(streams / "got"), text_of(dir / "ref.csv"));
}

// An output that cannot fit is refused before it is written, naming its size and the room: a
// table by its exact size, a text by the least its rows take (the corner-cells workbook would
// make 16 GB of separators) or where it grows past the room; the old OUT stays, nothing is left
// beside it. A stream stops at --max-output with what it got.
TEST(CommandOutput, OutputsLargerThanTheirRoomAreRefused) {
    TempDir dir;
    write_corner_cells_workbook(dir / "corners.xlsx");
    write_long_text_workbook(dir / "long.xlsx", std::string(32767, 'x'), 10000);
    write_text_workbook(dir / "small.xlsx", 40);
    const fs::path out = dir / "out";
    fs::create_directory(out);

    // The exact size of a table is its limit: one byte less is refused.
    auto exact =
        run_command(xls2dbf() + " convert " + q(dir / "small.xlsx") + " " + q(out / "t.dbf"));
    ASSERT_EQ(exact.exit_code, 0) << exact.output;
    const std::uintmax_t size = fs::file_size(out / "t.dbf");
    auto fits = run_command(xls2dbf() + " convert " + q(dir / "small.xlsx") + " " +
                            q(out / "t.dbf") + " --max-output " + std::to_string(size));
    EXPECT_EQ(fits.exit_code, 0) << fits.output;

    const std::string old = "what OUT held before\n";
    struct Case {
        std::string args;
        std::string says;
    };
    const std::string small_table = std::to_string(size) + " bytes";
    for (const Case& c : std::vector<Case>{
             {" convert " + q(dir / "small.xlsx") + " " + q(out / "t.dbf") + " --max-output " +
                  std::to_string(size - 1),
              "the table would take " + small_table},
             // 65 header bytes, 10,000 records of 32,770 bytes and the end mark.
             {" convert " + q(dir / "long.xlsx") + " " + q(out / "t.dbf") + " --max-output 1M",
              "the table would take 327700066 bytes (313 MB), more than --max-output (1048576 "
              "bytes (1.0 MB))"},
             {" csv " + q(dir / "corners.xlsx") + " " + q(out / "t.csv") + " --max-output 1G",
              "would take at least 17180917760 bytes (16 GB), more than --max-output"},
             {" csv " + q(dir / "long.xlsx") + " " + q(out / "t.csv") + " --max-output 1M",
              "grew past --max-output (1048576 bytes (1.0 MB)); nothing was written"},
             // A table of two records fits; the text of the whole sheet does not.
             {" convert " + q(dir / "small.xlsx") + " " + q(out / "t.dbf") + " --rows 1:2 --csv " +
                  q(out / "t.csv") + " --max-output 2k",
              "the text of " + (out / "t.csv").string() + " grew past --max-output"},
             {" resave " + q(dir / "long.xlsx") + " " + q(out / "t.xls") + " --max-output 64K",
              "the workbook would take more than --max-output (65536 bytes (64 KB))"},
         }) {
        for (const char* name : {"t.csv", "t.xls", "t.dbf"})
            test_support::write_file(out / name, old);
        auto result = run_command(xls2dbf() + c.args);
        EXPECT_EQ(result.exit_code, 1) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args << "\n" << result.output;
        for (const char* name : {"t.csv", "t.xls", "t.dbf"})
            EXPECT_EQ(text_of(out / name), old) << c.args << " " << name;
        EXPECT_EQ(names_in(out), (std::vector<std::string>{"t.csv", "t.dbf", "t.xls"})) << c.args;
    }

    const fs::path code = dir / "code";
    std::string output;
    EXPECT_EQ(exit_code_in("{ " + xls2dbf() + " csv " + q(dir / "long.xlsx") +
                               " - --max-output 100K; echo $? > " + q(code) + "; } | cat > " +
                               q(dir / "piped"),
                           code, output),
              1);
    EXPECT_NE(output.find("grew past --max-output (102400 bytes (100 KB)); the output ends there"),
              std::string::npos)
        << output;
    EXPECT_LE(fs::file_size(dir / "piped"), 102400u);
    EXPECT_GT(fs::file_size(dir / "piped"), 0u);

    auto bad = run_command(xls2dbf() + " csv " + q(dir / "small.xlsx") + " " + q(out / "x.csv") +
                           " --max-output 12X");
    EXPECT_EQ(bad.exit_code, 2) << bad.output;
    EXPECT_NE(bad.output.find("--max-output needs a size such as 500M or 2G, not '12X'"),
              std::string::npos)
        << bad.output;
}

// Without --max-output an output file may take the free space of its disk and no more: each
// command refuses, on a small tmpfs, what does not fit, leaving nothing there. A write that meets
// a full disk all the same (/dev/full) says the disk is full.
TEST(CommandOutput, TheDiskBoundsOutputsAndAFullDiskIsNamed) {
    TempDir dir;
    const fs::path book = dir / "big.xlsx";
    write_text_workbook(book, 400);
    for (const char* command : {" csv ", " resave ", " convert "}) {
        auto result = run_command(xls2dbf() + command + q(book) + " /dev/full");
        EXPECT_EQ(result.exit_code, 1) << command << "\n" << result.output;
        EXPECT_NE(result.output.find("cannot write /dev/full: the disk is full (No space left on "
                                     "device)"),
                  std::string::npos)
            << result.output;
    }
    // What the other commands print cannot go unwritten either.
    ASSERT_EQ(run_command(xls2dbf() + " convert " + q(book) + " " + q(dir / "t.dbf")).exit_code, 0);
    for (const std::string& args :
         {" sheets " + q(book), " eval " + q(book) + " 1+2", " dump " + q(dir / "t.dbf"),
          " dump " + q(dir / "t.dbf") + " --csv", std::string(" --help")}) {
        auto result = run_command("( " + xls2dbf() + args + " > /dev/full )");
        EXPECT_EQ(result.exit_code, 1) << args << "\n" << result.output;
        EXPECT_EQ(result.output,
                  "xls2dbf: cannot write standard output: the disk is full (No "
                  "space left on device)\n")
            << args;
    }
    if (!can_mount_tmpfs()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path small = dir / "small";
    fs::create_directory(small);
    struct Case {
        std::string args;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {" csv " + q(book) + " " + q(small / "t.csv"), "grew past the"},
             {" resave " + q(book) + " " + q(small / "t.xls"),
              "the workbook would take more than the"},
             {" convert " + q(book) + " " + q(small / "t.dbf"), "the table would take"},
             {" convert " + q(book) + " " + q(small / "t.dbf") + " --rows 1:2 --csv " +
                  q(small / "t.csv"),
              "grew past the"},
         }) {
        auto result = run_command(
            on_small_tmpfs(small, 16, xls2dbf() + c.args + "; echo exit $?; ls -A " + q(small)));
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(" free on " + small.string()), std::string::npos)
            << result.output;
        EXPECT_TRUE(result.output.ends_with("exit 1\n")) << c.args << "\n" << result.output;
    }
}

// The table, the text of --csv and the code page file of --cpg are prepared together and
// replaced only when all are whole; what is bound to fail (a folder where the .cpg goes, a .cpg
// beside a stream) is refused before any work.
TEST(CommandOutput, TheFilesOfAConversionAreReplacedTogether) {
    TempDir dir;
    const fs::path book = dir / "a.xlsx";
    write_text_workbook(book, 20);
    const std::string old = "what OUT held before\n";
    test_support::write_file(dir / "t.dbf", old);
    fs::create_directory(dir / "t.cpg");
    struct Case {
        std::string args;
        int exit_code;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {" convert " + q(book) + " " + q(dir / "t.dbf") + " --cpg", 2,
              "--cpg: " + (dir / "t.cpg").string() + " is a folder"},
             {" convert " + q(book) + " - --cpg", 2, "--cpg writes a file beside the table"},
             {" convert " + q(book) + " " + q(dir / "u.dbf") + " --cpg --csv " + q(dir / "u.cpg"),
              2, "--csv names the code page file"},
             {" convert " + q(book) + " - --csv /dev/stdout", 2, "--csv names the table's output"},
         }) {
        auto result = run_command(xls2dbf() + c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args << "\n" << result.output;
    }
    EXPECT_EQ(text_of(dir / "t.dbf"), old);
    EXPECT_TRUE(fs::is_empty(dir / "t.cpg"));

    // A failure after the table is written (its text cannot be written) leaves the old table and
    // the old .cpg.
    fs::remove(dir / "t.cpg");
    test_support::write_file(dir / "t.cpg", old);
    auto late = run_command(xls2dbf() + " convert " + q(book) + " " + q(dir / "t.dbf") +
                            " --cpg --csv /dev/full");
    EXPECT_EQ(late.exit_code, 1) << late.output;
    EXPECT_EQ(text_of(dir / "t.dbf"), old);
    EXPECT_EQ(text_of(dir / "t.cpg"), old);

    auto done = run_command(xls2dbf() + " convert " + q(book) + " " + q(dir / "t.dbf") + " --cpg");
    EXPECT_EQ(done.exit_code, 0) << done.output;
    EXPECT_EQ(text_of(dir / "t.cpg"), "936");
    EXPECT_NE(text_of(dir / "t.dbf"), old);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.xlsx", "t.cpg", "t.dbf"}));
}
