/*
 * Implements TQuarryDataSet by mapping the dataset's buffer-based cursor protocol onto one
 * DBFObject handler, which internal_open creates and internal_close releases. Each record buffer
 * is the record image followed by a tail holding the record number, a bookmark flag and the
 * bookmark text; get_record writes the tail, and record_of and bookmark_of read it back. Handler
 * calls that read or write a record run inside a BufferRedirect, so the handler works on the
 * dataset's buffer only for that call. The before_first_ and after_last_ flags hold cursor
 * positions beyond the handler's record: internal_first and internal_last set them, and moves to a
 * record clear them. Setters store their property; the index, filter and master properties go
 * through change_checked, which rolls a change back when the open handler refuses it.
 */
#include "dbf/quarry_dataset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "dbf/alias_list.h"
#include "dbf/quarry_error.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEngineVersion = "Quarry DBF engine 1.0";
constexpr std::string_view kDefaultDirectory = "Default Directory";
// Appended by refuse_unsupported to index file names that have no extension.
constexpr std::string_view kIndexExtension = ".ndx";

// A record buffer: the record image, then the record number (32 bits), the bookmark flag and the
// bookmark (the record number right-justified in 10 characters, then a 0 byte). There are no
// calculated fields, so their area is empty.
constexpr std::size_t kRecordNumberSize = 4;
constexpr std::size_t kBookmarkTextSize = 10;
constexpr std::size_t kBookmarkSize = kBookmarkTextSize + 1;
// The tail is 4 + 1 + 11 = 16 bytes. With a record length of 100, the buffer is 116 bytes: the
// record number is at offset 100, the flag at 104 and the bookmark at 105 through 115.
constexpr std::size_t kBufferTail = kRecordNumberSize + 1 + kBookmarkSize;

// A record's bookmark: its number in decimal, right-aligned in blanks, then a NUL.
void write_bookmark(std::span<std::uint8_t> text, std::int64_t record) {
    // The span must not be empty; its last byte becomes the terminator.
    std::fill(text.begin(), text.end() - 1, ' ');
    text.back() = 0;
    std::int64_t n = record;
    // Digits are written from position 10 leftwards, and at most ten of them. Record 42 gives
    // eight blanks, "42" and a NUL. The do-while writes "0" for record 0.
    std::size_t i = kBookmarkTextSize;
    do {
        text[--i] = static_cast<std::uint8_t>('0' + n % 10);
        n /= 10;
    } while (n > 0 && i > 0);
}
// get_record sets kFlagCurrent, and internal_init_record sets kFlagInserted; bookmark_of returns a
// bookmark only for kFlagCurrent.
enum BookmarkFlag : std::uint8_t { kFlagNone = 0, kFlagCurrent = 1, kFlagInserted = 2 };

// get_field_data divides a T field's stored millisecond value by this and subtracts
// kTimeStampDays1899. A value of 693595 × 86400000 gives 1.0, which is 31 December 1899.
constexpr double kMillisecondsPerDay = 86400000.0;
// Days from 1 January 0001 (day 1) to 30 December 1899: date-times of T fields count from there.
constexpr double kTimeStampDays1899 = 693594.0;

// Points the handler's operations at a dataset buffer for one call.
class BufferRedirect {
public:
    // Remembers the handler's current buffer before installing the given one, so the destructor
    // can put it back even when the call throws.
    BufferRedirect(DbfTableFile& table, std::span<std::uint8_t> buffer)
        : table_(table), saved_(table.buffer()) {
        table.set_buffer(buffer);
    }
    ~BufferRedirect() { table_.set_buffer(saved_); }
    // Copying is refused so the saved buffer is restored exactly once.
    BufferRedirect(const BufferRedirect&) = delete;
    BufferRedirect& operator=(const BufferRedirect&) = delete;

private:
    DbfTableFile& table_;
    std::span<std::uint8_t> saved_;
};

// The name is compared without regard to letter case, under the ANSI code page of the regional
// settings, so "default directory" also matches.
bool is_default_directory(std::string_view name) {
    return ansi_equal_ignore_case(name, kDefaultDirectory, regional_settings().ansi_code_page);
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The digits of a bookmark without its padding and terminator; nothing for any other text.
std::optional<std::int64_t> parse_bookmark(std::string_view bookmark) {
    // bookmark_of returns 11 bytes including the NUL, so trailing NULs are dropped before the
    // digits are parsed.
    while (!bookmark.empty() && bookmark.back() == '\0')
        bookmark.remove_suffix(1);
    return parse_integer_text(bookmark);
}

}  // namespace

TQuarryDataSet::TQuarryDataSet() = default;

TQuarryDataSet::~TQuarryDataSet() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the handler is gone all the same.
    }
}

std::string TQuarryDataSet::About() const {
    return std::string(kEngineVersion);
}

// The stored value also reaches every later handler, because internal_open applies it;
// SetLockProtocol and SetUserID work the same way.
void TQuarryDataSet::SetAutoFlush(bool on) {
    auto_flush_ = on;
    if (handler_) handler_->set_auto_flush(on);
}

// An unchanged name returns early, so the alias list is left alone. "data/" is stored as "data",
// while "/" stays as it is. An alias is added only when the list has no value for the name, so an
// existing alias keeps its target. "Default Directory" is stored as given and never added.
void TQuarryDataSet::SetDatabaseName(std::string_view name) {
    check_inactive();
    if (name == database_name_) return;
    std::string stored(name);
    if (!is_default_directory(stored)) {
        // The root folder keeps its separator: without it, it would name the current folder.
        if (stored.size() > 1 && is_separator(stored.back())) stored.pop_back();
        AliasList& aliases = AliasList::instance();
        if (!stored.empty() && aliases.value(stored).empty()) aliases.add(stored, stored);
    }
    database_name_ = std::move(stored);
}

void TQuarryDataSet::SetEncryptionKey(std::string_view key) {
    check_inactive();
    encryption_key_ = key;
}

void TQuarryDataSet::SetExclusive(bool on) {
    check_inactive();
    exclusive_ = on;
}

void TQuarryDataSet::SetScratch(bool on) {
    check_inactive();
    scratch_ = on;
}

// On a closed dataset only the change runs. On an open one, refuse_unsupported re-checks every
// index, filter and master property against the current handler. Any exception undoes the change
// and is rethrown.
void TQuarryDataSet::change_checked(const std::function<void()>& change,
                                    const std::function<void()>& undo) {
    change();
    if (!handler_) return;
    try {
        refuse_unsupported(*handler_);
    } catch (...) {
        undo();
        throw;
    }
}

void TQuarryDataSet::SetIndexFiles(std::vector<std::string> files) {
    // Copied before the change moves the new list in, so the undo has the old list to move back.
    auto before = index_files_;
    change_checked([&] { index_files_ = std::move(files); },
                   [&] { index_files_ = std::move(before); });
}

void TQuarryDataSet::SetIndexName(std::string_view name) {
    std::string before = index_name_;
    change_checked([&] { index_name_ = name; }, [&] { index_name_ = std::move(before); });
}

void TQuarryDataSet::SetMasterFields(std::string_view fields) {
    std::string before = master_fields_;
    change_checked([&] { master_fields_ = fields; }, [&] { master_fields_ = std::move(before); });
}

// The pointer is stored but not owned.
void TQuarryDataSet::SetMasterSource(DataSet* source) {
    DataSet* before = master_source_;
    change_checked([&] { master_source_ = source; }, [&] { master_source_ = before; });
}

void TQuarryDataSet::SetFilter(std::string_view filter) {
    std::string before = filter_;
    change_checked([&] { filter_ = filter; }, [&] { filter_ = std::move(before); });
}

void TQuarryDataSet::SetFiltered(bool on) {
    const bool before = filtered_;
    change_checked([&] { filtered_ = on; }, [&] { filtered_ = before; });
}

void TQuarryDataSet::SetLockProtocol(TLockProtocol protocol) {
    lock_protocol_ = protocol;
    if (handler_) handler_->set_lock_protocol(protocol);
}

// While a dataset opened read-only stays open, setting false still leaves it read-only. When
// closed, the value is stored as given.
void TQuarryDataSet::SetReadOnly(bool on) {
    read_only_ = on || (handler_ && opened_read_only_);
}

void TQuarryDataSet::SetTableName(std::string_view name) {
    check_inactive();
    if (name == table_name_) return;
    table_name_ = name;
    // A new table name drops the index file list.
    index_files_.clear();
}

void TQuarryDataSet::SetUseDeleted(bool on) {
    use_deleted_ = on;
    if (!handler_) return;
    handler_->set_use_deleted(on);
    // The records on show change with what is visible.
    if (State() == DataSetState::browse) resync();
}

void TQuarryDataSet::SetUserID(std::int32_t id) {
    user_id_ = id;
    if (handler_) handler_->set_user_id(id);
}

// A name with no alias is used as the folder itself: "data" becomes "data/". Only '/' counts as a
// trailing separator here.
std::string TQuarryDataSet::directory() const {
    std::string dir;
    if (is_default_directory(database_name_)) {
        dir = program_folder();
    } else {
        dir = AliasList::instance().value(database_name_);
        if (dir.empty()) dir = database_name_;
    }
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// Raises when no table name is set; the directory prefix ends in '/' unless it is empty.
std::string TQuarryDataSet::table_path() const {
    if (table_name_.empty()) raise_database(database_text::kTableNameMissing);
    return directory() + table_path_with_extension(table_name_);
}

// Besides the base check, refuses while CopyTableTo runs, so any operation that checks activity
// fails during a copy.
void TQuarryDataSet::check_active() const {
    DataSet::check_active();
    if (busy_copying_) raise_database(database_text::kBusyCopying);
}

void TQuarryDataSet::on_status(int stat1, int stat2, int stat3) {
    if (on_status_) on_status_(stat1, stat2, stat3);
}

// Field numbers come from the descriptors, so a skipped type leaves a gap. For N and F fields
// without decimals: width 4 gives small_integer, width 9 gives integer, and width 12 follows
// large_integer_as_. Decimals of 2 give floating. Only C fields carry a size.
std::vector<FieldDef> TQuarryDataSet::field_defs_of(const DbfFieldAccess& table) const {
    std::vector<FieldDef> defs;
    for (const DbfField& f : table.fields()) {
        FieldDef def{f.name, FieldType::string, 0, f.number};
        switch (f.type) {
            case 'C':
                def.size = f.width;
                break;
            case 'D':
                def.type = FieldType::date;
                break;
            case 'N':
            case 'F':
                if (f.decimals > 0) {
                    def.type = FieldType::floating;
                } else if (f.width < 5) {
                    def.type = FieldType::small_integer;
                } else if (f.width < 10) {
                    def.type = FieldType::integer;
                } else {
                    def.type = large_integer_as_ == TIntFields::asInteger ? FieldType::integer
                               : large_integer_as_ == TIntFields::asLargeInt
                                   ? FieldType::large_integer
                                   : FieldType::floating;
                }
                break;
            case 'I':
                def.type = FieldType::integer;
                break;
            case 'L':
                def.type = FieldType::boolean;
                break;
            case 'M':
                def.type = FieldType::memo;
                break;
            case 'B':
            case 'G':
                def.type = FieldType::blob;
                break;
            case 'T':
                def.type = FieldType::date_time;
                break;
            case 'Y':
                def.type = FieldType::currency;
                break;
            default:
                // A type the dataset cannot show is left out.
                continue;
        }
        defs.push_back(std::move(def));
    }
    return defs;
}

// A closed dataset checks that the file exists, so a missing table gives "cannot find file" before
// any read.
std::vector<FieldDef> TQuarryDataSet::FieldDefs() {
    if (handler_) return field_defs_of(*handler_);
    const std::string path = table_path();
    std::error_code ec;
    if (!fs::exists(path, ec)) raise_database(database_text::kCannotFindFile, {path});
    DbfFieldAccess table(path, encryption_key_, true, false);
    return field_defs_of(table);
}

// Checks run in this order: filter expression, then index files, then index name, then master
// link. A relative index name is resolved against directory(). A name without an extension gets
// ".ndx", and a missing file raises before anything is attached.
void TQuarryDataSet::refuse_unsupported(DBFObject& table) const {
    if (filtered_ && !filter_.empty()) table.set_filter_expression(filter_);
    const std::string dir = directory();
    for (const std::string& name : index_files_) {
        std::string index = fs::path(name).is_absolute() ? name : dir + name;
        if (!fs::path(index).has_extension()) index += kIndexExtension;
        std::error_code ec;
        if (!fs::exists(index, ec)) raise_database(database_text::kCannotFindFile, {index});
        table.attach_index(index);
    }
    if (!index_name_.empty()) raise_quarry(quarry_text::kIndexUnsupported, {table.path()});
    if (master_source_ && !master_fields_.empty())
        raise_quarry(quarry_text::kMasterDetailUnsupported, {table.path()});
}

// Rewrites table_name_ with its extension, so TableName shows it after opening. Settings are
// copied to the new handler before the refusal check. handler_ is assigned only at the end, so on
// any throw the local unique_ptr destroys the handler and the dataset stays closed. The cursor
// starts before the first record.
std::vector<FieldDef> TQuarryDataSet::internal_open() {
    if (table_name_.empty()) raise_database(database_text::kTableNameMissing);
    table_name_ = table_path_with_extension(table_name_);
    const std::string path = directory() + table_name_;
    std::error_code ec;
    if (!fs::exists(path, ec)) raise_database(database_text::kCannotFindFile, {path});
    DbfObjectOwner* owner = this;
    auto table =
        std::make_unique<DBFObject>(path, encryption_key_, !exclusive_, !read_only_, owner);
    table->set_auto_flush(auto_flush_);
    table->set_scratch(scratch_);
    table->set_use_deleted(use_deleted_);
    table->set_lock_protocol(lock_protocol_);
    table->set_user_id(user_id_);
    std::vector<FieldDef> defs = field_defs_of(*table);
    refuse_unsupported(*table);
    record_length_ = table->record_length();
    opened_read_only_ = read_only_;
    before_first_ = true;
    after_last_ = false;
    handler_ = std::move(table);
    return defs;
}

// Refused while a copy runs. Moving handler_ out first leaves it null even when close throws; the
// local pointer then destroys the handler.
void TQuarryDataSet::internal_close() {
    if (busy_copying_) raise_database(database_text::kBusyCopying);
    // The handler goes even when writing its header fails; the failure is reported after.
    std::unique_ptr<DBFObject> table = std::move(handler_);
    if (table) table->close();
}

std::size_t TQuarryDataSet::record_buffer_size() const {
    return record_length_ + kBufferTail;
}

// A buffer shorter than the full size gives 0. The number is read as a little-endian 32-bit value
// at the end of the record image, and callers treat 0 as "no record".
std::int64_t TQuarryDataSet::record_of(std::span<const std::uint8_t> buffer) const {
    if (buffer.size() < record_buffer_size()) return 0;
    return le::get_i32(buffer, record_length_);
}

// An inserted record, whose flag is kFlagInserted, has no bookmark. The result is 11 bytes
// including the NUL.
std::string TQuarryDataSet::bookmark_of(std::span<const std::uint8_t> buffer) const {
    if (buffer.size() < record_buffer_size() ||
        buffer[record_length_ + kRecordNumberSize] != kFlagCurrent)
        return {};
    const auto at = buffer.begin() + record_length_ + kRecordNumberSize + 1;
    return std::string(at, at + kBookmarkSize);
}

// current re-reads the handler's record, next from before-first goes to the first record, and
// prior from after-last goes to the last. A handler EQuarryError becomes the error result, or a
// raised error when check is set.
DataSet::GetResult TQuarryDataSet::get_record(std::span<std::uint8_t> buffer, GetMode mode,
                                              bool check) {
    DBFObject& table = *handler_;
    try {
        BufferRedirect redirect(table, buffer);
        switch (mode) {
            case GetMode::current:
                if (before_first_) return GetResult::bof;
                if (after_last_) return GetResult::eof;
                table.go_to_record(kDbfCurrent);
                break;
            case GetMode::next:
                if (before_first_) {
                    before_first_ = false;
                    table.go_to_record(kDbfFirst);
                } else if (after_last_) {
                    return GetResult::eof;
                } else {
                    table.go_to_record(kDbfNext);
                }
                break;
            case GetMode::prior:
                if (before_first_) return GetResult::bof;
                if (after_last_) {
                    after_last_ = false;
                    table.go_to_record(kDbfLast);
                } else {
                    table.go_to_record(kDbfPrior);
                }
                break;
        }
    } catch (const EQuarryError&) {
        if (check) raise_database(database_text::kRecordBeyondRange);
        return GetResult::error;
    }
    const bool backwards = mode == GetMode::prior;
    // Both at_begin and at_end true, as when a move finds no record, give eof for next and bof for
    // prior.
    if (table.at_begin() && (backwards || !table.at_end())) return GetResult::bof;
    if (table.at_end()) return GetResult::eof;

    // The redirect is gone by now, so the tail is written straight into the buffer. Record 7 gives
    // the bytes 07 00 00 00, then 01, then nine blanks, "7" and a NUL.
    const std::int64_t record = table.current_record();
    le::put_i32(buffer, record_length_, static_cast<std::int32_t>(record));
    buffer[record_length_ + kRecordNumberSize] = kFlagCurrent;
    write_bookmark(buffer.subspan(record_length_ + kRecordNumberSize + 1, kBookmarkSize), record);
    return GetResult::ok;
}

// No handler call here: the next get_record in next mode moves to the first record.
void TQuarryDataSet::internal_first() {
    before_first_ = true;
    after_last_ = false;
}

// A following prior read moves to the last record again, because after_last_ is set.
void TQuarryDataSet::internal_last() {
    handler_->go_to_record(kDbfLast);
    after_last_ = true;
    before_first_ = false;
}

// The redirect ends before the tail is zeroed. The record number 0 and the kFlagInserted flag make
// record_of give 0 and bookmark_of give nothing for a new record.
void TQuarryDataSet::internal_init_record(std::span<std::uint8_t> buffer) {
    {
        BufferRedirect redirect(*handler_, buffer);
        handler_->blank_record();
        if (State() != DataSetState::edit) handler_->save_copy();
    }
    auto tail = buffer.subspan(record_length_);
    std::fill(tail.begin(), tail.end(), 0);
    buffer[record_length_ + kRecordNumberSize] = kFlagInserted;
}

// An inserted buffer has record 0, so the handler's position is left unchanged.
void TQuarryDataSet::internal_set_to_record(std::span<std::uint8_t> buffer) {
    const std::int64_t record = record_of(buffer);
    before_first_ = false;
    after_last_ = false;
    // Moves only need the handler's record number; reading the record again is for edits.
    if (record >= 1 && handler_->current_record() != record) handler_->go_to_record(record);
}

// Re-reads the record into the buffer under the redirect, then takes the record lock; a refused
// lock raises kRecordLocked.
void TQuarryDataSet::internal_edit(std::span<std::uint8_t> buffer) {
    const std::int64_t record = record_of(buffer);
    {
        BufferRedirect redirect(*handler_, buffer);
        handler_->go_to_record(record);
    }
    if (!handler_->lock_record()) raise_database(database_text::kRecordLocked);
}

void TQuarryDataSet::internal_cancel() {
    handler_->unlock_table();
}

// Edit writes at the buffer's own record number, and insert appends. The table lock is released
// after the redirect ends.
void TQuarryDataSet::internal_post(std::span<std::uint8_t> buffer) {
    {
        BufferRedirect redirect(*handler_, buffer);
        if (State() == DataSetState::edit) {
            handler_->write_record(record_of(buffer));
        } else {
            handler_->append_record();
        }
    }
    handler_->unlock_table();
}

// Deleted records are made visible while positioning and deleting; the setting is restored on both
// the failure path and the success path.
void TQuarryDataSet::internal_delete(std::span<std::uint8_t> buffer) {
    DBFObject& table = *handler_;
    table.set_use_deleted(true);
    try {
        table.go_to_record(record_of(buffer));
        table.delete_record();
    } catch (const EQuarryError&) {
        table.set_use_deleted(use_deleted_);
        raise_database(database_text::kCannotDelete);
    }
    table.set_use_deleted(use_deleted_);
    before_first_ = false;
    after_last_ = false;
    table.go_to_record(kDbfCurrent);
    // After a delete at the end of the walk, the handler steps back to the prior record but stays
    // marked at its end.
    if (table.at_end()) {
        table.go_to_record(kDbfPrior);
        table.set_at_end(true);
    }
}

// The header is re-read so record_count includes records appended by other writers. The handler
// moves only when the buffer's record is still within the count.
void TQuarryDataSet::internal_refresh(std::span<std::uint8_t> buffer) {
    handler_->refresh_header();
    const std::int64_t record = record_of(buffer);
    if (record >= 1 && record <= handler_->record_count()) internal_set_to_record(buffer);
}

std::int64_t TQuarryDataSet::bookmark_record(std::string_view bookmark) const {
    auto record = parse_bookmark(bookmark);
    if (!record || *record < 1) return 0;
    return *record;
}

// The header is refreshed first so records appended by others are reachable. An out-of-range
// number raises kBookmarkInvalid with the table name.
void TQuarryDataSet::internal_goto_bookmark(std::string_view bookmark) {
    handler_->refresh_header();
    const std::int64_t record = bookmark_record(bookmark);
    if (record < 1 || record > handler_->record_count())
        raise_database(database_text::kBookmarkInvalid, {table_name_});
    before_first_ = false;
    after_last_ = false;
    handler_->go_to_record(record);
}

// Compares against the handler's current count without re-reading the header.
bool TQuarryDataSet::BookmarkValid(std::string_view bookmark) {
    if (!handler_) return false;
    const std::int64_t record = bookmark_record(bookmark);
    return record >= 1 && record <= handler_->record_count();
}

// An empty bookmark sorts before any other. Otherwise the first ten characters are compared: "
// 9" against "        10" meets a blank against '1' at position 8, so it returns -1.
int TQuarryDataSet::CompareBookmarks(std::string_view a, std::string_view b) const {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    // Equal-width decimal text: text order is record order.
    const int c = a.substr(0, kBookmarkTextSize).compare(b.substr(0, kBookmarkTextSize));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// After an insert, the handler is placed at its end and not at its beginning.
void TQuarryDataSet::do_after_insert() {
    handler_->set_at_end(true);
    handler_->set_at_begin(false);
}

// Read-ahead is forced on during the walk. The loop stops at the end or at a record number below
// 1. An exception restores read-ahead and passes on without repositioning. After the walk, a
// position still in range is restored, and otherwise the handler's position is reset.
void TQuarryDataSet::walk_records(const std::function<void(std::int64_t)>& visit) {
    DBFObject& table = *handler_;
    const std::int64_t remembered = table.current_record();
    const bool read_ahead = table.read_ahead();
    table.set_read_ahead(true);
    try {
        for (table.go_to_record(kDbfFirst); !table.at_end() && table.current_record() >= 1;
             table.go_to_record(kDbfNext))
            visit(table.current_record());
    } catch (...) {
        table.set_read_ahead(read_ahead);
        throw;
    }
    table.set_read_ahead(read_ahead);
    if (remembered >= 1 && remembered <= table.record_count()) {
        table.go_to_record(remembered);
    } else {
        table.reset_position();
    }
}

// Counts the records the walk visits, which can differ from the count in the header.
std::int64_t TQuarryDataSet::exact_count() {
    std::int64_t count = 0;
    walk_records([&](std::int64_t) { ++count; });
    return count;
}

// One 11-byte array is reused for every record. Each entry has the same form as bookmark_of, so
// CompareBookmarks and BookmarkValid accept it.
std::vector<std::string> TQuarryDataSet::walk_bookmarks() {
    CheckBrowseMode();
    std::vector<std::string> bookmarks;
    std::array<std::uint8_t, kBookmarkSize> text{};
    walk_records([&](std::int64_t record) {
        write_bookmark(text, record);
        bookmarks.emplace_back(text.begin(), text.end());
    });
    return bookmarks;
}

// ExactCount chooses between walking every record and the header's count.
std::int64_t TQuarryDataSet::RecordCount() {
    check_active();
    return exact_count_ ? exact_count() : handler_->record_count();
}

// Gives 0 for an inserted record, whose tail was zeroed.
std::int64_t TQuarryDataSet::RecNo() {
    check_active();
    return record_of(active_buffer());
}

// Re-reads the header so appended records count, checks the range, clears both edge flags, moves,
// re-reads the buffers and reports a scroll.
void TQuarryDataSet::SetRecNo(std::int64_t record) {
    CheckBrowseMode();
    handler_->refresh_header();
    if (record < 1 || record > handler_->record_count())
        raise_quarry(quarry_text::kRecordNotInTable, {std::to_string(record), handler_->path()});
    before_first_ = false;
    after_last_ = false;
    handler_->go_to_record(record);
    resync();
    notify(DataEvent::scrolled);
}

std::string TQuarryDataSet::Translate(std::string_view text, bool to_oem) const {
    if (!translate_ascii_) return std::string(text);
    return to_oem ? CodePage::ansi_to_oem(text) : CodePage::oem_to_ansi(text);
}

// Insert state always gives false; otherwise the first byte of the record image is compared with
// the deletion mark.
bool TQuarryDataSet::IsDeleted() const {
    if (!handler_ || !has_record() || State() == DataSetState::insert) return false;
    return active_buffer()[0] == kDbfDeleted;
}

// false means null. Empty text is null for strings. Dates are null when the trimmed text is not 8
// characters, is "00000000" or does not parse to a nonzero day. T fields are null when their value
// is 0, and memos when their block is 0. Integers are the rounded stored number.
bool TQuarryDataSet::get_field_data(const Field& field, FieldData& data) {
    if (!handler_ || (State() == DataSetState::browse && !has_record())) return false;
    DBFObject& table = *handler_;
    BufferRedirect redirect(table, active_buffer());
    const int n = field.FieldNo();
    switch (field.DataType()) {
        case FieldType::string:
            data.text = table.display_text(n);
            return !data.text.empty();
        case FieldType::small_integer:
        case FieldType::integer:
        case FieldType::large_integer:
            data.integer = round_to_int64(table.read_number(n));
            return true;
        case FieldType::boolean:
            data.logical = table.read_logical(n);
            return true;
        case FieldType::floating:
        case FieldType::currency:
            data.number = table.read_number(n);
            return true;
        case FieldType::date: {
            const std::string raw = table.raw_text(n);
            std::string_view text = trim_blanks_right(raw);
            if (text.size() != 8 || text == "00000000") return false;
            auto julian = parse_dbf_date(text);
            if (!julian || *julian == 0) return false;
            data.number = static_cast<double>(*julian - kJulianDay1899);
            return true;
        }
        case FieldType::date_time: {
            const double ms = table.read_number(n);
            if (ms == 0) return false;
            data.number = ms / kMillisecondsPerDay - kTimeStampDays1899;
            return true;
        }
        case FieldType::memo:
        case FieldType::blob:
            data.integer = table.memo_block(n);
            if (data.integer == 0) return false;
            data.text = table.memo_text(n);
            return true;
    }
    return false;
}

// A null data pointer writes empty text, 0 or false. A date that is not finite, falls outside
// years 1 to 9999 or is not a valid date writes empty text. A date-time of 1.5 is stored as (1.5 +
// 693594) × 86400000 = 59926651200000 milliseconds.
void TQuarryDataSet::set_field_data(const Field& field, const FieldData* data) {
    if (State() != DataSetState::edit && State() != DataSetState::insert)
        raise_database(database_text::kNotEditing);
    if (field.ReadOnly()) raise_database(database_text::kFieldReadOnly, {field.FieldName()});
    DBFObject& table = *handler_;
    BufferRedirect redirect(table, active_buffer());
    const int n = field.FieldNo();
    switch (field.DataType()) {
        case FieldType::string:
            table.put_typed(n, data ? std::string_view(data->text) : std::string_view());
            break;
        case FieldType::small_integer:
        case FieldType::integer:
        case FieldType::large_integer:
            table.write_number(n, data ? static_cast<double>(data->integer) : 0.0);
            break;
        case FieldType::floating:
        case FieldType::currency:
            table.write_number(n, data ? data->number : 0.0);
            break;
        case FieldType::date_time:
            table.write_number(
                n,
                data ? std::round((data->number + kTimeStampDays1899) * kMillisecondsPerDay) : 0.0);
            break;
        case FieldType::boolean:
            table.write_logical(n, data && data->logical);
            break;
        case FieldType::date: {
            std::string text;
            if (data && std::isfinite(data->number)) {
                const CivilDate date = date_part(data->number);
                if (date.year >= 1 && date.year <= 9999 && is_valid_date(date))
                    text = dbf_date_text(date);
            }
            table.put_raw(n, text);
            break;
        }
        case FieldType::memo:
        case FieldType::blob:
            table.put_memo(n, data ? std::string_view(data->text) : std::string_view());
            break;
    }
}

// The name is resolved by the handler, and an unknown name raises there.
void TQuarryDataSet::PutFieldString(std::string_view field_name, std::string_view text) {
    check_active();
    PutFieldString(handler_->find_field(field_name), text);
}

// Writes straight into the active buffer through the handler, with no conversion and no modified
// mark.
void TQuarryDataSet::PutFieldString(int field_number, std::string_view text) {
    check_active();
    DBFObject& table = *handler_;
    BufferRedirect redirect(table, active_buffer());
    table.put_raw(field_number, text);
}

// Leaves edit or insert state first, so a pending change is posted or cancelled before the flush.
void TQuarryDataSet::FlushTable() {
    CheckBrowseMode();
    resync();
    handler_->mark_header_dirty();
    handler_->flush();
    notify(DataEvent::data_set_changed);
}

// While busy_copying_ is set, check_active and internal_close refuse. On failure the flag and
// controls are restored, and First is tried but its own error is dropped, so the copy's exception
// is the one rethrown.
void TQuarryDataSet::CopyTableTo(const std::string& file_name, const std::string& key) {
    CheckBrowseMode();
    busy_copying_ = true;
    DisableControls();
    try {
        handler_->copy_to(file_name, key);
    } catch (...) {
        busy_copying_ = false;
        EnableControls();
        try {
            First();
        } catch (...) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
    busy_copying_ = false;
    EnableControls();
    First();
}

// Positions the handler on the active record's number before recalling it. A handler EQuarryError
// becomes kCannotRecall. Afterwards the buffers are re-read and a change is reported.
void TQuarryDataSet::Recall() {
    CheckBrowseMode();
    if (!has_record()) raise_database(database_text::kDataSetEmpty);
    try {
        handler_->go_to_record(record_of(active_buffer()));
        handler_->recall_record();
    } catch (const EQuarryError&) {
        raise_database(database_text::kCannotRecall);
    }
    resync();
    notify(DataEvent::data_set_changed);
}
