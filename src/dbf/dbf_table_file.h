// DbfTableFile: a DiskFile that is an open table. It reads and checks the header and the field
// descriptors, derives the record count from the file size, keeps the record buffers, goes to
// records, appends and rewrites them, keeps the header up to date and takes the record, append
// and table locks of the four lock protocols.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dbf/dbf_format.h"
#include "dbf/disk_file.h"
#include "dbf/memo_file.h"

class DbfTableFile : public DiskFile {
public:
    // Opens the table (".DBF" added when the path has no extension), shared or exclusive,
    // read-only or read-write, and reads its header and fields. "File %s could not be found",
    // "Access denied to file %s", "Error on Read of file %s", "Table Header for %s is invalid";
    // EQuarryEncryption when the key does not fit the table's encryption flag.
    DbfTableFile(const std::string& path, const std::string& key, bool shared, bool read_write);
    ~DbfTableFile() override;

    // Writes a dirty header, closes the memo file, then closes the table file.
    void close() override;
    // Table, then memo file.
    void flush() override;
    // Renames the table and its memo file.
    void rename(const std::string& new_path) override;

    std::uint8_t version() const { return version_; }
    std::int64_t record_count() const { return record_count_; }
    std::uint32_t header_length() const { return header_length_; }
    std::uint32_t record_length() const { return record_length_; }
    std::int64_t current_record() const { return current_record_; }
    bool at_begin() const { return at_begin_; }
    bool at_end() const { return at_end_; }
    const std::vector<DbfField>& fields() const { return fields_; }
    std::span<const std::uint8_t, kDbfHeaderSize> header() const { return header_; }
    bool has_memo() const { return memo_kind_ != MemoKind::none; }
    MemoKind memo_kind() const { return memo_kind_; }

    // The record buffer operations work on (record_length() bytes, deletion flag first).
    std::span<std::uint8_t> buffer() { return current_; }
    std::span<const std::uint8_t> buffer() const { return current_; }
    // The record as last read or written.
    std::span<const std::uint8_t> saved_copy() const {
        return std::span<const std::uint8_t>(saved_).first(record_length_);
    }
    // Points operations at a caller's buffer of at least record_length() bytes, until
    // use_own_buffer(); std::invalid_argument for a shorter one.
    void set_buffer(std::span<std::uint8_t> buffer);
    void use_own_buffer();

    // Appends the current buffer as a new record at the end of the table, under the append lock
    // (waited for up to 5 s, then EQuarryError naming the file).
    virtual void append_record();
    // Goes to a record number (1..count) or by code (kDbfFirst, kDbfLast, kDbfNext, kDbfPrior,
    // kDbfCurrent); running off either end sets the begin or end flag and keeps the buffer.
    // "Record number %d is not in table %s" below 1 or more than one past the end.
    virtual void go_to_record(std::int64_t record);
    bool lock_append();
    // Locks the table's lock range; record and append locks then succeed at once, and header
    // writes wait until the table is unlocked.
    bool lock_table();
    // Locks offset 0 through 0x7FFFFFFF.
    bool lock_table_file();
    // Gives up one lock hold; when none is left the table lock ends (and a header held back
    // while the table was locked is written).
    void unlock_table();
    // Locks the current record by the lock protocol.
    bool lock_record();
    // Rewrites record n from the current buffer; n outside 1..count appends instead.
    virtual void write_record(std::int64_t record);
    virtual void set_lock_protocol(TLockProtocol protocol);
    TLockProtocol lock_protocol() const { return protocol_; }
    virtual bool index_open() const { return false; }

    // Re-reads the header of a shared table and recomputes the count from the file size; sets the
    // changed-by-others flag when the count or the change stamp moved. Nothing for an exclusive
    // table.
    void refresh_header();
    // Writes the header when the table is read-write, the header dirty and the table not locked.
    void write_header();
    void mark_header_dirty() { header_dirty_ = true; }
    bool header_dirty() const { return header_dirty_; }
    bool record_changed() const { return record_changed_; }
    bool changed_by_others() const { return changed_by_others_; }
    void clear_changed_by_others() { changed_by_others_ = false; }
    bool table_locked() const { return table_locked_; }

    bool auto_flush() const { return auto_flush_; }
    void set_auto_flush(bool on) { auto_flush_ = on; }
    bool use_deleted() const { return use_deleted_; }
    void set_use_deleted(bool on) { use_deleted_ = on; }
    std::int32_t user_id() const { return user_id_; }
    void set_user_id(std::int32_t id) { user_id_ = id; }
    // Where header writes take the date and time from.
    void set_clock(DbfClock clock);

    // Back to no current record: begin flag on, end flag off.
    void reset_position();
    // The dataset sets the flags itself around an insert.
    void set_at_end(bool on) { at_end_ = on; }
    void set_at_begin(bool on) { at_begin_ = on; }
    // Copies the current buffer to the saved copy (a new blank record becomes the old value).
    void save_copy();

    // The memo file, opened on first use with the table's modes; "Table %s has no memo file"
    // for a table without one.
    MemoFile& memo();

protected:
    enum class TableEvent { opened, written, flushed };
    // Told of the opening, of every append and record write, and of every flush.
    virtual void on_table_event(TableEvent event);

    // The position of record n in the file.
    std::uint64_t record_offset(std::int64_t record) const {
        return header_length_ + static_cast<std::uint64_t>(record - 1) * record_length_;
    }
    void mark_record_changed() { record_changed_ = true; }

private:
    void open_table(const std::string& key);
    void read_record(std::int64_t record);

    std::array<std::uint8_t, kDbfHeaderSize> header_{};
    std::uint8_t version_ = 0;
    std::int64_t record_count_ = 0;
    std::uint32_t header_length_ = 0;
    std::uint32_t record_length_ = 0;
    std::int64_t current_record_ = 0;
    bool at_begin_ = true;
    bool at_end_ = false;
    std::vector<DbfField> fields_;
    std::vector<std::uint8_t> own_;    // record_length + 1: blanks, then 0x1A
    std::vector<std::uint8_t> saved_;  // record_length + 1
    std::vector<std::uint8_t> work_;   // record_length + 1: the record and its 0x1A for appends
    std::span<std::uint8_t> current_;
    bool record_changed_ = false;
    bool header_dirty_ = false;
    bool table_locked_ = false;
    bool changed_by_others_ = false;
    bool auto_flush_ = false;
    bool use_deleted_ = false;
    TLockProtocol protocol_ = TLockProtocol::Default;
    std::uint64_t lock_base_ = 0;
    std::uint64_t lock_top_ = 0;
    std::uint64_t table_lock_length_ = 0;
    std::int32_t user_id_ = 0;
    bool encrypted_ = false;
    MemoKind memo_kind_ = MemoKind::none;
    std::unique_ptr<MemoFile> memo_;
    DbfClock clock_;
};

// The table path with ".DBF" added when it has no extension.
std::string table_path_with_extension(const std::string& path);
