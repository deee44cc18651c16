/*
 * Implements the dataset's open/close, navigation, editing, field lookup and listener
 * notifications on top of internal_* and get_record hooks. Two record buffers hold records:
 * active_ is the record on show, and spare_ receives each fetch. A successful fetch swaps the two,
 * so a failed read leaves the shown record as it was. bof_ and eof_ are set by each move. While
 * DisableControls is in force, events are held; one data_set_changed is sent when the count
 * returns to zero.
 */
#include "dbf/data_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "dbf/dbf_format.h"
#include "dbf/quarry_error.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

void raise_database(std::string_view pattern, std::initializer_list<std::string_view> args) {
    throw EDatabaseError(quarry_message(pattern, args));
}

// Leading spaces and one sign are allowed, then only digits; trailing spaces, a lone sign or empty
// text give nullopt.
std::optional<std::int64_t> parse_integer_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // Accumulate towards the negative side, which holds one value more.
    std::int64_t value = 0;
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checks before multiplying; C++ division truncates toward zero, which keeps the bound
        // exact. Example: value -922337203685477580 with digit 8 passes and reaches the lowest
        // int64; digit 9 gives bound -922337203685477579 and fails.
        if (value < (kLowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" accumulates to the lowest value and cannot be negated, so it is
        // rejected.
        if (value == kLowest) return std::nullopt;
        value = -value;
    }
    return value;
}

std::int64_t round_to_int64(double value) {
    // nearbyint uses the current rounding mode, by default to even: 2.5 gives 2.
    const double rounded = std::nearbyint(value);
    // 2^63 is exact in a double; every double below it converts.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        std::array<char, 640> buffer{};
        throw EConvertError(
            quarry_message(database_text::kNotInteger, {format_dbf_number(value, 0, buffer)}));
    }
    return static_cast<std::int64_t>(rounded);
}

DataSet::DataSet() = default;

DataSet::~DataSet() = default;

void DataSet::check_active() const {
    if (state_ == DataSetState::inactive) raise_database(database_text::kDataSetClosed);
}

void DataSet::check_inactive() const {
    if (state_ != DataSetState::inactive) raise_database(database_text::kDataSetOpen);
}

void DataSet::set_state(DataSetState state) {
    if (state_ == state) return;
    state_ = state;
    notify(DataEvent::state_changed);
}

void DataSet::clear_active() {
    has_record_ = false;
    std::fill(active_.begin(), active_.end(), 0);
}

void DataSet::Open() {
    if (Active()) return;
    // Outside the try: if internal_open throws, nothing has been set up and nothing needs closing.
    std::vector<FieldDef> defs = internal_open();
    try {
        fields_.clear();
        for (std::size_t i = 0; i < defs.size(); ++i)
            fields_.push_back(
                std::make_unique<Field>(*this, std::move(defs[i]), static_cast<int>(i)));
        active_.assign(record_buffer_size(), 0);
        // spare_ gets active_'s size so the swaps in fetch keep both sizes.
        spare_ = active_;
        has_record_ = false;
        modified_ = false;
        state_ = DataSetState::browse;
        first_record();
    } catch (...) {
        // Restored without notifying, since no opening was announced.
        state_ = DataSetState::inactive;
        fields_.clear();
        try {
            internal_close();
        } catch (...) {
            // The opening's own failure is the one to report.
        }
        throw;
    }
    // Both events are sent only after the whole opening succeeded.
    notify(DataEvent::state_changed);
    notify(DataEvent::data_set_changed);
}

void DataSet::finish_close() {
    fields_.clear();
    active_.clear();
    spare_.clear();
    has_record_ = false;
    modified_ = false;
    bof_ = true;
    eof_ = true;
    state_ = DataSetState::inactive;
    notify(DataEvent::state_changed);
    notify(DataEvent::data_set_changed);
}

void DataSet::Close() {
    if (!Active()) return;
    try {
        internal_close();
    } catch (...) {
        // If the cursor is still open, the dataset stays active and the error passes; otherwise
        // the state is torn down, then the error passes.
        if (cursor_open()) throw;
        finish_close();
        throw;
    }
    finish_close();
}

bool DataSet::fetch(GetMode mode, bool check) {
    // Any result other than ok leaves active_ untouched.
    if (get_record(spare_, mode, check) != GetResult::ok) return false;
    active_.swap(spare_);
    has_record_ = true;
    return true;
}

void DataSet::first_record() {
    internal_first();
    // On an empty dataset the shown record is blanked and both bof_ and eof_ end true.
    if (!fetch(GetMode::next, true)) clear_active();
    bof_ = true;
    eof_ = !has_record_;
}

void DataSet::resync() {
    // Used after post, cancel, delete and refresh: the current record, else the next, else the
    // prior one, without checks.
    for (GetMode mode : {GetMode::current, GetMode::next, GetMode::prior}) {
        if (fetch(mode, false)) {
            bof_ = false;
            eof_ = false;
            return;
        }
    }
    clear_active();
    bof_ = true;
    eof_ = true;
}

void DataSet::CheckBrowseMode() {
    check_active();
    if (state_ == DataSetState::edit || state_ == DataSetState::insert) {
        // modified_ is set by any field write since the edit began: only then is it posted,
        // otherwise cancelled.
        if (modified_) {
            Post();
        } else {
            Cancel();
        }
    }
}

void DataSet::Edit() {
    check_active();
    if (state_ == DataSetState::edit || state_ == DataSetState::insert) return;
    // With no record shown, Edit becomes Insert.
    if (!has_record_) {
        Insert();
        return;
    }
    // The pending edit is not begun on a read-only dataset; internal_edit comes first and
    // set_state then notifies.
    if (!CanModify()) raise_database(database_text::kDataSetReadOnly);
    internal_edit(active_);
    modified_ = false;
    set_state(DataSetState::edit);
}

void DataSet::Insert() {
    // A pending edit or insert is posted or cancelled first.
    CheckBrowseMode();
    if (!CanModify()) raise_database(database_text::kDataSetReadOnly);
    try {
        internal_init_record(active_);
    } catch (...) {
        // The record on show may be half blanked: show it as stored again.
        resync();
        throw;
    }
    has_record_ = true;
    modified_ = false;
    bof_ = false;
    eof_ = false;
    set_state(DataSetState::insert);
    do_after_insert();
    notify(DataEvent::data_set_changed);
}

void DataSet::Append() {
    // Records are only ever added at the end, and the window holds one record: appending starts
    // the same blank record as inserting.
    Insert();
}

void DataSet::Post() {
    check_active();
    if (state_ != DataSetState::edit && state_ != DataSetState::insert) return;
    // If internal_post throws, the state and modified_ stay as they were, so the caller can retry
    // or Cancel.
    internal_post(active_);
    modified_ = false;
    set_state(DataSetState::browse);
    resync();
    notify(DataEvent::data_set_changed);
}

void DataSet::Cancel() {
    // No active check: an inactive dataset is neither editing nor inserting and returns here.
    if (state_ != DataSetState::edit && state_ != DataSetState::insert) return;
    internal_cancel();
    modified_ = false;
    set_state(DataSetState::browse);
    resync();
    notify(DataEvent::data_set_changed);
}

void DataSet::Delete() {
    check_active();
    // Deleting during an insert only drops the blank record.
    if (state_ == DataSetState::insert) {
        Cancel();
        return;
    }
    if (!has_record_) raise_database(database_text::kDataSetEmpty);
    if (!CanModify()) raise_database(database_text::kDataSetReadOnly);
    // An edit's record lock goes with the edit.
    if (state_ == DataSetState::edit) internal_cancel();
    modified_ = false;
    set_state(DataSetState::browse);
    // The state is already browse when internal_delete runs, so a failure there leaves the edit
    // cancelled.
    internal_delete(active_);
    resync();
    notify(DataEvent::data_set_changed);
}

void DataSet::Refresh() {
    CheckBrowseMode();
    internal_refresh(active_);
    resync();
    notify(DataEvent::data_set_changed);
}

void DataSet::First() {
    CheckBrowseMode();
    first_record();
    notify(DataEvent::scrolled);
}

void DataSet::Last() {
    CheckBrowseMode();
    internal_last();
    // eof_ ends true even with a record shown; bof_ is true only when the dataset is empty.
    if (!fetch(GetMode::prior, true)) clear_active();
    eof_ = true;
    bof_ = !has_record_;
    notify(DataEvent::scrolled);
}

bool DataSet::move_one(GetMode mode) {
    // The cursor may have moved on without the active record (a failed move, a count): put it
    // back first, so the move is relative to the record on show.
    if (has_record_) internal_set_to_record(active_);
    return fetch(mode, true);
}

int DataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    // Moves only when not already at the end in that direction. Example: MoveBy(3) with two
    // records left returns 2 and sets eof_.
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        // Both flags are cleared first, so a move that fully succeeds leaves neither set.
        bof_ = false;
        eof_ = false;
        for (; distance > 0; --distance, ++moved) {
            if (!move_one(GetMode::next)) {
                eof_ = true;
                break;
            }
        }
        for (; distance < 0; ++distance, --moved) {
            if (!move_one(GetMode::prior)) {
                bof_ = true;
                break;
            }
        }
        // scrolled is sent only when at least one record was passed.
        if (moved != 0) notify(DataEvent::scrolled);
    }
    return moved;
}

void DataSet::Next() {
    MoveBy(1);
}

void DataSet::Prior() {
    MoveBy(-1);
}

bool DataSet::IsEmpty() const {
    // During an edit or insert the dataset is never empty.
    return !has_record_ && (state_ == DataSetState::inactive || state_ == DataSetState::browse);
}

std::string DataSet::GetBookmark() {
    check_active();
    // No record shown gives an empty bookmark.
    return has_record_ ? bookmark_of(active_) : std::string();
}

// First commits or drops any pending edit. If no record was shown before, the dataset is left at
// the end; listeners hear every step unless controls are disabled.
std::vector<std::string> DataSet::walk_bookmarks() {
    check_active();
    std::vector<std::string> bookmarks;
    const std::string kept = GetBookmark();
    for (First(); !Eof(); Next())
        bookmarks.push_back(GetBookmark());
    if (!kept.empty()) GotoBookmark(kept);
    return bookmarks;
}

void DataSet::GotoBookmark(std::string_view bookmark) {
    CheckBrowseMode();
    internal_goto_bookmark(bookmark);
    // The cursor may be left elsewhere on failure; move_one puts it back before the next move.
    if (!fetch(GetMode::current, false)) raise_database(database_text::kRecordNotFound);
    bof_ = false;
    eof_ = false;
    notify(DataEvent::scrolled);
}

Field& DataSet::Fields(int index) const {
    // Example message: "List index out of bounds (5)".
    if (index < 0 || index >= FieldCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *fields_[static_cast<std::size_t>(index)];
}

Field* DataSet::FindField(std::string_view name) const {
    const int code_page = regional_settings().ansi_code_page;
    for (const auto& f : fields_) {
        // The first field in order whose name matches, ignoring case in the ANSI code page.
        if (ansi_equal_ignore_case(f->FieldName(), name, code_page)) return f.get();
    }
    return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) const {
    Field* f = FindField(name);
    if (!f) raise_database(database_text::kFieldNotFound, {name});
    return *f;
}

std::string DataSet::Translate(std::string_view text, bool) const {
    return std::string(text);
}

void DataSet::write_field(const Field& field, const FieldData* data) {
    set_field_data(field, data);
    modified_ = true;
    notify(DataEvent::record_changed);
}

void DataSet::add_listener(DataSetListener* listener) {
    // Null and already registered listeners are ignored.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void DataSet::remove_listener(DataSetListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void DataSet::DisableControls() {
    ++disabled_;
}

void DataSet::EnableControls() {
    // An Enable without a matching Disable is ignored.
    if (disabled_ == 0) return;
    // All held events, of any kinds, collapse into one data_set_changed.
    if (--disabled_ == 0 && held_event_) {
        held_event_ = false;
        notify(DataEvent::data_set_changed);
    }
}

void DataSet::notify(DataEvent event) {
    // With no listeners nothing is held either.
    if (listeners_.empty()) return;
    if (disabled_ > 0) {
        held_event_ = true;
        return;
    }
    // A listener may unregister itself while being told.
    const std::vector<DataSetListener*> listeners = listeners_;
    for (DataSetListener* l : listeners) {
        // Listeners removed meanwhile are skipped; ones added meanwhile wait for the next event.
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end())
            l->data_event(*this, event);
    }
}
