// The data grid's side of the dataset contract: DataSource binds a dataset (dbf_app) to the
// controls that show it, and DataSetTableModel shows any dataset of the contract in a
// QTableView — field names as column headings, each record's field display texts as a row.
// Every record has its row from the start, so the view scrolls to the last record of any table;
// the texts are read a page at a time as rows come into sight, and only while the dataset is
// browsing: the model never moves the dataset's cursor while a caller edits or appends, and
// puts it back on the record it was on.
#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "dbf/data_set.h"

// The data source between a dataset and its controls. Not owning the dataset: set_data_set
// (nullptr) or destroying the source ends the binding, and must happen before the dataset dies.
class DataSource : public QObject, private DataSetListener {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    DataSet* data_set() const { return data_set_; }
    void set_data_set(DataSet* data_set);

signals:
    // The dataset was opened, closed, edited or reloaded, or another one was bound.
    void data_changed();

private:
    void data_event(DataSet& data_set, DataEvent event) override;

    DataSet* data_set_ = nullptr;
};

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Records read at a time when the view comes to them, and how many such pages are kept.
    static constexpr int kPageRows = 256;
    static constexpr int kKeptPages = 16;

    // Shows the dataset of the source; the source must outlive the model.
    explicit DataSetTableModel(DataSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Reloads at once when a reload waits for the event loop (tests, and the screenshots).
    void reload_if_pending();
    // The width a column's values need, in characters: a string field's size, a number's usual
    // width.
    int column_chars(int column) const;

signals:
    // A record could not be shown: the dataset's message, once per reload of the grid.
    void read_failed(const QString& message);

private:
    struct Column {
        QString name;
        bool numeric = false;
        int chars = 0;
    };
    struct Cell {
        QString text;
        QString error;  // the reading failure's message; the text is then empty
    };
    using Page = std::vector<std::vector<Cell>>;

    // Asks for one reload once control returns to the event loop, however many changes come
    // before it (a conversion appends a record in three steps).
    void schedule_reload();
    // Reads the columns again and walks the records once for where each row's record is; the
    // texts are read page by page as the view asks for them.
    void reload();
    // Whether the dataset may be moved through now: open, browsing, controls enabled.
    bool may_read() const;
    // The cell's page, read now when it is not kept; nothing when the dataset cannot be read.
    const Page* page_of(int row) const;
    Page read_page(int page) const;
    void report(const QString& message) const;

    DataSource& source_;
    std::vector<Column> columns_;
    std::vector<std::string> bookmarks_;  // one per row: where its record is
    // The pages read, and the order they were last used in (the most recent last).
    mutable std::map<int, Page> pages_;
    mutable std::vector<int> page_use_;
    mutable bool reported_ = false;
    bool reload_pending_ = false;
};

// Text of the ANSI code page, as the dataset hands it out, for the screen.
QString ansi_to_qstring(const std::string& ansi);
