// Sharing a table: record, append and table locks at the offsets of each lock protocol, handles
// of one process excluding each other, appends waiting for the append lock, and two processes
// appending to one table at the same time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "dbf/dbf_table_handler.h"
#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "platform/disk_handle.h"
#include "support/test_support.h"

using dbf_test::make_table;
using test_support::read_file;
using test_support::TempDir;

namespace {

// A table of NAME C 10 with five records: header length 65, record length 11.
std::string five_records(const TempDir& dir) {
    std::string path = make_table((dir / "locks.dbf").string(), {{"NAME", 'C', 10, 0}});
    // An exclusive handle appends five blank records and is closed when the function returns, so
    // the tests' shared handles can open the table.
    DbfTableHandler t(path, "", false, true);
    for (int i = 0; i < 5; ++i) {
        t.blank_record();
        t.append_record();
    }
    return path;
}

// Another open file description of the table, to see from outside which bytes are locked.
class Probe {
public:
    // A second open of the same file, so the probe's lock attempts conflict with the table's own
    // locks.
    explicit Probe(const std::string& path) {
        EXPECT_TRUE(
            handle_.open(path, DiskHandle::Access::read_write, DiskHandle::Sharing::shared));
    }
    bool locked(std::uint64_t offset, std::uint64_t length = 1) {
        // The probe tries to take the range itself, and failure means someone else holds it. On
        // success the range is released at once, so probing leaves no lock behind.
        if (!handle_.lock_range(offset, length)) return true;
        handle_.unlock_range(offset, length);
        return false;
    }
    DiskHandle& handle() { return handle_; }

private:
    DiskHandle handle_;
};

}  // namespace

TEST(DbfLocking, RecordLockedThroughOneHandleIsRefusedThroughAnother) {
    TempDir dir;
    std::string path = five_records(dir);
    // Two handles on one table in one process. The test expects a's record lock to keep b out, so
    // the locks are not shared between handles of one process.
    DBFObject a(path, "", true, true, nullptr), b(path, "", true, true, nullptr);
    a.go_to_record(2);
    b.go_to_record(2);
    ASSERT_TRUE(a.lock_record());
    EXPECT_FALSE(b.lock_record());
    b.go_to_record(3);
    EXPECT_TRUE(b.lock_record());
    // unlock_table releases whatever the handle holds. Once a has released, b can take record 2.
    b.unlock_table();
    a.unlock_table();
    b.go_to_record(2);
    EXPECT_TRUE(b.lock_record());
}

struct ProtocolCase {
    TLockProtocol protocol;
    // The record-3 byte is base + header + (3 - 1) x record for Default and FoxLock, 0x40000000 +
    // 65 + 22. DB4Lock counts down from its append byte, and ClipLock uses base + record number.
    std::uint64_t record3;  // the byte that locks record 3
    std::uint64_t top;      // the append byte
    std::uint64_t base;
    std::uint64_t table_length;
};

void PrintTo(const ProtocolCase& c, std::ostream* out) {
    // Indexed by the enum value, so this order must match TLockProtocol for case names to be
    // right.
    const char* names[] = {"Default", "DB4Lock", "ClipLock", "FoxLock"};
    *out << names[static_cast<int>(c.protocol)];
}

class DbfLockProtocol : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(DbfLockProtocol, LocksTheProtocolsBytes) {
    const ProtocolCase& c = GetParam();
    TempDir dir;
    std::string path = five_records(dir);
    DbfTableHandler t(path, "", true, true);
    t.set_lock_protocol(c.protocol);
    Probe probe(path);

    t.go_to_record(3);
    ASSERT_TRUE(t.lock_record());
    EXPECT_TRUE(probe.locked(c.record3));
    // The bytes on either side stay free, so a record lock takes exactly one byte.
    EXPECT_FALSE(probe.locked(c.record3 - 1));
    EXPECT_FALSE(probe.locked(c.record3 + 1));
    t.unlock_table();
    EXPECT_FALSE(probe.locked(c.record3));

    ASSERT_TRUE(t.lock_append());
    EXPECT_TRUE(probe.locked(c.top));
    EXPECT_FALSE(probe.locked(c.top - 1));
    t.unlock_table();

    ASSERT_TRUE(t.lock_table());
    EXPECT_TRUE(probe.locked(c.base));
    // The table lock covers base through base + length - 1 and nothing outside it.
    EXPECT_TRUE(probe.locked(c.base + c.table_length - 1));
    EXPECT_FALSE(probe.locked(c.base + c.table_length));
    EXPECT_FALSE(probe.locked(c.base - 1));
    t.unlock_table();
    EXPECT_FALSE(t.table_locked());

    ASSERT_TRUE(t.lock_table_file());
    // The whole-file lock is checked at offset 0 and at the append byte 0x7FFFFFFE.
    EXPECT_TRUE(probe.locked(0));
    EXPECT_TRUE(probe.locked(0x7FFFFFFE));
    t.unlock_table();
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, DbfLockProtocol,
    ::testing::Values(ProtocolCase{TLockProtocol::Default, 0x40000000 + 65 + 2 * 11, 0x7FFFFFFE,
                                   0x40000000, 0x3FFFFFFF},
                      ProtocolCase{TLockProtocol::FoxLock, 0x40000000 + 65 + 2 * 11, 0x7FFFFFFE,
                                   0x40000000, 0x3FFFFFFF},
                      ProtocolCase{TLockProtocol::DB4Lock, 0xEFFFFFFF - 3 - 1, 0xEFFFFFFF,
                                   0x40000000, 0xB0000000},
                      ProtocolCase{TLockProtocol::ClipLock, 1000000000 + 3, 1000000000, 1000000000,
                                   1000000000}));

TEST(DbfLocking, OneRangeAtATimeWithACountForTheSameRange) {
    TempDir dir;
    std::string path = five_records(dir);
    DbfTableHandler t(path, "", true, true);
    t.go_to_record(1);
    ASSERT_TRUE(t.lock_record());
    // Locking the same record twice adds to the count instead of failing.
    ASSERT_TRUE(t.lock_record());
    EXPECT_EQ(t.lock_count(), 2);
    // A handle holds one range at a time, so a different range is refused while the record lock is
    // held.
    EXPECT_FALSE(t.lock_append());
    t.unlock_table();
    // One unlock only lowers the count, and the byte stays locked until the count reaches zero.
    EXPECT_TRUE(Probe(path).locked(0x40000000 + 65));
    t.unlock_table();
    EXPECT_EQ(t.lock_count(), 0);
    t.unlock_table();  // nothing held: nothing happens
    EXPECT_EQ(t.lock_count(), 0);

    DbfTableHandler exclusive(make_table((dir / "x.dbf").string(), {{"A", 'C', 1, 0}}), "", false,
                              true);
    // On an exclusively opened table a second, different range is granted and counted too.
    EXPECT_TRUE(exclusive.lock_record());
    EXPECT_TRUE(exclusive.lock_append());
    EXPECT_EQ(exclusive.lock_count(), 2);
}

TEST(DbfLocking, TableLockCoversAppendsAndHoldsTheHeaderBackUntilUnlocked) {
    TempDir dir;
    std::string path = five_records(dir);
    DbfTableHandler t(path, "", true, true);
    ASSERT_TRUE(t.lock_table());
    t.go_to_record(2);
    // A record lock inside the handle's own table lock succeeds.
    EXPECT_TRUE(t.lock_record());
    t.unlock_table();
    t.blank_record();
    t.append_record();
    EXPECT_TRUE(t.table_locked());
    // While the table lock is held, the append leaves the header's record count at 5 on disk.
    EXPECT_EQ(read_file(path)[4], 5);  // header write waits
    DbfTableHandler other(path, "", true, true);
    // The table lock also covers the append byte, so another handle cannot take it.
    EXPECT_FALSE(other.lock_append());
    t.unlock_table();
    EXPECT_FALSE(t.table_locked());
    // Unlocking writes the held-back header, and the count becomes 6.
    EXPECT_EQ(read_file(path)[4], 6);
    EXPECT_TRUE(other.lock_append());
    other.unlock_table();
}

TEST(DbfLocking, AppendWaitsForTheAppendLock) {
    TempDir dir;
    std::string path = five_records(dir);
    Probe probe(path);
    // The probe takes the append byte of the default protocol before the table handle opens.
    ASSERT_TRUE(probe.handle().lock_range(0x7FFFFFFE, 1));
    std::atomic<bool> released{false};
    std::thread holder([&] {
        sleep_milliseconds(300);
        // released is set before the unlock, so finding it true after append_record returns shows
        // the append waited for the lock.
        released = true;
        probe.handle().unlock_range(0x7FFFFFFE, 1);
    });
    DbfTableHandler t(path, "", true, true);
    t.blank_record();
    t.append_record();
    EXPECT_TRUE(released);
    holder.join();
    EXPECT_EQ(t.record_count(), 6);
}

TEST(DbfLocking, AppendGivesUpWhenTheLockStaysTakenAndWritesNothing) {
    TempDir dir;
    std::string path = five_records(dir);
    auto before = read_file(path);
    Probe probe(path);
    // The append byte stays taken for the whole test.
    ASSERT_TRUE(probe.handle().lock_range(0x7FFFFFFE, 1));
    DbfTableHandler t(path, "", true, true);
    t.blank_record();
    try {
        t.append_record();
        FAIL() << "appended";
    } catch (const EQuarryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not lock file " + path + " for append: it is locked by another user");
    }
    // The failed append leaves no lock held, the count unchanged and the file byte for byte as
    // before.
    EXPECT_EQ(t.lock_count(), 0);
    EXPECT_EQ(t.record_count(), 5);
    EXPECT_EQ(read_file(path), before);
}

TEST(DbfSharing, TwoProcessesAppendingEndWithEveryRecordIntact) {
    TempDir dir;
    std::string path = make_table((dir / "shared.dbf").string(),
                                  {{"WHO", 'C', 1, 0}, {"SEQ", 'N', 6, 0}, {"PAD", 'C', 40, 0}});
    constexpr int kPerProcess = 5000;
    std::vector<pid_t> children;
    for (char who : {'A', 'B'}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // In the child, any exception becomes exit code 1. _exit skips atexit handlers and static
        // destructors, so the child does not run gtest's teardown.
        if (pid == 0) {
            int rc = 0;
            try {
                // Each child appends through its own handle, so the append lock is all that keeps
                // the two apart.
                DBFObject t(path, "", true, true, nullptr);
                for (int i = 0; i < kPerProcess; ++i) {
                    t.blank_record();
                    t.put_raw("WHO", std::string(1, who));
                    t.put_raw("SEQ", std::to_string(i));
                    t.put_raw("PAD", std::string(40, who));
                    t.append_record();
                }
            } catch (...) {
                rc = 1;
            }
            _exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    auto bytes = read_file(path);
    // The header is 32 + 3 descriptors + terminator = 129 bytes, and each record is 1 + 1 + 6 + 40
    // = 48 bytes.
    const std::size_t header = 32 * 4 + 1, record = 1 + 1 + 6 + 40;
    // Every append landed whole: 129 + 10000 x 48 + 1 bytes, with nothing lost or overlapping.
    ASSERT_EQ(bytes.size(), header + 2 * kPerProcess * record + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 2 * kPerProcess);
    DbfTableHandler t(path, "", true, false);
    std::map<char, int> next{{'A', 0}, {'B', 0}};
    // Each record must be undeleted and carry one writer's letter throughout, and each writer's
    // SEQ values must rise by one. Together this shows no record was overwritten or interleaved.
    for (t.go_to_record(kDbfFirst); !t.at_end(); t.go_to_record(kDbfNext)) {
        ASSERT_EQ(t.buffer()[0], ' ');
        char who = t.raw_text("WHO")[0];
        ASSERT_TRUE(who == 'A' || who == 'B') << t.current_record();
        EXPECT_EQ(t.read_number("SEQ"), next[who]++);  // each process's records in its own order
        EXPECT_EQ(t.raw_text("PAD"), std::string(40, who));
    }
    EXPECT_EQ(next['A'], kPerProcess);
    EXPECT_EQ(next['B'], kPerProcess);
}
