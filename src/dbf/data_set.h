// The dataset contract the DBF engine offers its users: a dataset with states (inactive, browse,
// edit, insert), one active record, navigation, bookmarks, record counts and fields with typed
// reads and writes, and EDatabaseError for the failures of the contract. A concrete dataset
// implements the protected hooks; the contract keeps the state machine, including leaving edit or
// insert state by posting a modified record and cancelling an unmodified one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The platform's database error.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Message templates of the dataset contract and of the DBF datasets; %s takes the argument.
namespace database_text {
inline constexpr std::string_view kDataSetClosed =
    "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kDataSetEmpty =
    "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view kDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view kNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view kFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kFieldAccess = "Cannot access field '%s' as type %s";
inline constexpr std::string_view kRecordNotFound = "Record not found";
inline constexpr std::string_view kTableNameMissing = "Table name missing";
inline constexpr std::string_view kCannotFindFile = "Cannot find file %s";
inline constexpr std::string_view kRecordLocked = "Record is locked by another user";
inline constexpr std::string_view kCannotDelete = "Cannot delete the record";
inline constexpr std::string_view kCannotRecall = "Cannot recall the record";
inline constexpr std::string_view kBookmarkInvalid = "Bookmark is invalid for table %s";
inline constexpr std::string_view kRecordBeyondRange = "Record request beyond range of table";
inline constexpr std::string_view kBusyCopying = "Table is busy copying";
inline constexpr std::string_view kTableNotAssigned = "A table is not assigned to this object";
inline constexpr std::string_view kTableOpen = "Cannot perform this operation on an open table";
inline constexpr std::string_view kFieldListInvalid = "Field list is invalid";
inline constexpr std::string_view kTableExists = "Table exists.  Do you want to overwrite?";
// Conversions of field text (the platform's conversion error).
inline constexpr std::string_view kNotFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view kNotInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view kNotDate = "'%s' is not a valid date";
inline constexpr std::string_view kNotBoolean = "'%s' is not a valid boolean value for field '%s'";
}  // namespace database_text

// Throws EDatabaseError with the template's %s replaced by the arguments in turn.
[[noreturn]] void raise_database(std::string_view pattern,
                                 std::initializer_list<std::string_view> args = {});

// An integer as the platform reads one from text: leading blanks, an optional sign, decimal
// digits and nothing after them; nothing for any other text or a value beyond 64 bits.
std::optional<std::int64_t> parse_integer_text(std::string_view text);
// The number rounded half to even, as the platform rounds; EConvertError "'%s' is not a valid
// integer value" when it is no finite number within 64 bits.
std::int64_t round_to_int64(double value);

enum class DataSetState { inactive, browse, edit, insert };

// The value types a field can have.
enum class FieldType {
    string,
    small_integer,
    integer,
    large_integer,
    boolean,
    floating,
    currency,
    date,
    date_time,
    memo,
    blob
};

// One field as the dataset describes it before fields exist.
struct FieldDef {
    std::string name;
    FieldType type = FieldType::string;
    int size = 0;      // the width of a string field, else 0
    int field_no = 0;  // the dataset's own number of the column (1-based)
};

// A field value travelling between a field and its dataset: text for string, memo and blob
// fields, integer for the integer types, number for floating, currency, date (days from
// 30 December 1899) and date-time (the same, with the time of day as the fraction), logical for
// Boolean fields.
struct FieldData {
    std::string text;
    std::int64_t integer = 0;
    double number = 0;
    bool logical = false;
};

class DataSet;

// A column of a dataset, reading and writing the active record. Reads of a field that has no
// value give the empty text, 0 or False; IsNull tells them apart. Conversions that cannot be made
// raise EConvertError (text that is no number or date) or EDatabaseError "Cannot access field
// '%s' as type %s".
class Field {
public:
    Field(DataSet& data_set, FieldDef def, int index);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& FieldName() const { return def_.name; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }
    int FieldNo() const { return def_.field_no; }
    // Position among the dataset's fields (0-based).
    int Index() const { return index_; }
    DataSet& Owner() const { return *data_set_; }
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool on) { read_only_ = on; }
    // String and memo fields pass their text through the dataset's Translate.
    bool Transliterate() const {
        return def_.type == FieldType::string || def_.type == FieldType::memo;
    }

    bool IsNull() const;
    std::string AsString() const;
    double AsFloat() const;
    std::int64_t AsInteger() const;
    bool AsBoolean() const;
    // Days from 30 December 1899, the time of day as the fraction.
    double AsDateTime() const;
    // The text a grid shows: numbers in general form, dates in the short date format, Booleans
    // "True"/"False", memo and blob fields "(MEMO)"/"(BLOB)" ("(Memo)"/"(Blob)" when empty).
    std::string DisplayText() const;

    // Writes need the dataset in edit or insert state ("Dataset not in edit or insert mode").
    void SetAsString(std::string_view text);
    void SetAsFloat(double value);
    void SetAsInteger(std::int64_t value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(double value);
    // Writes no value: empty text, 0 or False in the record.
    void Clear();

private:
    // The value, or false when the field has none.
    bool read(FieldData& data) const;
    void write(const FieldData* data);
    [[noreturn]] void access_error(std::string_view type_name) const;

    DataSet* data_set_;
    FieldDef def_;
    int index_;
    bool read_only_ = false;
};

enum class DataEvent {
    state_changed,     // open, close, edit, insert, post, cancel
    data_set_changed,  // the records shown may all have changed
    record_changed,    // a field of the active record was written
    scrolled           // another record became the active one
};

// Told of what happens to a dataset (a grid showing it, for example). While the controls are
// disabled nothing is told; enabling them tells data_set_changed once when something happened.
class DataSetListener {
public:
    virtual ~DataSetListener() = default;
    virtual void data_event(DataSet& data_set, DataEvent event) = 0;
};

class DataSet {
public:
    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Opening and closing. Close discards an unposted edit or insert.
    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::inactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    DataSetState State() const { return state_; }

    // Editing. Edit on an empty dataset inserts instead. Append and Insert first leave edit or
    // insert state as CheckBrowseMode does, then start a blank record. Post writes the record of
    // edit or insert state; Cancel drops it. Delete removes the active record ("Cannot perform
    // this operation on an empty dataset" without one); in insert state it cancels.
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    // Leaves edit or insert state: posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // True once a field was written in edit or insert state.
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return true; }
    // Re-reads the active record (and whatever the dataset re-reads with it).
    void Refresh();

    // Navigation. First sets Bof, Last sets Eof; Next at the end and Prior at the beginning set
    // Eof or Bof and keep the active record. MoveBy returns the records actually moved.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    // True when there is no active record in browse state.
    bool IsEmpty() const;

    virtual std::int64_t RecordCount() = 0;
    // The number of the active record; 0 while inserting.
    virtual std::int64_t RecNo() = 0;
    // Leaves edit state and makes record n the active one.
    virtual void SetRecNo(std::int64_t record) = 0;
    // Whether record numbers follow the order the dataset walks in.
    virtual bool IsSequenced() const { return true; }

    // Bookmarks: the bytes the dataset uses to find a record again; the empty bookmark when there
    // is no active record. GotoBookmark raises "Record not found" when the record is gone.
    std::string GetBookmark();
    void GotoBookmark(std::string_view bookmark);
    virtual bool BookmarkValid(std::string_view bookmark) = 0;
    // The bookmarks of the records a walk from First to the end passes, in that order (what a
    // grid needs to give every record its row); the active record stays the active one. A
    // dataset may walk its source faster than First and Next do.
    virtual std::vector<std::string> walk_bookmarks();
    // An empty bookmark sorts first; otherwise -1, 0 or 1 by record order.
    virtual int CompareBookmarks(std::string_view a, std::string_view b) const = 0;

    // Fields, in column order; they exist while the dataset is open.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index) const;
    // Compares names ignoring case; nullptr / "Field '%s' not found" when none matches.
    Field* FindField(std::string_view name) const;
    Field& FieldByName(std::string_view name) const;
    // The field layout; a closed dataset may look at its source for it.
    virtual std::vector<FieldDef> FieldDefs() = 0;

    // Character data between the dataset's storage and the caller: to_oem true for text going in.
    virtual std::string Translate(std::string_view text, bool to_oem) const;

    // Listeners are not owned and must outlive their registration.
    void add_listener(DataSetListener* listener);
    void remove_listener(DataSetListener* listener);
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disabled_ > 0; }

protected:
    enum class GetMode { current, next, prior };
    enum class GetResult { ok, bof, eof, error };

    // Opens the source and returns the fields to create; the dataset is still inactive.
    virtual std::vector<FieldDef> internal_open() = 0;
    // Frees the source; a failure may come after the source is gone (cursor_open() then tells).
    virtual void internal_close() = 0;
    virtual bool cursor_open() const = 0;
    // Bytes of one record buffer; buffers are zero-filled when made.
    virtual std::size_t record_buffer_size() const = 0;
    // Fills the buffer with the record the mode asks for, relative to the cursor.
    virtual GetResult get_record(std::span<std::uint8_t> buffer, GetMode mode, bool check) = 0;
    virtual void internal_first() = 0;
    virtual void internal_last() = 0;
    // Makes the buffer a new blank record.
    virtual void internal_init_record(std::span<std::uint8_t> buffer) = 0;
    // Moves the cursor to the record the buffer holds.
    virtual void internal_set_to_record(std::span<std::uint8_t> buffer) = 0;
    virtual void internal_edit(std::span<std::uint8_t> buffer) = 0;
    virtual void internal_cancel() = 0;
    virtual void internal_post(std::span<std::uint8_t> buffer) = 0;
    virtual void internal_delete(std::span<std::uint8_t> buffer) = 0;
    virtual void internal_refresh(std::span<std::uint8_t> buffer) = 0;
    virtual void internal_goto_bookmark(std::string_view bookmark) = 0;
    // The bookmark of the record the buffer holds (empty for a new record).
    virtual std::string bookmark_of(std::span<const std::uint8_t> buffer) const = 0;
    // Reads a field of the active record; false when it has no value.
    virtual bool get_field_data(const Field& field, FieldData& data) = 0;
    // Writes a field of the active record; nullptr writes no value.
    virtual void set_field_data(const Field& field, const FieldData* data) = 0;
    // Raises "Cannot perform this operation on a closed dataset" when inactive.
    virtual void check_active() const;
    virtual void do_after_insert() {}

    std::span<std::uint8_t> active_buffer() { return active_; }
    std::span<const std::uint8_t> active_buffer() const { return active_; }
    // Whether the active buffer holds a record (or the new record of insert state).
    bool has_record() const { return has_record_; }
    // Reads the cursor's record again into the active buffer (or the next, or the prior one).
    void resync();
    void notify(DataEvent event);
    void check_inactive() const;

private:
    friend class Field;
    bool move_one(GetMode mode);
    // Reads the record the mode asks for and, when there is one, makes it the active record.
    bool fetch(GetMode mode, bool check);
    void first_record();
    void clear_active();
    void finish_close();
    void set_state(DataSetState state);
    void write_field(const Field& field, const FieldData* data);

    DataSetState state_ = DataSetState::inactive;
    std::vector<std::uint8_t> active_;
    std::vector<std::uint8_t> spare_;  // where moves read into, so a failed move keeps the record
    bool has_record_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<DataSetListener*> listeners_;
    int disabled_ = 0;
    bool held_event_ = false;
};
