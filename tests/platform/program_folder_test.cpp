// The folder of a program's working files: its own folder when writable, else the per-user data
// folder, made on first use.
#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace {

// Sets an environment variable (or removes it) for the scope and restores it after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = getenv(name)) saved_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace

TEST(ProgramDataFolder, IsTheProgramsOwnFolderWhenItIsWritable) {
    test_support::TempDir dir;
    EXPECT_EQ(program_data_folder(dir.path().string(), "sheetwell"), dir.path().string() + "/");
    EXPECT_EQ(program_data_folder(dir.path().string() + "/", "sheetwell"),
              dir.path().string() + "/");
}

TEST(ProgramDataFolder, FallsBackToTheUsersDataFolderAndMakesIt) {
    test_support::TempDir dir;
    const std::string unusable = (dir / "no such folder").string();
    {
        ScopedEnvironment xdg("XDG_DATA_HOME", (dir / "data").string());
        const std::string folder = program_data_folder(unusable, "sheetwell");
        EXPECT_EQ(folder, (dir / "data" / "sheetwell").string() + "/");
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    {
        // Without XDG_DATA_HOME (or with a relative one) the default under HOME.
        ScopedEnvironment xdg("XDG_DATA_HOME", std::string("relative/path"));
        ScopedEnvironment home("HOME", (dir / "home").string());
        const std::string folder = program_data_folder(unusable, "taskwell");
        EXPECT_EQ(folder, (dir / "home" / ".local" / "share" / "taskwell").string() + "/");
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
}
