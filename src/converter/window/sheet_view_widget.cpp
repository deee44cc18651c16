// The sheet view: the grid over one sheet of the workbook shown, and the tabs.
#include "converter/window/sheet_view_widget.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "converter/window/sheet_cell_delegate.h"
#include "converter/window/sheet_grid.h"
#include "converter/window/sheet_table_model.h"
#include "workbook/result_codes.h"
#include "workbook/row_info.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// Characters a tab caption would take as a mnemonic marker.
QString tab_caption(const QString& name) {
    QString caption = name;
    // QTabBar takes a single '&' as a mnemonic marker; doubling shows it literally, e.g. "R&D"
    // becomes "R&&D".
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

}  // namespace

SheetViewWidget::SheetViewWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    model_ = new SheetTableModel(this);
    grid_ = new SheetGrid(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(model_);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
    grid_->setShowGrid(false);  // the cells draw their lines, leaving out those a text runs over
    grid_->setItemDelegate(new SheetCellDelegate(grid_));
    // Every row gets the same height, the font's height plus 6 pixels, and the user cannot resize
    // rows.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setHighlightSections(true);
    grid_->verticalHeader()->setHighlightSections(true);
    layout->addWidget(grid_, 1);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    layout->addWidget(tabs_, 0);

    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SheetViewWidget::on_current_changed);
    // Tab changes made while quiet_ is set come from show_workbook rebuilding the tabs or
    // show_sheet moving the tab; only the user's clicks show a sheet here.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        if (!quiet_) show_sheet(tab);
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int width) {
                // Resizes made by apply_column_widths arrive while quiet_ is set and are not
                // recorded as drags.
                if (quiet_ || model_->sheet() == nullptr) return;
                dragged_widths_[model_->sheet()][col] = width;
                sized_columns_.push_back(col);  // back to the default for the next sheet
            });
}

SheetViewWidget::~SheetViewWidget() {
    // The model refers to a sheet of the workbook, which may go first.
    model_->set_sheet(nullptr, 0, 0);
}

// The new workbook is built apart and handed to the view only after Open succeeds; the throw
// leaves workbook_ and the model untouched.
void SheetViewWidget::LoadFromFile(const QString& path) {
    auto workbook = std::make_unique<TXLSWorkbook>();
    const int result = workbook->Open(path.toStdU16String());
    if (result != workbook_codes::kOk) {
        throw std::runtime_error("cannot show " + path.toStdString() + ": " +
                                 workbook_codes::result_text(result));
    }
    show_workbook(std::move(workbook));
}

void SheetViewWidget::show_workbook(std::shared_ptr<TXLSWorkbook> workbook) {
    // The model lets go of the old sheet before workbook_ is replaced, because the sheet pointers
    // belong to the old workbook.
    model_->set_sheet(nullptr, 0, 0);
    sheets_.clear();
    // Dragged widths are keyed by sheet pointer, and a new workbook's sheets may reuse old
    // addresses.
    dragged_widths_.clear();
    workbook_ = std::move(workbook);
    const bool biff = workbook_ != nullptr &&
                      (workbook_->FileFormat() == ffBIFF5 || workbook_->FileFormat() == ffBIFF8);
    grid_rows_ = biff ? kBiffRows : kModelRows;
    grid_columns_ = biff ? kBiffColumns : kModelColumns;

    // Removing and adding tabs changes the current tab; without quiet_ each change would call
    // show_sheet.
    quiet_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    int first_tab = 0;
    if (workbook_ != nullptr) {
        IXLSWorkSheets& list = workbook_->Worksheets();
        // Worksheets are numbered from 1, and sheets whose Visible() is nonzero get no tab. Tab
        // indices therefore match sheets_ but not the workbook's numbering.
        for (int i = 1; i <= list.Count(); ++i) {
            IXLSWorksheet* sheet = list.Item(i);
            if (sheet == nullptr || sheet->Visible() != 0) continue;
            // If the active sheet is hidden, first_tab stays 0 and the first visible sheet shows.
            if (sheet == workbook_->ActiveSheet()) first_tab = static_cast<int>(sheets_.size());
            sheets_.push_back(sheet);
            tabs_->addTab(tab_caption(QString::fromStdU16String(sheet->Name())));
        }
    }
    quiet_ = false;
    // With no visible sheet, tab -1 shows an empty grid.
    show_sheet(sheets_.empty() ? -1 : first_tab);
}

void SheetViewWidget::show_sheet(int tab) {
    IXLSWorksheet* sheet = nullptr;
    // A tab out of range leaves sheet null, which empties the grid.
    if (tab >= 0 && tab < sheet_count()) sheet = sheets_[static_cast<std::size_t>(tab)];
    quiet_ = true;
    if (tabs_->currentIndex() != tab) tabs_->setCurrentIndex(tab);
    model_->set_sheet(sheet, grid_rows_, grid_columns_);
    apply_column_widths(sheet);
    // The cursor starts on the first cell and place_cursor sends no OnActiveCellChanging.
    if (sheet != nullptr) place_cursor(0, 0);
    quiet_ = false;
}

bool SheetViewWidget::set_active_sheet(int tab) {
    if (tab < 0 || tab >= sheet_count()) return false;
    show_sheet(tab);
    return true;
}

int SheetViewWidget::active_sheet() const {
    return model_->sheet() == nullptr ? -1 : tabs_->currentIndex();
}

QString SheetViewWidget::ActiveSheetCaption() const {
    const IXLSWorksheet* sheet = model_->sheet();
    return sheet == nullptr ? QString() : QString::fromStdU16String(sheet->Name());
}

long long SheetViewWidget::cells_read() const {
    return model_->cells_read();
}

// First undoes every width and hiding applied for the previous sheet through sized_columns_. It
// then applies this sheet's default width, its per-column widths, and last the user's drags, so
// drags win. Each column it touches is listed again for the next call.
void SheetViewWidget::apply_column_widths(IXLSWorksheet* sheet) {
    QHeaderView* header = grid_->horizontalHeader();
    for (int col : sized_columns_) {
        grid_->setColumnHidden(col, false);
        header->resizeSection(col, header->defaultSectionSize());
    }
    sized_columns_.clear();
    if (sheet == nullptr) return;

    // Column widths are kept in 1/256 of the width of the digit 0.
    const double digit = QFontMetrics(grid_->font()).horizontalAdvance(QLatin1Char('0'));
    // A width of 2048 with a '0' 7 pixels wide gives 2048 / 256 * 7 = 56 pixels; no column is
    // narrower than 2 pixels.
    const auto pixels = [digit](int width) {
        return std::max(2, static_cast<int>(std::lround(width / 256.0 * digit)));
    };
    const TXLSColumnInfoList& info = sheet->ColumnInfo();
    header->setDefaultSectionSize(pixels(info.DefaultEntry().Width));
    for (const auto& [col, column] : info.Columns()) {
        // Stops at the first entry at or past the grid's last column; later entries are not
        // applied.
        if (col >= model_->columnCount()) break;
        sized_columns_.push_back(col);
        // A hidden column keeps its section size; only its visibility changes.
        if (column.Hidden)
            grid_->setColumnHidden(col, true);
        else
            header->resizeSection(col, pixels(column.Width));
    }
    const auto dragged = dragged_widths_.find(sheet);
    if (dragged == dragged_widths_.end()) return;
    for (const auto& [col, width] : dragged->second) {
        sized_columns_.push_back(col);
        header->resizeSection(col, width);
    }
}

void SheetViewWidget::place_cursor(int row, int col) {
    // quiet_ is restored rather than cleared, so a call from show_sheet, which is already quiet,
    // stays quiet until show_sheet ends.
    const bool was_quiet = quiet_;
    quiet_ = true;
    const QModelIndex index = model_->index(row, col);
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid_->scrollTo(index);
    quiet_ = was_quiet;
}

// Asks receivers about the user's move, with x as the column and y as the row. On a refusal the
// cursor goes back to the previous cell. That goes through place_cursor, so the move back is not
// asked about again. With no valid previous cell, a refused move stands.
void SheetViewWidget::on_current_changed(const QModelIndex& current, const QModelIndex& previous) {
    if (quiet_ || !current.isValid()) return;
    bool can_select = true;
    emit OnActiveCellChanging(this, QPoint(current.column(), current.row()), can_select);
    if (!can_select && previous.isValid()) place_cursor(previous.row(), previous.column());
}
