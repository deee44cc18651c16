// The sheet view: a table model over one sheet of the view's own workbook, a grid and the tabs.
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

#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/row_info.h"
#include "workbook/sheet_cell_text.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

// The cells of one sheet, read as the view asks for them.
class SheetTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_sheet(IXLSWorksheet* sheet) {
        beginResetModel();
        sheet_ = sheet;
        rows_ = SheetViewWidget::kMinRows;
        columns_ = SheetViewWidget::kMinColumns;
        if (sheet_ != nullptr) {
            // The used range reaches the last cell of the store; a sheet larger than the BIFF8
            // grid shows all of it.
            const CellRect used = sheet_->UsedRange()->Rect();
            rows_ = std::max(rows_, used.last_row + 1);
            columns_ = std::max(columns_, used.last_col + 1);
        }
        cells_read_ = 0;
        endResetModel();
    }
    IXLSWorksheet* sheet() const { return sheet_; }
    long long cells_read() const { return cells_read_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || sheet_ == nullptr ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || sheet_ == nullptr ? 0 : columns_;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (sheet_ == nullptr || !index.isValid()) return {};
        if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
        ++cells_read_;
        const CellDisplay cell = cell_display(*sheet_, index.row(), index.column());
        if (role == Qt::DisplayRole) return QString::fromStdU16String(cell.text);
        Qt::Alignment align = Qt::AlignLeft;
        if (cell.align == CellAlign::right) align = Qt::AlignRight;
        if (cell.align == CellAlign::center) align = Qt::AlignHCenter;
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
        if (role != Qt::DisplayRole || section < 0) return {};
        if (orientation == Qt::Horizontal)
            return QString::fromStdU16String(column_letters(section));
        return section + 1;
    }

private:
    IXLSWorksheet* sheet_ = nullptr;  // owned by the view's workbook
    int rows_ = 0;
    int columns_ = 0;
    mutable long long cells_read_ = 0;
};

namespace {

// Characters a tab caption would take as a mnemonic marker.
QString tab_caption(const QString& name) {
    QString caption = name;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

}  // namespace

SheetViewWidget::SheetViewWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    model_ = new SheetTableModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(model_);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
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
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        if (!quiet_) show_sheet(tab);
    });
}

SheetViewWidget::~SheetViewWidget() {
    // The model refers to a sheet of the workbook, which goes first.
    model_->set_sheet(nullptr);
}

void SheetViewWidget::LoadFromFile(const QString& path) {
    auto workbook = std::make_unique<TXLSWorkbook>();
    const int result = workbook->Open(path.toStdU16String());
    if (result != workbook_codes::kOk) {
        throw std::runtime_error("cannot show " + path.toStdString() + ": " +
                                 workbook_codes::result_text(result));
    }
    show_workbook(std::move(workbook));
}

void SheetViewWidget::show_workbook(std::unique_ptr<TXLSWorkbook> workbook) {
    model_->set_sheet(nullptr);
    sheets_.clear();
    workbook_ = std::move(workbook);

    quiet_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    int first_tab = 0;
    if (workbook_ != nullptr) {
        IXLSWorkSheets& list = workbook_->Worksheets();
        for (int i = 1; i <= list.Count(); ++i) {
            IXLSWorksheet* sheet = list.Item(i);
            if (sheet == nullptr || sheet->Visible() != 0) continue;
            if (sheet == workbook_->ActiveSheet()) first_tab = static_cast<int>(sheets_.size());
            sheets_.push_back(sheet);
            tabs_->addTab(tab_caption(QString::fromStdU16String(sheet->Name())));
        }
    }
    quiet_ = false;
    show_sheet(sheets_.empty() ? -1 : first_tab);
}

void SheetViewWidget::show_sheet(int tab) {
    IXLSWorksheet* sheet = nullptr;
    if (tab >= 0 && tab < sheet_count()) sheet = sheets_[static_cast<std::size_t>(tab)];
    quiet_ = true;
    if (tabs_->currentIndex() != tab) tabs_->setCurrentIndex(tab);
    model_->set_sheet(sheet);
    apply_column_widths(sheet);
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
    const auto pixels = [digit](int width) {
        return std::max(2, static_cast<int>(std::lround(width / 256.0 * digit)));
    };
    const TXLSColumnInfoList& info = sheet->ColumnInfo();
    header->setDefaultSectionSize(pixels(info.DefaultEntry().Width));
    for (const auto& [col, column] : info.Columns()) {
        if (col >= model_->columnCount()) break;
        sized_columns_.push_back(col);
        if (column.Hidden)
            grid_->setColumnHidden(col, true);
        else
            header->resizeSection(col, pixels(column.Width));
    }
}

void SheetViewWidget::place_cursor(int row, int col) {
    const bool was_quiet = quiet_;
    quiet_ = true;
    const QModelIndex index = model_->index(row, col);
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid_->scrollTo(index);
    quiet_ = was_quiet;
}

void SheetViewWidget::on_current_changed(const QModelIndex& current, const QModelIndex& previous) {
    if (quiet_ || !current.isValid()) return;
    bool can_select = true;
    emit OnActiveCellChanging(this, QPoint(current.column(), current.row()), can_select);
    if (!can_select && previous.isValid()) place_cursor(previous.row(), previous.column());
}
