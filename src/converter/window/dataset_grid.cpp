// DataSource and DataSetTableModel: the dataset contract shown in a Qt item view.
#include "converter/window/dataset_grid.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <exception>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

// Dataset text is in the ANSI code page the regional settings name; this turns it into UTF-16 for
// Qt. Field names, display texts and exception messages all reach the grid through it.
QString ansi_to_qstring(const std::string& ansi) {
    return QString::fromStdU16String(CodePage::to_utf16(ansi, regional_settings().ansi_code_page));
}

DataSource::DataSource(QObject* parent) : QObject(parent) {}

// The dataset would otherwise keep calling a destroyed listener.
DataSource::~DataSource() {
    if (data_set_ != nullptr) data_set_->remove_listener(this);
}

// Binding the same dataset again returns early, so the source is never registered twice and no
// needless reload happens. The old dataset is released before the new one is registered.
// data_changed is emitted also when nullptr is bound, so models empty themselves.
void DataSource::set_data_set(DataSet* data_set) {
    if (data_set == data_set_) return;
    if (data_set_ != nullptr) data_set_->remove_listener(this);
    data_set_ = data_set;
    if (data_set_ != nullptr) data_set_->add_listener(this);
    emit data_changed();
}

void DataSource::data_event(DataSet&, DataEvent event) {
    // Moving to another record changes nothing the grid shows.
    if (event == DataEvent::scrolled) return;
    // Every event other than scrolled, including opening and closing, asks the models to reload.
    emit data_changed();
}

namespace {

// Display widths of fields that have no size of their own.
constexpr int kNumberChars = 12;
constexpr int kOtherChars = 10;

// Numeric types are right-aligned in the grid and get kNumberChars as their display width; all
// others are left-aligned.
bool is_numeric(FieldType type) {
    switch (type) {
        case FieldType::small_integer:
        case FieldType::integer:
        case FieldType::large_integer:
        case FieldType::floating:
        case FieldType::currency:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The signal is connected before the first reload so that no change of the source is missed. The
// reload runs at once so the view has its rows and headings before it is first shown.
DataSetTableModel::DataSetTableModel(DataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    connect(&source_, &DataSource::data_changed, this, &DataSetTableModel::schedule_reload);
    reload();
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent has no children. Rows are counted from the bookmarks, so
    // the count is known without reading a single text.
    return parent.isValid() ? 0 : static_cast<int>(bookmarks_.size());
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Only alignment is answered from the columns. Display, tooltip and background read the row's
// page, which may read up to kPageRows records from the dataset. Every other role returns empty
// before any read.
QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::TextAlignmentRole) {
        if (columns_[column].numeric) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::BackgroundRole) return {};
    const Page* page = page_of(index.row());
    if (page == nullptr) return {};
    // For example, row 600 lies on page 2 (600 / 256) at index 88 (600 % 256).
    const Cell& cell = (*page)[static_cast<std::size_t>(index.row() % kPageRows)][column];
    switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case Qt::ToolTipRole:
            if (!cell.error.isEmpty()) return cell.error;
            return {};
        default:
            // A cell whose reading failed has empty text, its message as tooltip and a pale red
            // background.
            if (!cell.error.isEmpty()) return QBrush(QColor(255, 214, 214));
            return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    if (orientation == Qt::Horizontal) {
        if (section >= columnCount()) return {};
        return columns_[static_cast<std::size_t>(section)].name;
    }
    // Row headings count from 1: section 0 shows 1.
    return section + 1;
}

// Reading a page moves the dataset's cursor. Doing so while a caller edits or appends would take
// the record out from under it.
bool DataSetTableModel::may_read() const {
    const DataSet* data_set = source_.data_set();
    return data_set != nullptr && data_set->State() == DataSetState::browse &&
           !data_set->ControlsDisabled();
}

// The kept pages form a least-recently-used cache. A hit moves the page number to the end of
// page_use_. A miss with kKeptPages (16) already kept first drops page_use_.front(), the page used
// longest ago, so at most 16 × 256 = 4096 records' texts are held.
const DataSetTableModel::Page* DataSetTableModel::page_of(int row) const {
    const int page = row / kPageRows;
    auto kept = pages_.find(page);
    if (kept == pages_.end()) {
        // The bookmarks may be stale while a reload waits, so the cell stays empty until the reset
        // repaints it.
        if (reload_pending_ || !may_read()) return nullptr;
        if (pages_.size() >= kKeptPages) {
            pages_.erase(page_use_.front());
            page_use_.erase(page_use_.begin());
        }
        kept = pages_.emplace(page, read_page(page)).first;
    } else {
        // pages_ and page_use_ are always changed together, so a kept page's number is in
        // page_use_ exactly once.
        page_use_.erase(std::find(page_use_.begin(), page_use_.end(), page));
    }
    page_use_.push_back(page);
    return &kept->second;
}

// The page covers rows page × 256 up to the row count. With 600 records, page 2 covers rows 512 to
// 599, which is 88 rows. The read jumps to the first row's bookmark and then steps with Next, so
// rows follow the dataset's record order. Fields are clamped to the smaller of the column count
// and the dataset's field count.
DataSetTableModel::Page DataSetTableModel::read_page(int page) const {
    const std::size_t first = static_cast<std::size_t>(page) * kPageRows;
    const std::size_t end = std::min(bookmarks_.size(), first + kPageRows);
    Page rows(end - first, std::vector<Cell>(columns_.size()));
    DataSet& data_set = *source_.data_set();
    const std::size_t fields =
        std::min(columns_.size(), static_cast<std::size_t>(data_set.FieldCount()));
    QString failure;
    try {
        // The record the cursor was on is restored afterwards; an empty bookmark means there is
        // none to return to.
        const std::string kept = data_set.GetBookmark();
        data_set.GotoBookmark(bookmarks_[first]);
        for (std::size_t r = first; r < end; ++r) {
            if (r > first) data_set.Next();
            std::vector<Cell>& row = rows[r - first];
            for (std::size_t c = 0; c < fields; ++c) {
                // A failing field marks only its own cell, and the walk goes on. Only the first
                // message is kept for the report.
                try {
                    row[c].text =
                        ansi_to_qstring(data_set.Fields(static_cast<int>(c)).DisplayText());
                } catch (const std::exception& e) {
                    row[c].error = ansi_to_qstring(e.what());
                    if (failure.isEmpty()) failure = row[c].error;
                }
            }
        }
        if (!kept.empty()) data_set.GotoBookmark(kept);
    } catch (const std::exception& e) {
        // A table that cannot be walked further shows what was read of the page.
        if (failure.isEmpty()) failure = ansi_to_qstring(e.what());
    }
    if (!failure.isEmpty()) report(failure);
    return rows;
}

void DataSetTableModel::reload_if_pending() {
    if (reload_pending_) reload();
}

// Repeated calls before the queued call runs return at once. The queued lambda checks the flag
// again because reload_if_pending may already have reloaded and cleared it.
void DataSetTableModel::schedule_reload() {
    if (reload_pending_) return;
    reload_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (reload_pending_) reload();
        },
        Qt::QueuedConnection);
}

// beginResetModel comes before the clearing, so views drop their indexes first. Clearing reported_
// lets the next failure be reported. Headings are read whenever the dataset is active, but records
// only when it may be read, so a dataset being edited shows headings and no rows.
void DataSetTableModel::reload() {
    beginResetModel();
    reload_pending_ = false;
    reported_ = false;
    columns_.clear();
    bookmarks_.clear();
    pages_.clear();
    page_use_.clear();
    DataSet* data_set = source_.data_set();
    if (data_set != nullptr && data_set->Active()) {
        for (int i = 0; i < data_set->FieldCount(); ++i) {
            const Field& field = data_set->Fields(i);
            const bool numeric = is_numeric(field.DataType());
            const int chars = field.DataType() == FieldType::string ? field.Size()
                              : numeric                             ? kNumberChars
                                                                    : kOtherChars;
            columns_.push_back({ansi_to_qstring(field.FieldName()), numeric, chars});
        }
    }
    if (may_read()) {
        // Only the records' places are kept: a bookmark each.
        try {
            // When the walk throws, nothing is assigned and the grid has no rows.
            bookmarks_ = data_set->walk_bookmarks();
        } catch (const std::exception& e) {
            report(ansi_to_qstring(e.what()));
        }
    }
    endResetModel();
}

int DataSetTableModel::column_chars(int column) const {
    // An out-of-range column needs no width: 0.
    if (column < 0 || column >= columnCount()) return 0;
    return columns_[static_cast<std::size_t>(column)].chars;
}

void DataSetTableModel::report(const QString& message) const {
    // After each reload only the first failure reaches read_failed, however many cells or pages
    // fail.
    if (reported_) return;
    reported_ = true;
    // Pages are read lazily from the const item getters; the signal of what they found is the
    // model's own.
    emit const_cast<DataSetTableModel*>(this)->read_failed(message);
}
