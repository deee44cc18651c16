/*
 * Opens a table file, checks its 32-byte header and descriptor area, then tracks record count,
 * position and record buffers while going to, appending and rewriting records. Header state is
 * shared between writes and locks: record writes mark the header dirty, write_header stores date,
 * count and change stamp, but holds back while the table lock is held, and unlock_table writes it
 * when the last hold goes. For a shared table, refresh_header rereads the header and derives the
 * count from the file size before appends and moves past the known end, so records added by others
 * become reachable. The memo file opens on the first memo() call and is closed and renamed along
 * with the table.
 */
#include "dbf/dbf_table_file.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "dbf/quarry_error.h"
#include "platform/byte_writer.h"
#include "platform/regional_settings.h"

namespace fs = std::filesystem;

namespace {

// An append waits this long for the append lock before it gives up; a stored record is never
// overwritten, so going ahead without the lock is no choice.
constexpr int kAppendLockBudgetMs = 5000;
// Retried every 50 ms, so an append makes about 100 tries within its budget.
constexpr int kAppendLockStepMs = 50;

}  // namespace

// "orders" becomes "orders.DBF" while "orders.dat" stays as given; only the last component's
// extension counts, so a dot in a directory name does not stop the suffix.
std::string table_path_with_extension(const std::string& path) {
    if (fs::path(path).has_extension()) return path;
    return path + ".DBF";
}

DbfTableFile::DbfTableFile(const std::string& path, const std::string& key, bool shared,
                           bool read_write)
    : DiskFile(table_path_with_extension(path)), clock_(local_timestamp) {
    // The file has to be open before open_table can read its header.
    open(shared, read_write);
    open_table(key);
}

DbfTableFile::~DbfTableFile() {
    try {
        // Qualified so this class's close runs; its failures are swallowed below.
        DbfTableFile::close();
    } catch (...) {
        // A destructor cannot report; the file handle is released all the same.
    }
}

void DbfTableFile::open_table(const std::string& key) {
    // A file shorter than the 32-byte header counts as a read error, not an invalid header.
    if (read_some(0, header_) < header_.size()) raise_quarry(quarry_text::kReadError, {path()});
    const DbfHeaderFacts facts = parse_dbf_header(header_, path());
    version_ = facts.version;
    header_length_ = facts.header_length;
    record_length_ = facts.record_length;
    memo_kind_ = facts.memo;
    encrypted_ = facts.encrypted;

    std::vector<std::uint8_t> area(facts.descriptor_area);
    DiskFile::read_at(kDbfHeaderSize, area);
    fields_ = parse_dbf_descriptors(area, facts, path(), regional_settings().ansi_code_page);

    // Three outcomes: encrypted without a key and a key for a plain table raise EQuarryEncryption;
    // an encrypted table with a key still fails, since decryption is not supported.
    if (encrypted_ && key.empty())
        throw EQuarryEncryption(quarry_message(quarry_text::kNoPassword, {path()}));
    if (!encrypted_ && !key.empty())
        throw EQuarryEncryption(quarry_message(quarry_text::kPasswordForUnencrypted, {path()}));
    if (encrypted_) raise_quarry(quarry_text::kEncryptionUnsupported, {path()});

    set_lock_protocol(TLockProtocol::Default);
    reset_position();
    // own_ is record_length + 1 bytes, so a 50-byte record gives 50 blanks then 0x1A; current_
    // covers only the first 50.
    own_.assign(record_length_ + 1, kDbfActive);
    own_.back() = kDbfEndOfFile;
    saved_ = own_;
    work_ = own_;
    current_ = std::span<std::uint8_t>(own_).first(record_length_);
    header_dirty_ = false;
    // The count comes from the file size, not the header's count field: header 97, record 50, size
    // 298 gives (298 - 97) / 50 = 4, ignoring the trailing 0x1A.
    record_count_ = dbf_record_count(file_size(), header_length_, record_length_);
    // For a shared table the count just computed matches, so changed_by_others_ is set only if the
    // stamp moved between the two reads.
    refresh_header();
    on_table_event(TableEvent::opened);
}

void DbfTableFile::close() {
    if (!is_open()) return;
    std::exception_ptr error;
    try {
        // The table lock goes with the file; a header it held back is written now.
        table_locked_ = false;
        if (header_dirty_) {
            refresh_header();
            write_header();
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The memo is closed even when the header write failed; the first error is rethrown only after
    // the table handle is closed too.
    try {
        if (memo_) memo_->close();
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    memo_.reset();
    DiskFile::close();
    if (error) std::rethrow_exception(error);
}

void DbfTableFile::flush() {
    DiskFile::flush();
    if (memo_) memo_->flush();
    on_table_event(TableEvent::flushed);
}

void DbfTableFile::rename(const std::string& new_path) {
    const std::string target = table_path_with_extension(new_path);
    // Taken before the rename because path() changes with it.
    const std::string old_memo =
        has_memo() ? MemoFile::path_for(path(), memo_kind_) : std::string();
    DiskFile::rename(target);
    if (!has_memo()) return;
    const std::string new_memo =
        fs::path(full_path(target)).replace_extension(fs::path(old_memo).extension()).string();
    if (memo_) {
        memo_->rename(new_memo);
    } else {
        std::error_code ec;
        // A memo file that was never opened is renamed only if it exists; the error_code keeps
        // exists from throwing.
        if (fs::exists(old_memo, ec) && !DiskHandle::rename(old_memo, new_memo))
            raise_quarry(quarry_text::kRenameError, {old_memo});
    }
}

void DbfTableFile::set_buffer(std::span<std::uint8_t> buffer) {
    if (buffer.size() < record_length_)
        throw std::invalid_argument("record buffer shorter than the record length");
    // Only the first record_length bytes of the caller's buffer are used.
    current_ = buffer.first(record_length_);
}

void DbfTableFile::use_own_buffer() {
    current_ = std::span<std::uint8_t>(own_).first(record_length_);
}

void DbfTableFile::set_clock(DbfClock clock) {
    // An empty function falls back to the local clock, so write_header can always call clock_.
    clock_ = clock ? std::move(clock) : DbfClock(local_timestamp);
}

void DbfTableFile::reset_position() {
    current_record_ = 0;
    at_begin_ = true;
    at_end_ = false;
}

void DbfTableFile::save_copy() {
    std::copy(current_.begin(), current_.end(), saved_.begin());
}

void DbfTableFile::on_table_event(TableEvent) {}

void DbfTableFile::refresh_header() {
    if (!shared()) return;
    // Only the change stamp (bytes 16..19) and the derived count are compared; the fresh header
    // then replaces the cached one.
    std::array<std::uint8_t, kDbfHeaderSize> fresh{};
    DiskFile::read_at(0, fresh);
    const std::int64_t count = dbf_record_count(file_size(), header_length_, record_length_);
    if (count != record_count_ ||
        !std::equal(fresh.begin() + kDbfOffsetStamp, fresh.begin() + kDbfOffsetStamp + 4,
                    header_.begin() + kDbfOffsetStamp))
        changed_by_others_ = true;
    header_ = fresh;
    record_count_ = count;
}

void DbfTableFile::write_header() {
    if (!read_write() || !header_dirty_ || table_locked_) return;
    const DbfTimestamp now = clock_();
    // Only the last two digits of the year fit the byte, 0..99.
    header_[kDbfOffsetDate] = static_cast<std::uint8_t>(now.date.year % 100);
    header_[kDbfOffsetDate + 1] = static_cast<std::uint8_t>(now.date.month);
    header_[kDbfOffsetDate + 2] = static_cast<std::uint8_t>(now.date.day);
    le::put_u32(header_, kDbfOffsetCount, static_cast<std::uint32_t>(record_count_));
    header_[kDbfOffsetEncrypted] = encrypted_ ? 1 : 0;
    // Hours, minutes and seconds take 6 bits each and milliseconds 10: 13:45:30.250 gives
    // ((13*64+45)*64+30)*1024+250 = 57506042.
    const std::uint32_t stamp = static_cast<std::uint32_t>(
        ((now.time.hour * 64 + now.time.minute) * 64 + now.time.second) * 1024 +
        now.time.millisecond);
    le::put_u32(header_, kDbfOffsetStamp, stamp);
    le::put_i32(header_, kDbfOffsetUser, user_id_);
    // Keeps only the low three flag bits (0x07) and clears the rest.
    header_[kDbfOffsetFlags] &= kDbfFlagsKept;
    write_at(0, header_);
    header_dirty_ = false;
}

void DbfTableFile::read_record(std::int64_t record) {
    read_at(record_offset(record), current_);
    current_record_ = record;
    at_begin_ = false;
    at_end_ = false;
    record_changed_ = false;
    // The saved copy then matches the record on disk.
    save_copy();
}

void DbfTableFile::go_to_record(std::int64_t record) {
    // An empty table is rechecked on disk once before both end flags are set.
    if (record_count_ == 0) {
        refresh_header();
        if (record_count_ == 0) {
            at_begin_ = true;
            at_end_ = true;
            return;
        }
    }
    std::int64_t target = 0;
    switch (record) {
        case kDbfCurrent:
            // Unpositioned, the current record is the first one.
            target = current_record_ > 0 ? current_record_ : 1;
            break;
        case kDbfLast:
            target = record_count_;
            break;
        case kDbfFirst:
            target = 1;
            break;
        case kDbfPrior:
            target = current_record_ - 1;
            // Prior from record 1 sets the begin flag without reading, so the buffer and current
            // record stay as they were.
            if (target < 1) {
                at_begin_ = true;
                return;
            }
            break;
        case kDbfNext:
            target = current_record_ + 1;
            break;
        default:
            // Codes are -1..-5, so any other negative number, and 0, raises.
            if (record < 1)
                raise_quarry(quarry_text::kRecordNotInTable, {std::to_string(record), path()});
            target = record;
            break;
    }
    // With 10 known records, Next from 10 rereads the header; if still 10 the end flag is set and
    // record 10 stays current, while going to 12 raises.
    if (target > record_count_) {
        refresh_header();
        if (target > record_count_) {
            if (target == record_count_ + 1) {
                at_end_ = true;
                return;
            }
            raise_quarry(quarry_text::kRecordNotInTable, {std::to_string(target), path()});
        }
    }
    read_record(target);
}

void DbfTableFile::append_record() {
    // Under the table lock the append lock is already covered; one more hold keeps the
    // unlock_table at the end balanced.
    if (table_locked_) {
        add_lock_hold();
    } else if (!lock_range_waiting(*this, lock_top_, 1, kAppendLockBudgetMs, kAppendLockStepMs,
                                   true)) {
        raise_quarry(quarry_text::kAppendLockTimeout, {path()});
    }
    try {
        record_changed_ = true;
        header_dirty_ = true;
        // Rereading under the append lock makes the new number one past records appended by
        // others, so none is overwritten.
        refresh_header();
        current_[0] = kDbfActive;
        const std::int64_t record = record_count_ + 1;
        std::copy(current_.begin(), current_.end(), work_.begin());
        // Writing record_length + 1 bytes puts the end-of-file mark right after the new record.
        work_[record_length_] = kDbfEndOfFile;
        write_at(record_offset(record), work_);
        record_count_ = record;
        current_record_ = record;
        // Skipped while the table lock is held; the header stays dirty until unlock_table.
        write_header();
    } catch (...) {
        try {
            // The lock hold is given up on failure too, so a failed append leaves no lock behind.
            unlock_table();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    unlock_table();
    at_begin_ = false;
    at_end_ = false;
    on_table_event(TableEvent::written);
    if (auto_flush_) flush();
    save_copy();
}

void DbfTableFile::write_record(std::int64_t record) {
    if (record < 1 || record > record_count_) {
        // Record 0 or a number past the count appends, getting the next number rather than the one
        // asked for.
        append_record();
        return;
    }
    header_dirty_ = true;
    write_at(record_offset(record), current_);
    current_record_ = record;
    at_begin_ = false;
    at_end_ = false;
    refresh_header();
    write_header();
    on_table_event(TableEvent::written);
    if (auto_flush_) flush();
    save_copy();
}

bool DbfTableFile::lock_append() {
    if (table_locked_) {
        add_lock_hold();
        return true;
    }
    // The append lock is the single byte at lock_top_.
    return lock_range(lock_top_, 1);
}

bool DbfTableFile::lock_table() {
    if (!lock_range(lock_base_, table_lock_length_)) return false;
    table_locked_ = true;
    // Rereads the header so the count is current while the table is held.
    refresh_header();
    return true;
}

bool DbfTableFile::lock_table_file() {
    return lock_whole_file();
}

void DbfTableFile::unlock_table() {
    unlock();
    // The header is written only when the last hold goes, so a table-locked series of appends
    // writes it once.
    if (lock_count() == 0 && table_locked_) {
        table_locked_ = false;
        write_header();
    }
}

bool DbfTableFile::lock_record() {
    if (table_locked_) {
        add_lock_hold();
        return true;
    }
    const auto record = current_record_;
    const auto base = static_cast<std::int64_t>(lock_base_);
    const auto top = static_cast<std::int64_t>(lock_top_);
    std::int64_t offset = -1;
    switch (protocol_) {
        case TLockProtocol::DB4Lock:
            // DB4Lock counts down from the top: record 5 locks 0xEFFFFFFF - 6 = 0xEFFFFFF9.
            offset = top - record - 1;
            break;
        case TLockProtocol::ClipLock:
            // ClipLock counts up from the base: record 5 locks 1000000005.
            offset = base + record;
            break;
        case TLockProtocol::Default:
        case TLockProtocol::FoxLock:
            // Without an index the lock lies at the record's file position past the base: header
            // 97, record length 50, record 3 gives 0x40000000 + 197.
            offset = index_open() ? top - record
                                  : base + static_cast<std::int64_t>(record_offset(record));
            break;
        default:
            return false;
    }
    // A negative offset cannot be locked, so the lock fails instead.
    if (offset < 0) return false;
    return lock_range(static_cast<std::uint64_t>(offset), 1);
}

void DbfTableFile::set_lock_protocol(TLockProtocol protocol) {
    protocol_ = protocol;
    switch (protocol) {
        case TLockProtocol::DB4Lock:
            // The table range runs from 0x40000000 for 0xB0000000 bytes, up to 0xF0000000,
            // covering lock_top_ and the record locks below it.
            lock_base_ = 0x40000000;
            lock_top_ = 0xEFFFFFFF;
            table_lock_length_ = 0xB0000000;
            break;
        case TLockProtocol::ClipLock:
            // Base and top coincide here; the table range covers 1000000000 through 1999999999.
            lock_base_ = 1000000000;
            lock_top_ = 1000000000;
            table_lock_length_ = 1000000000;
            break;
        case TLockProtocol::Default:
        case TLockProtocol::FoxLock:
        default:
            // 0x40000000 + 0x3FFFFFFF ends at 0x7FFFFFFF, just past the append byte at 0x7FFFFFFE.
            lock_base_ = 0x40000000;
            lock_top_ = 0x7FFFFFFE;
            table_lock_length_ = 0x3FFFFFFF;
            break;
    }
}

MemoFile& DbfTableFile::memo() {
    if (memo_kind_ == MemoKind::none) raise_quarry(quarry_text::kNoMemoFile, {path()});
    if (!memo_) {
        // Opened with the table's shared and read-write modes.
        auto m = std::make_unique<MemoFile>(MemoFile::path_for(path(), memo_kind_), memo_kind_);
        m->open(shared(), read_write());
        memo_ = std::move(m);
    }
    return *memo_;
}
