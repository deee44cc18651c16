// The suite's data folder: the variable, else the build tree the program runs from, else the
// per-user data folder, made on first use.
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

using test_support::ScopedEnvironment;

// A table of the rule's cases: the variable, the executable inside or outside the build tree,
// then the per-user data folder.
TEST(SuiteDataFolder, FollowsTheVariableThenTheBuildTreeThenTheUsersDataFolder) {
    test_support::TempDir dir;
    const std::string tree = (dir / "build").string();
    const std::string inside = tree + "/src/cli";
    const std::string outside = (dir / "usr" / "bin").string();
    std::filesystem::create_directories(inside);
    ScopedEnvironment xdg("XDG_DATA_HOME", (dir / "data").string());
    struct Case {
        std::optional<std::string> variable;
        std::string executable_folder;
        std::string build_tree;
        std::string expected;
    };
    const Case cases[] = {
        {(dir / "chosen").string(), inside, tree, (dir / "chosen").string() + "/"},
        {std::nullopt, inside, tree, tree + "/"},
        {std::string(), inside + "/", tree + "/", tree + "/"},
        {std::nullopt, tree, tree, tree + "/"},
        {std::nullopt, outside, tree, (dir / "data" / "sheetwell").string() + "/"},
        {std::nullopt, tree + "-other/bin", tree, (dir / "data" / "sheetwell").string() + "/"},
        {std::nullopt, inside, "", (dir / "data" / "sheetwell").string() + "/"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment chosen("SHEETWELL_DATA_DIR", c.variable);
        const std::string folder = suite_data_folder(c.executable_folder, c.build_tree);
        EXPECT_EQ(folder, c.expected) << c.executable_folder << " in " << c.build_tree;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
}

TEST(SuiteDataFolder, WithoutXdgDataHomeIsUnderHome) {
    test_support::TempDir dir;
    ScopedEnvironment chosen("SHEETWELL_DATA_DIR", std::nullopt);
    // A relative XDG_DATA_HOME is invalid and ignored.
    ScopedEnvironment xdg("XDG_DATA_HOME", std::string("relative/path"));
    ScopedEnvironment home("HOME", (dir / "home").string());
    const std::string folder = suite_data_folder((dir / "bin").string(), "");
    EXPECT_EQ(folder, (dir / "home" / ".local" / "share" / "sheetwell").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The programs of this build tree agree on one folder, the tree's top.
TEST(SuiteDataFolder, TheTestsOfThisBuildTreeUseItsTopFolder) {
    ScopedEnvironment chosen("SHEETWELL_DATA_DIR", std::nullopt);
    EXPECT_TRUE(std::filesystem::equivalent(suite_data_folder(), test_support::binary_dir()));
}
