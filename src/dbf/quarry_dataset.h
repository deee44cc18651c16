// TQuarryDataSet: a DBF table as a dataset. Each open dataset owns one table handler (DBFObject)
// and maps the dataset's record buffers, moves, edits and field values onto it. Beyond the
// dataset contract it offers PutFieldString (raw text into a named field), FlushTable,
// CopyTableTo and Recall. Index files, master/detail links, filter expressions and encrypted
// tables are not supported: asking for them raises EQuarryError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/data_set.h"
#include "dbf/dbf_table_handler.h"

// The field type of N and F fields without decimals that are 10 or more wide.
enum class TIntFields { asInteger, asLargeInt, asFloat };

// Progress of a long operation: (-1, operation, total), (operation, position, 0), (0, 0, 0).
using TStatusReport = std::function<void(int stat1, int stat2, int stat3)>;

class TQuarryDataSet : public DataSet, private DbfObjectOwner {
public:
    TQuarryDataSet();
    // Closes the table; a failure while closing is not reported.
    ~TQuarryDataSet() override;

    // Properties. Those marked "closed only" raise "Cannot perform this operation on an open
    // dataset" while the dataset is open.
    std::string About() const;
    void SetAbout(std::string_view) {}  // read-only: writing does nothing
    bool AutoFlush() const { return auto_flush_; }
    void SetAutoFlush(bool on);
    // A folder, an alias of the alias list or "Default Directory" (closed only). Setting a value
    // removes one trailing separator and makes a plain folder an alias of itself.
    const std::string& DatabaseName() const { return database_name_; }
    void SetDatabaseName(std::string_view name);
    const std::string& EncryptionKey() const { return encryption_key_; }
    void SetEncryptionKey(std::string_view key);  // closed only
    bool ExactCount() const { return exact_count_; }
    void SetExactCount(bool on) { exact_count_ = on; }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool on);  // closed only
    // A working table that is deleted before any other program reads it: FlushTable writes its
    // bytes to the file without waiting for the disk (closed only; off by default).
    bool Scratch() const { return scratch_; }
    void SetScratch(bool on);
    const std::vector<std::string>& IndexFiles() const { return index_files_; }
    void SetIndexFiles(std::vector<std::string> files);
    const std::string& IndexName() const { return index_name_; }
    void SetIndexName(std::string_view name);
    TIntFields LargeIntegerAs() const { return large_integer_as_; }
    void SetLargeIntegerAs(TIntFields as) { large_integer_as_ = as; }  // used from the next open
    TLockProtocol LockProtocol() const { return lock_protocol_; }
    void SetLockProtocol(TLockProtocol protocol);
    const std::string& MasterFields() const { return master_fields_; }
    void SetMasterFields(std::string_view fields);
    DataSet* MasterSource() const { return master_source_; }
    void SetMasterSource(DataSet* source);  // not owned
    bool ReadOnly() const { return read_only_; }
    // While open, a table opened read-only stays read-only.
    void SetReadOnly(bool on);
    // The table's file name, relative to the directory (closed only); opening adds ".DBF" when
    // it has no extension.
    const std::string& TableName() const { return table_name_; }
    void SetTableName(std::string_view name);
    bool TranslateASCII() const { return translate_ascii_; }
    void SetTranslateASCII(bool on) { translate_ascii_ = on; }
    bool UseDeleted() const { return use_deleted_; }
    void SetUseDeleted(bool on);
    std::int32_t UserID() const { return user_id_; }
    void SetUserID(std::int32_t id);
    const TStatusReport& OnStatus() const { return on_status_; }
    void SetOnStatus(TStatusReport report) { on_status_ = std::move(report); }
    // The platform's filter properties: a non-empty Filter while Filtered asks for an expression
    // filter, which is not supported.
    const std::string& Filter() const { return filter_; }
    void SetFilter(std::string_view filter);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);

    // The folder the table lies in, ending in "/": the program's folder for "Default
    // Directory", else the alias's value, else DatabaseName itself; empty for an empty name.
    std::string directory() const;

    // Writes the text into the named field of the record of the current state, unconverted and
    // unchecked (left-justified in C, D and L fields, right-justified in others, cut to the
    // width). Does not mark the record modified; Post writes it all the same. EQuarryError
    // "There is no field name %s" for an unknown name.
    void PutFieldString(std::string_view field_name, std::string_view text);
    // The same into the field at a 1-based position of the table; EQuarryError "Field number %d
    // is not in table %s" for a position without a field.
    void PutFieldString(int field_number, std::string_view text);
    // Leaves edit or insert state as CheckBrowseMode does, re-reads the current record, marks
    // the header for rewriting (at the latest on closing) and flushes the files to disk.
    void FlushTable();
    // Writes the visible records in order into a new table of the same fields at the path
    // (".DBF" added when it has no extension; an existing file is replaced), with the key
    // (empty: unencrypted). While it runs the dataset is busy ("Table is busy copying") and
    // its controls disabled; afterwards, also after a failure, it moves to the first record.
    void CopyTableTo(const std::string& file_name, const std::string& key);
    // Clears the deletion flag of the active record ("Cannot recall the record").
    void Recall();
    // Whether the active record carries the deletion flag (seen with UseDeleted on).
    bool IsDeleted() const;
    bool busy_copying() const { return busy_copying_; }

    std::int64_t RecordCount() override;
    std::int64_t RecNo() override;
    // "Record number %d is not in table %s" for a number outside the table.
    void SetRecNo(std::int64_t record) override;
    bool IsSequenced() const override { return !filtered_; }
    bool BookmarkValid(std::string_view bookmark) override;
    // Walks the table itself with read-ahead, records skipped as Next skips them.
    std::vector<std::string> walk_bookmarks() override;
    int CompareBookmarks(std::string_view a, std::string_view b) const override;
    // From the field descriptors; a closed dataset opens its table read-only for them.
    std::vector<FieldDef> FieldDefs() override;
    // ANSI to OEM (to_oem) or back when TranslateASCII is on; unchanged otherwise.
    std::string Translate(std::string_view text, bool to_oem) const override;
    bool CanModify() const override { return !read_only_; }

    // The table handler while open, else nullptr.
    DBFObject* handler() const { return handler_.get(); }

protected:
    std::vector<FieldDef> internal_open() override;
    void internal_close() override;
    bool cursor_open() const override { return handler_ != nullptr; }
    std::size_t record_buffer_size() const override;
    GetResult get_record(std::span<std::uint8_t> buffer, GetMode mode, bool check) override;
    void internal_first() override;
    void internal_last() override;
    void internal_init_record(std::span<std::uint8_t> buffer) override;
    void internal_set_to_record(std::span<std::uint8_t> buffer) override;
    void internal_edit(std::span<std::uint8_t> buffer) override;
    void internal_cancel() override;
    void internal_post(std::span<std::uint8_t> buffer) override;
    void internal_delete(std::span<std::uint8_t> buffer) override;
    void internal_refresh(std::span<std::uint8_t> buffer) override;
    void internal_goto_bookmark(std::string_view bookmark) override;
    std::string bookmark_of(std::span<const std::uint8_t> buffer) const override;
    bool get_field_data(const Field& field, FieldData& data) override;
    void set_field_data(const Field& field, const FieldData* data) override;
    void check_active() const override;
    void do_after_insert() override;

private:
    void on_status(int stat1, int stat2, int stat3) override;
    bool record_filter() override { return true; }

    std::string table_path() const;
    std::vector<FieldDef> field_defs_of(const DbfFieldAccess& table) const;
    // Raises EQuarryError for index files, an index order, a master/detail link or a filter
    // expression the open dataset is asked for.
    void refuse_unsupported(DBFObject& table) const;
    // Runs a setter's change, and undoes it when the open dataset refuses it.
    void change_checked(const std::function<void()>& change, const std::function<void()>& undo);
    std::int64_t record_of(std::span<const std::uint8_t> buffer) const;
    std::int64_t bookmark_record(std::string_view bookmark) const;
    std::int64_t exact_count();
    // Visits the number of every record the handler's walk from the first to the end passes,
    // reading ahead; the handler's position is put back afterwards.
    void walk_records(const std::function<void(std::int64_t)>& visit);

    std::unique_ptr<DBFObject> handler_;
    std::uint32_t record_length_ = 0;
    bool before_first_ = false;
    bool after_last_ = false;
    bool opened_read_only_ = false;
    bool busy_copying_ = false;

    bool auto_flush_ = false;
    std::string database_name_;
    std::string encryption_key_;
    bool exact_count_ = false;
    bool exclusive_ = false;
    bool scratch_ = false;
    std::vector<std::string> index_files_;
    std::string index_name_;
    TIntFields large_integer_as_ = TIntFields::asInteger;
    TLockProtocol lock_protocol_ = TLockProtocol::Default;
    std::string master_fields_;
    DataSet* master_source_ = nullptr;
    bool read_only_ = false;
    std::string table_name_;
    bool translate_ascii_ = true;
    bool use_deleted_ = false;
    std::int32_t user_id_ = 0;
    TStatusReport on_status_;
    std::string filter_;
    bool filtered_ = false;
};
