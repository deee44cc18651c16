/*
 * Adds record visibility, a read-ahead window and table copying over DbfFieldAccess. Moves by code
 * skip records that are deleted (unless use_deleted is on) or that fail record_passes_filter,
 * walking in the direction of the move; skip repeats single moves. The read_at and write_at
 * overrides serve reads from an in-memory window of whole records and patch writes into it, so the
 * window never shows stale bytes for this handle's own writes. copy_to builds an empty table of
 * the same version and fields and appends each visible record, memo text included. DBFObject
 * passes status reports and the filter to an optional owner.
 */
#include "dbf/dbf_table_handler.h"

#include <algorithm>

#include "dbf/dbf_builder.h"
#include "dbf/quarry_error.h"

namespace {

// The window is about 32 KB, rounded down to whole records.
constexpr std::size_t kReadAheadBytes = 32768;
// Passed as the operation code in copy status reports.
constexpr int kCopyOperation = 6;
// A copy retries the whole-file lock 100 times, 50 ms apart.
constexpr int kCopyLockBudgetMs = 5000;
constexpr int kCopyLockStepMs = 50;
// With start 0, locks the whole range a copy needs to read undisturbed.
constexpr std::uint64_t kWholeFileLength = 0x7FFFFFFF;

// Fields of these types hold memo blocks, which a copy moves as text.
bool is_memo_type(char type) {
    return type == 'M' || type == 'B' || type == 'G';
}

}  // namespace

DbfTableHandler::DbfTableHandler(const std::string& path, const std::string& key, bool shared,
                                 bool read_write)
    : DbfFieldAccess(path, key, shared, read_write) {}

bool DbfTableHandler::record_passes_filter() {
    return true;
}

bool DbfTableHandler::record_visible() {
    if (!use_deleted() && buffer()[0] == kDbfDeleted) return false;
    return record_passes_filter();
}

void DbfTableHandler::go_to_record(std::int64_t record) {
    DbfFieldAccess::go_to_record(record);
    // Numbered moves are not filtered; one landing just past the end blanks the buffer so it shows
    // an empty record.
    if (record >= 1) {
        if (at_end()) {
            auto b = buffer();
            std::fill(b.begin(), b.end(), kDbfActive);
        }
        return;
    }
    // Last and Prior walk backward, First, Next and Current forward; with records 1 and 2 deleted,
    // First lands on 3.
    const std::int64_t step = (record == kDbfLast || record == kDbfPrior) ? kDbfPrior : kDbfNext;
    // Each step moves one record towards an end, so the walk ends within the table.
    while (!at_end() && !at_begin() && current_record() >= 1 && !record_visible())
        DbfFieldAccess::go_to_record(step);
}

void DbfTableHandler::skip(std::int64_t n) {
    const std::int64_t step = n < 0 ? kDbfPrior : kDbfNext;
    // n = 0 moves nothing; a negative n moves backward |n| times.
    for (std::int64_t i = 0; i < (n < 0 ? -n : n); ++i) {
        go_to_record(step);
        if (at_end() || at_begin()) break;
    }
}

bool DbfTableHandler::seek_key(std::string_view) {
    raise_quarry(quarry_text::kIndexUnsupported, {path()});
}

bool DbfTableHandler::find_key(std::string_view, std::string_view) {
    raise_quarry(quarry_text::kIndexUnsupported, {path()});
}

void DbfTableHandler::attach_index(const std::string&) {
    raise_quarry(quarry_text::kIndexUnsupported, {path()});
}

void DbfTableHandler::set_filter_expression(std::string_view) {
    raise_quarry(quarry_text::kFilterUnsupported, {path()});
}

void DbfTableHandler::set_key(std::string_view key) {
    // Only an exclusive table may take a key, and only the empty one, which changes nothing.
    if (shared()) raise_quarry(quarry_text::kRequiresFullAccess, {"SetPassword", path()});
    if (!key.empty()) raise_quarry(quarry_text::kEncryptionUnsupported, {path()});
}

void DbfTableHandler::set_read_ahead(bool on) {
    read_ahead_on_ = on;
    // A zero length marks the window empty, so nothing from before the switch is served.
    read_ahead_length_ = 0;
    if (on) {
        const std::size_t record = record_length();
        // Record length 100 gives 32700 bytes; a record of 40000 bytes still gets one whole
        // record.
        read_ahead_.resize(std::max(record, kReadAheadBytes / record * record));
    } else {
        read_ahead_.clear();
        read_ahead_.shrink_to_fit();
    }
}

void DbfTableHandler::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    // Reads larger than the window go straight to the file.
    if (!read_ahead_on_ || bytes.size() > read_ahead_.size()) {
        DbfFieldAccess::read_at(offset, bytes);
        return;
    }
    const bool inside = offset >= read_ahead_start_ &&
                        offset - read_ahead_start_ + bytes.size() <= read_ahead_length_;
    // With header 97 and record 100, reading record 1 fills 97..32796; record 327 at 32697 still
    // fits, record 328 at 32797 refills.
    if (!inside) {
        read_ahead_start_ = offset;
        read_ahead_length_ = read_some(offset, read_ahead_);
        // A refill that cannot supply the bytes asked for empties the window before raising.
        if (read_ahead_length_ < bytes.size()) {
            read_ahead_length_ = 0;
            raise_quarry(quarry_text::kReadError, {path()});
        }
    }
    const auto from = read_ahead_.begin() + static_cast<std::ptrdiff_t>(offset - read_ahead_start_);
    std::copy(from, from + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
}

void DbfTableHandler::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    DbfFieldAccess::write_at(offset, bytes);
    if (!read_ahead_on_ || read_ahead_length_ == 0) return;
    // Keep the buffered part that the write overlaps current.
    const std::uint64_t begin = std::max(offset, read_ahead_start_);
    const std::uint64_t end =
        std::min(offset + bytes.size(), read_ahead_start_ + read_ahead_length_);
    // Writes that miss the window leave it as is.
    if (begin >= end) return;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(begin - offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(end - offset),
              read_ahead_.begin() + static_cast<std::ptrdiff_t>(begin - read_ahead_start_));
}

void DbfTableHandler::copy_record_to(DbfTableHandler& target) {
    auto from = buffer();
    auto to = target.buffer();
    // Same-sized records are copied whole; with different sizes each field gets its source bytes
    // up to the narrower width.
    if (from.size() == to.size()) {
        std::copy(from.begin(), from.end(), to.begin());
    } else {
        // Version 0x30 memo fields are narrower than the ones a builder makes: copy field by field.
        std::fill(to.begin(), to.end(), kDbfActive);
        for (int n = 1; n <= field_count(); ++n) {
            const DbfField& s = field(n);
            const DbfField& t = target.field(n);
            const auto w = static_cast<std::size_t>(std::min(s.width, t.width));
            std::copy_n(from.begin() + s.offset, w, to.begin() + t.offset);
        }
    }
    for (int n = 1; n <= field_count(); ++n) {
        if (!is_memo_type(field(n).type)) continue;
        // A memo field with block 0 has no memo, so an empty text is stored.
        target.put_memo(n, memo_block(n) == 0 ? std::string() : memo_text(n));
    }
}

void DbfTableHandler::copy_to(const std::string& target_path, const std::string& key) {
    // Other users get about 5 s to release their locks before the copy gives up.
    if (!lock_range_waiting(*this, 0, kWholeFileLength, kCopyLockBudgetMs, kCopyLockStepMs, false))
        raise_quarry(quarry_text::kRequiresFullAccess, {"CopyFile", path()});
    const bool read_ahead_before = read_ahead();
    try {
        refresh_header();
        report_status(-1, kCopyOperation, static_cast<int>(record_count()));
        const std::int64_t remembered = current_record();
        std::string created;
        {
            auto builder = dbf_builder_for_version(version(), target_path);
            for (const DbfField& f : fields()) {
                builder->AddField(f.name, f.type, f.width, f.decimals);
            }
            builder->WriteTable();
            created = builder->path();
        }
        // Opened exclusive and read-write, so set_key passes the shared check; a non-empty key
        // still raises.
        DbfTableHandler target(created, std::string(), false, true);
        target.set_key(key);
        // Nobody else has the new table open: holding its table lock over the copy writes the
        // header once, at the unlock after the last record, instead of after every record.
        // Without the lock every append writes it, as it would anyway.
        (void)target.lock_table();
        set_read_ahead(true);
        // Moves by code skip hidden records, so only visible ones are copied.
        go_to_record(kDbfFirst);
        while (!at_end() && current_record() >= 1) {
            report_status(kCopyOperation, static_cast<int>(current_record()), 0);
            copy_record_to(target);
            target.append_record();
            go_to_record(kDbfNext);
        }
        target.unlock_table();
        target.close();
        report_status(0, 0, 0);
        set_read_ahead(read_ahead_before);
        // The source goes back to its earlier record, or to unpositioned if it had none.
        if (remembered >= 1) {
            go_to_record(remembered);
        } else {
            reset_position();
        }
    } catch (...) {
        try {
            set_read_ahead(read_ahead_before);
            // Undoes the whole-file lock taken at the start.
            unlock();
        } catch (...) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
    unlock();
}

DBFObject::DBFObject(const std::string& path, const std::string& key, bool shared, bool read_write,
                     DbfObjectOwner* owner)
    : DbfTableHandler(path, key, shared, read_write), owner_(owner) {}

void DBFObject::report_status(int stat1, int stat2, int stat3) {
    // Without an owner, status reports go nowhere.
    if (owner_) owner_->on_status(stat1, stat2, stat3);
}

bool DBFObject::record_passes_filter() {
    // Without an owner, every record passes.
    return owner_ ? owner_->record_filter() : true;
}
