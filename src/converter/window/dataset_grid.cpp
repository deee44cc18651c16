// DataSource and DataSetTableModel: the dataset contract shown in a Qt item view.
#include "converter/window/dataset_grid.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <exception>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

QString ansi_to_qstring(const std::string& ansi) {
    return QString::fromStdU16String(CodePage::to_utf16(ansi, regional_settings().ansi_code_page));
}

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource() {
    if (data_set_ != nullptr) data_set_->remove_listener(this);
}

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
    emit data_changed();
}

namespace {

// Display widths of fields that have no size of their own.
constexpr int kNumberChars = 12;
constexpr int kOtherChars = 10;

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

DataSetTableModel::DataSetTableModel(DataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    connect(&source_, &DataSource::data_changed, this, &DataSetTableModel::schedule_reload);
    reload();
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Cell& cell =
        rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case Qt::ToolTipRole:
            if (!cell.error.isEmpty()) return cell.error;
            return {};
        case Qt::BackgroundRole:
            if (!cell.error.isEmpty()) return QBrush(QColor(255, 214, 214));
            return {};
        case Qt::TextAlignmentRole:
            if (columns_[static_cast<std::size_t>(index.column())].numeric)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    if (orientation == Qt::Horizontal) {
        if (section >= columnCount()) return {};
        return columns_[static_cast<std::size_t>(section)].name;
    }
    return section + 1;
}

bool DataSetTableModel::may_read() const {
    const DataSet* data_set = source_.data_set();
    return data_set != nullptr && data_set->State() == DataSetState::browse &&
           !data_set->ControlsDisabled();
}

bool DataSetTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !at_end_ && !reload_pending_ && may_read();
}

void DataSetTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    DataSet& data_set = *source_.data_set();
    const std::size_t fields =
        std::min(columns_.size(), static_cast<std::size_t>(data_set.FieldCount()));
    std::vector<std::vector<Cell>> batch;
    QString failure;
    try {
        const std::string kept = data_set.GetBookmark();
        if (last_bookmark_.empty()) {
            data_set.First();
        } else {
            data_set.GotoBookmark(last_bookmark_);
            data_set.Next();
        }
        while (!data_set.Eof() && static_cast<int>(batch.size()) < kBatchRows) {
            std::vector<Cell> row(columns_.size());
            for (std::size_t c = 0; c < fields; ++c) {
                try {
                    row[c].text =
                        ansi_to_qstring(data_set.Fields(static_cast<int>(c)).DisplayText());
                } catch (const std::exception& e) {
                    row[c].error = ansi_to_qstring(e.what());
                    if (failure.isEmpty()) failure = row[c].error;
                }
            }
            batch.push_back(std::move(row));
            last_bookmark_ = data_set.GetBookmark();
            data_set.Next();
        }
        at_end_ = data_set.Eof();
        if (!kept.empty()) data_set.GotoBookmark(kept);
    } catch (const std::exception& e) {
        // A table that cannot be walked further shows what was read so far.
        at_end_ = true;
        if (failure.isEmpty()) failure = ansi_to_qstring(e.what());
    }
    if (!batch.empty()) {
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
        for (auto& row : batch)
            rows_.push_back(std::move(row));
        endInsertRows();
    }
    if (!failure.isEmpty()) report(failure);
}

void DataSetTableModel::fetch_all() {
    if (reload_pending_) reload();
    while (canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
}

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

void DataSetTableModel::reload() {
    beginResetModel();
    reload_pending_ = false;
    reported_ = false;
    columns_.clear();
    rows_.clear();
    last_bookmark_.clear();
    at_end_ = true;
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
        at_end_ = false;
    }
    endResetModel();
}

int DataSetTableModel::column_chars(int column) const {
    if (column < 0 || column >= columnCount()) return 0;
    return columns_[static_cast<std::size_t>(column)].chars;
}

void DataSetTableModel::report(const QString& message) {
    if (reported_) return;
    reported_ = true;
    emit read_failed(message);
}
