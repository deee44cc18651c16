// The data grid's model over a DBF dataset: headings, display texts, lazy reading, reloads after
// the dataset changes, and a record whose numeric field cannot be read.
#include "converter/window/dataset_grid.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTableView>

#include "dbf/create_quarry_dataset.h"
#include "dbf/quarry_dataset.h"
#include "support/test_support.h"

using test_support::TempDir;

namespace {

// A FoxPro 2 table made from specification lines, open in `table`, filled with `rows` (one
// PutFieldString per field, in field order).
void make_table(const TempDir& dir, TQuarryDataSet& table, std::vector<std::string> lines,
                const std::vector<std::vector<std::string>>& rows) {
    // Folder and file name are set on the dataset before it is handed to the creator, so the
    // created file lands in the temporary folder as t.dbf.
    table.SetDatabaseName(dir.path().string());
    table.SetTableName("t.dbf");
    TCreateQuarryDataSet create;
    create.SetDBFTable(&table);
    create.SetDBFType(TDBFTypes::FoxPro2);
    create.SetCreateFields(std::move(lines));
    // ASSERT_TRUE inside this void helper leaves only the helper on failure; the failure is still
    // recorded against the calling test.
    ASSERT_TRUE(create.CreateTable());
    for (const auto& row : rows) {
        // Each record is appended from edit state, filled field by field, with the name taken from
        // the field's position, and then posted; a row shorter than the field list leaves its
        // later fields unset.
        table.Edit();
        table.Append();
        for (std::size_t c = 0; c < row.size(); ++c)
            table.PutFieldString(table.Fields(static_cast<int>(c)).FieldName(), row[c]);
        table.Post();
    }
    // Flushed once after all rows rather than per record.
    table.FlushTable();
}

// The cell's text under the default display role.
QString text(const DataSetTableModel& model, int row, int col) {
    return model.data(model.index(row, col)).toString();
}

}  // namespace

TEST(DataSetGrid, ShowsFieldNamesAndDisplayTexts) {
    TempDir dir;
    TQuarryDataSet table;
    make_table(dir, table, {"NAME;C;20;0", "AMOUNT;N;30;2"},
               {{"\xd5\xc5\xc8\xfd", "12.5"}, {"", "3"}, {"b", ""}});  // 张三 in GBK
    DataSource source;
    source.set_data_set(&table);
    DataSetTableModel model(source);
    // Called so that any reload queued when the model was attached is done before the counts are
    // checked.
    model.reload_if_pending();

    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("AMOUNT"));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(model, 0, 0), QStringLiteral("张三"));
    EXPECT_EQ(text(model, 0, 1), QStringLiteral("12.5"));
    EXPECT_EQ(text(model, 1, 0), QString());  // an all-blank C field has no value
    EXPECT_EQ(text(model, 1, 1), QStringLiteral("3"));
    EXPECT_EQ(text(model, 2, 1), QStringLiteral("0"));
    // Masked with AlignRight because the alignment role can also carry a vertical flag.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);
}

TEST(DataSetGrid, EveryRecordHasItsRowAndTextsAreReadWhereTheViewLooks) {
    TempDir dir;
    TQuarryDataSet table;
    // Two pages more than the model keeps, plus five rows on a partial last page, so reading every
    // page must drop some pages and read them again.
    const int records = DataSetTableModel::kPageRows * (DataSetTableModel::kKeptPages + 2) + 5;
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= records; ++i)
        rows.push_back({std::to_string(i)});
    make_table(dir, table, {"N;C;10;0"}, rows);
    // The cursor is put on record 7 to check that reading rows through the model leaves the
    // dataset's position where it was.
    table.SetRecNo(7);

    DataSource source;
    source.set_data_set(&table);
    DataSetTableModel model(source);
    ASSERT_EQ(model.rowCount(), records);
    EXPECT_EQ(table.RecNo(), 7);
    // Last row, first row, then every page once: more pages than are kept, read again as needed.
    EXPECT_EQ(text(model, records - 1, 0), QString::number(records));
    EXPECT_EQ(text(model, 0, 0), QStringLiteral("1"));
    // Stepping by half a page reads every page twice in a row, and the loop passes through more
    // pages than the model keeps.
    for (int r = 0; r < records; r += DataSetTableModel::kPageRows / 2)
        EXPECT_EQ(text(model, r, 0), QString::number(r + 1));
    EXPECT_EQ(text(model, records - 1, 0), QString::number(records));
    EXPECT_EQ(table.RecNo(), 7);

    // While the table is edited the grid leaves its cursor alone and shows what it has.
    table.Edit();
    EXPECT_EQ(model.rowCount(), records);
    EXPECT_EQ(text(model, records - 1, 0), QString::number(records));
    // Still in edit state: the model neither posted nor cancelled the edit.
    EXPECT_EQ(table.State(), DataSetState::edit);
    // Cancel leaves edit state before the table is destroyed.
    table.Cancel();
}

TEST(DataSetGrid, ReloadsOnceAfterChangesAndEmptiesWhenClosed) {
    TempDir dir;
    TQuarryDataSet table;
    make_table(dir, table, {"N;C;10;0"}, {{"a"}});
    DataSource source;
    source.set_data_set(&table);
    DataSetTableModel model(source);
    model.reload_if_pending();
    ASSERT_EQ(model.rowCount(), 1);

    // The spy is attached after the first reload, so it counts only resets caused by the appends
    // below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int i = 0; i < 50; ++i) {
        table.Edit();
        table.Append();
        table.PutFieldString("N", "x");
        table.Post();
    }
    QCoreApplication::processEvents();
    // Fifty posts give one reset once the event loop runs, so the changes are gathered rather than
    // announced one by one.
    EXPECT_EQ(resets.count(), 1);
    // The reset only marks the model; the rows are read again here, 1 + 50 = 51.
    model.reload_if_pending();
    EXPECT_EQ(model.rowCount(), 51);

    table.Close();
    QCoreApplication::processEvents();
    // Closing empties the model without a reload_if_pending call.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(DataSetGrid, UnreadableNumberIsReportedOnceNotThrown) {
    TempDir dir;
    TQuarryDataSet table;
    make_table(dir, table, {"NAME;C;20;0", "AMOUNT;N;30;2"},
               {{"ok", "1"}, {"bad", "abc"}, {"also bad", "x1"}});
    DataSource source;
    source.set_data_set(&table);
    DataSetTableModel model(source);
    QSignalSpy failures(&model, &DataSetTableModel::read_failed);
    model.reload_if_pending();

    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(model, 1, 0), QStringLiteral("bad"));
    // The unreadable cell shows no text, and its error goes to the tooltip.
    EXPECT_EQ(text(model, 1, 1), QString());
    EXPECT_TRUE(model.data(model.index(1, 1), Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Invalid numeric value in field")));
    ASSERT_EQ(failures.count(), 1);
    // The signal's first argument names the field.
    EXPECT_TRUE(failures.front().front().toString().contains(QStringLiteral("AMOUNT")));
}

// The view takes its scroll range from rowCount, so with 30000 rows the last index must land in
// the viewport after scrollToBottom, and its text must be read on demand.
TEST(DataSetGrid, ViewScrollsToTheLastRecordOfALargeTable) {
    TempDir dir;
    TQuarryDataSet table;
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 30000; ++i)
        rows.push_back({"r" + std::to_string(i)});
    make_table(dir, table, {"N;C;10;0"}, rows);
    DataSource source;
    source.set_data_set(&table);
    DataSetTableModel model(source);
    QTableView view;
    view.resize(400, 300);
    view.setModel(&model);
    // The view is shown and events are processed so its layout and scroll range exist before
    // scrolling.
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 30000);
    view.scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = model.index(29999, 0);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(last)));
    EXPECT_EQ(last.data().toString(), QStringLiteral("r30000"));
}
