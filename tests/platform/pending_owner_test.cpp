// One writer per target: a pending output holds its target's claim while it lives, in this process
// and across processes, and what a writer killed outright leaves is removed by the next one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_access.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using test_support::names_in;

namespace {

// A child process that holds a pending output of `target` until it is killed.
class WriterProcess {
public:
    explicit WriterProcess(const fs::path& target) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            std::string error;
            auto file = PendingFile::create(target, error);
            if (file) test_support::write_file(file->written(), std::string("half written"));
            const char ok = file ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, '1');
        ::close(ready[0]);
    }
    // SIGKILL: nothing of the process's own cleanup runs.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~WriterProcess() { kill(); }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST(PendingOwner, OneWriterAtATimeHoldsATargetByAnyOfItsNames) {
    test_support::TempDir dir;
    fs::create_directory(dir / "sub");
    test_support::write_file(dir / "out.dbf", std::string("old"));
    fs::create_symlink(dir / "out.dbf", dir / "link.dbf");
    std::string error;
    auto first = PendingFile::create(dir / "out.dbf", error);
    ASSERT_NE(first, nullptr) << error;
    for (const fs::path& other :
         {dir / "out.dbf", dir / "sub" / ".." / "out.dbf", dir / "link.dbf"}) {
        SCOPED_TRACE(other.string());
        PendingFailure failure;
        EXPECT_EQ(PendingFile::create(other, error, &failure), nullptr);
        EXPECT_TRUE(failure.busy);
        EXPECT_EQ(error, "cannot create " + other.string() + ": another run is writing it");
    }
    // Another target in the same folder is free.
    EXPECT_NE(PendingFile::create(dir / "other.dbf", error), nullptr) << error;

    test_support::write_file(first->written(), std::string("new"));
    ASSERT_TRUE(first->commit(error)) << error;
    first.reset();
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link.dbf", "out.dbf", "sub"}));
    auto next = PendingFile::create(dir / "out.dbf", error);
    EXPECT_NE(next, nullptr) << error;
}

TEST(PendingOwner, ALiveWriterElsewhereIsRefusedAKilledOneIsCleanedUp) {
    test_support::TempDir dir;
    const fs::path target = dir / "out.dbf";
    test_support::write_file(target, std::string("old table"));
    WriterProcess writer(target);
    std::string error;
    PendingFailure failure;
    EXPECT_EQ(PendingFile::create(target, error, &failure), nullptr);
    EXPECT_TRUE(failure.busy) << error;

    writer.kill();
    // The killed writer's new file and claim stay until the next writer of the target comes.
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
    {
        auto next = PendingFile::create(target, error, &failure);
        ASSERT_NE(next, nullptr) << error;
        EXPECT_FALSE(failure.busy);
        EXPECT_EQ(names_in(dir.path()).size(), 3u);  // the target, our new file, our claim
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.dbf"});
    const auto kept = test_support::read_file(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old table");
}

TEST(PendingOwner, AClaimNameThatIsNotAFileOfOursIsAFailureNotABusyTarget) {
    test_support::TempDir dir;
    fs::create_directory(dir / ".out.dbf.lock");
    std::string error;
    PendingFailure failure;
    EXPECT_EQ(PendingFile::create(dir / "out.dbf", error, &failure), nullptr);
    EXPECT_FALSE(failure.busy);
    EXPECT_NE(failure.error_number, 0);
    EXPECT_EQ(error.rfind("cannot create " + (dir / "out.dbf").string() + ": ", 0), 0u) << error;
}
