// Installing the suite: the tree `cmake --install` writes under DESTDIR and PREFIX, the desktop
// files as desktop-file-validate and file managers read them, and installed programs keeping
// their working files in the data folder, never beside themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

using test_support::read_file;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> window_programs() {
    std::vector<std::string> programs = {"sheetwell"};
    if (SHEETWELL_HAS_TASKWELL) programs.push_back("taskwell");
    return programs;
}

const std::vector<int> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// Installs this build into `destdir` with the prefix; the files written, relative to destdir.
std::set<std::string> install(const fs::path& destdir, const std::string& prefix) {
    auto r = run_command("DESTDIR=" + shell_quote(destdir.string()) + " cmake --install " +
                         shell_quote(test_support::binary_dir().string()) + " --prefix " +
                         shell_quote(prefix));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(destdir))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), destdir).string());
    return files;
}

// Width and height from a PNG's IHDR chunk; {0, 0} when the file is no PNG.
std::pair<int, int> png_size(const fs::path& file) {
    auto b = read_file(file);
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return {0, 0};
    auto be32 = [&](std::size_t at) {
        return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
    };
    return {be32(16), be32(20)};
}

// The key=value lines of a desktop file's [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry(const fs::path& file) {
    auto b = read_file(file);
    std::string text(b.begin(), b.end());
    std::map<std::string, std::string> keys;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (auto eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return keys;
}

}  // namespace

TEST(InstallTree, HoldsProgramsManualCompletionDesktopFilesAndIcons) {
    TempDir dir;
    const auto files = install(dir / "stage", "/usr");
    std::set<std::string> expected = {
        "usr/bin/xls2dbf",
        "usr/share/man/man1/xls2dbf.1.gz",
        "usr/share/bash-completion/completions/xls2dbf",
    };
    for (const auto& program : window_programs()) {
        expected.insert("usr/bin/" + program);
        expected.insert("usr/share/applications/" + program + ".desktop");
        expected.insert("usr/share/icons/hicolor/scalable/apps/" + program + ".svg");
        for (int size : kIconSizes) {
            const std::string png = "usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                                    std::to_string(size) + "/apps/" + program + ".png";
            expected.insert(png);
            EXPECT_EQ(png_size(dir / "stage" / png), std::make_pair(size, size)) << png;
        }
    }
    EXPECT_EQ(files, expected);
    for (const auto& program : window_programs())
        EXPECT_EQ(access((dir / "stage/usr/bin" / program).c_str(), X_OK), 0) << program;

    // The manual page is installed compressed and reads back as the page.
    auto page = run_command("gzip -dc " +
                            shell_quote((dir / "stage/usr/share/man/man1/xls2dbf.1.gz").string()) +
                            " | head -c 200");
    EXPECT_NE(page.output.find(".TH XLS2DBF 1"), std::string::npos) << page.output;

    // Another prefix moves everything under it.
    const auto opt = install(dir / "opt", "/opt/sheetwell");
    EXPECT_EQ(opt.size(), expected.size());
    for (const auto& f : opt)
        EXPECT_EQ(f.rfind("opt/sheetwell/", 0), 0u) << f;
    EXPECT_TRUE(opt.count("opt/sheetwell/bin/xls2dbf"));
}

TEST(DesktopFiles, ValidateAndNameTheirProgramsInBothLanguages) {
    const fs::path folder = test_support::source_dir() / "packaging";
    const bool validator =
        run_command("command -v desktop-file-validate >/dev/null").exit_code == 0;
    for (const char* program : {"sheetwell", "taskwell"}) {
        const fs::path file = folder / (std::string(program) + ".desktop");
        if (validator) {
            auto r = run_command("desktop-file-validate " + shell_quote(file.string()));
            EXPECT_EQ(r.exit_code, 0) << program << "\n" << r.output;
            EXPECT_EQ(r.output, "") << program;
        }
        auto keys = desktop_entry(file);
        EXPECT_FALSE(keys["Name"].empty()) << program;
        EXPECT_FALSE(keys["Name[zh_CN]"].empty()) << program;
        EXPECT_EQ(keys["Icon"], program);
        EXPECT_EQ(keys["Exec"].rfind(program, 0), 0u) << keys["Exec"];
        EXPECT_TRUE(fs::exists(folder / "icons" / (std::string(program) + ".svg"))) << program;
    }
    // A double-clicked workbook reaches sheetwell as its one argument.
    auto sheetwell = desktop_entry(folder / "sheetwell.desktop");
    EXPECT_EQ(sheetwell["Exec"], "sheetwell %f");
    for (const char* type : {"application/vnd.ms-excel;",
                             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;"})
        EXPECT_NE(sheetwell["MimeType"].find(type), std::string::npos) << type;
    if (!validator) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
}

TEST(InstalledPrograms, KeepTheirFilesInTheDataFolderNeverBesideThemselves) {
    TempDir dir;  // outside the build tree, so the programs count as installed
    install(dir / "stage", "/usr");
    const fs::path bin = dir / "stage/usr/bin";
    // Writable to us as /usr/bin is to root: staying out of it is the programs' choice.
    ASSERT_EQ(access(bin.c_str(), W_OK), 0);
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(bin))
        before.insert(e.path().filename().string());

    const fs::path home = dir / "home";
    fs::create_directories(home);
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const std::string env =
        "cd " + shell_quote(work.string()) +
        " && env -u SHEETWELL_DATA_DIR -u XDG_DATA_HOME HOME=" + shell_quote(home.string()) + " ";
    const std::string sample =
        shell_quote((test_support::source_dir() / "samples/sample.xlsx").string());
    const fs::path data = home / ".local/share/sheetwell";
    // The window makes the data folder its working folder as it starts. It is stopped once the
    // folder is there (or after 60 s); "running" says it was still up then.
    const std::string window =
        "QT_QPA_PLATFORM=offscreen " + shell_quote((bin / "sheetwell").string()) + " " + sample +
        " 2>/dev/null & pid=$!; for i in $(seq 600); do [ -d " + shell_quote(data.string()) +
        " ] && break; sleep 0.1; done; sleep 1; kill -0 $pid && echo running; kill $pid; wait $pid";
    auto r = run_command(env + "bash -c " + shell_quote(window));
    EXPECT_EQ(r.output, "running\n");
    EXPECT_TRUE(fs::is_directory(data));

    const std::string xls2dbf = shell_quote((bin / "xls2dbf").string());
    r = run_command(env + xls2dbf + " task list");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    r = run_command(env + xls2dbf + " convert " + sample + " out.dbf --header --cpg");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fs::exists(work / "out.dbf"));

    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(bin))
        after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
}
