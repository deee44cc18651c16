// TsGrid: cells as table items, a delegate that gives text cells their mask and drop-down cells
// their list.
#include "batch/window/ts_grid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <stdexcept>

namespace {

// Edits a text cell within its mask and a drop-down cell through its list.
class TsGridDelegate final : public QStyledItemDelegate {
public:
    // The delegate is parented to the grid, so the grid deletes it; it keeps a reference back
    // because each editor is shaped by the grid's column settings and masks.
    explicit TsGridDelegate(TsGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Qt's model indexes count from 0 while the grid counts from 1, so both numbers are raised
        // by one before the grid is asked.
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        const TsGridColumn& column = grid_.Col(col);
        if (column.Kind == TsCellKind::combo) {
            // A drop-down column without a list of its own gets no editor at all, so its cells
            // cannot be edited until the column is given a list.
            if (!column.Combo) return nullptr;
            const TsGridCombo& list = *column.Combo;
            auto* combo = new QComboBox(parent);
            // With DropDownList true the box is not editable, so only list entries can be chosen;
            // false lets the user type free text.
            combo->setEditable(!list.DropDownList);
            combo->setMaxVisibleItems(list.DropDownRows);
            for (int r = 1; r <= list.Rows(); ++r)
                combo->addItem(list.Cell(1, r));
            // findText returns -1 when the cell's text is not in the list, which leaves the box
            // with no current entry.
            combo->setCurrentIndex(combo->findText(grid_.CellText(col, row)));
            // A pick is taken at once, as the list closes; the editor goes first, since the pick
            // may lock the cell under it.
            QObject::connect(combo, &QComboBox::activated, combo, [this, combo, col, row](int i) {
                auto* self = const_cast<TsGridDelegate*>(this);
                emit self->closeEditor(combo);
                // activated gives a 0-based index while the lists count from 1, so picking the
                // third entry (i = 2) asks for list row 3.
                grid_.PickComboValue(col, row, i + 1);
            });
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const QString mask = grid_.MaskExpression(col);
            if (!mask.isEmpty())
                line->setValidator(new QRegularExpressionValidator(QRegularExpression(mask), line));
            line->setAlignment(column.Alignment);
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // A drop-down stores its value when an entry is picked, nowhere else.
        if (qobject_cast<QComboBox*>(editor) != nullptr) return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TsGrid& grid_;
};

}  // namespace

QString TsGridCombo::Cell(int col, int row) const {
    // Only column 1 exists in a list; with Rows() = 3, Cell(1, 4), Cell(2, 1) and Cell(1, 0) all
    // return an empty string.
    if (col != 1 || row < 1 || row > Rows()) return {};
    return cells_[static_cast<std::size_t>(row - 1)];
}

void TsGridCombo::SetCell(int col, int row, const QString& value) {
    if (col != 1 || row < 1) return;
    // Writing past the end grows the list: SetCell(1, 5, x) on a 3-row list makes it 5 rows long,
    // with row 4 left empty.
    if (row > Rows()) SetRows(row);
    cells_[static_cast<std::size_t>(row - 1)] = value;
}

TsGrid::TsGrid(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new TsGridDelegate(*this));
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setFixedHeight(21);
    horizontalHeader()->setSectionsMovable(false);
    verticalHeader()->setSectionsMovable(false);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(21);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

TsGrid::~TsGrid() = default;

int TsGrid::AddColumn(TsGridColumn column) {
    const int col = Cols() + 1;
    setColumnCount(col);
    auto* heading = new QTableWidgetItem(column.Heading);
    setHorizontalHeaderItem(col - 1, heading);
    setColumnWidth(col - 1, column.Width);
    setColumnHidden(col - 1, !column.Visible);
    // The column and its read-only slots must exist before the loop below, because apply_flags
    // reads Col(col) and read_only_ for each existing row.
    columns_.push_back(std::move(column));
    for (auto& cells : read_only_)
        cells.push_back(false);
    for (int row = 1; row <= Rows(); ++row) {
        setItem(row - 1, col - 1, new QTableWidgetItem());
        apply_flags(col, row);
    }
    return col;
}

TsGridColumn& TsGrid::Col(int col) {
    if (col < 1 || col > Cols()) throw std::out_of_range("no grid column " + std::to_string(col));
    return columns_[static_cast<std::size_t>(col - 1)];
}

const TsGridColumn& TsGrid::Col(int col) const {
    if (col < 1 || col > Cols()) throw std::out_of_range("no grid column " + std::to_string(col));
    return columns_[static_cast<std::size_t>(col - 1)];
}

int TsGrid::AppendRow() {
    const int row = Rows() + 1;
    // setRowCount comes first so item_at finds the new cells, and the read_only_ row is added
    // before apply_flags indexes it.
    setRowCount(row);
    read_only_.emplace_back(columns_.size(), false);
    for (int col = 1; col <= Cols(); ++col) {
        auto* item = new QTableWidgetItem();
        item->setTextAlignment(Col(col).Alignment);
        setItem(row - 1, col - 1, item);
        // Setting Unchecked is what makes the check box appear, so a new check cell reads as
        // UncheckedValue.
        if (Col(col).Kind == TsCellKind::check) item->setCheckState(Qt::Unchecked);
        apply_flags(col, row);
    }
    return row;
}

QTableWidgetItem& TsGrid::item_at(int col, int row) const {
    // item() takes 0-based numbers; the guard keeps 0 and negative addresses from reaching it, and
    // a cell past the table comes back null, so both cases throw.
    QTableWidgetItem* cell = (col >= 1 && row >= 1) ? item(row - 1, col - 1) : nullptr;
    if (cell == nullptr)
        throw std::out_of_range("no grid cell " + std::to_string(col) + ", " + std::to_string(row));
    return *cell;
}

QVariant TsGrid::Cell(int col, int row) const {
    const QTableWidgetItem& cell = item_at(col, row);
    const TsGridColumn& column = Col(col);
    // With the default values a ticked cell reads "Y" and an unticked one "N", whatever other data
    // the item holds.
    if (column.Kind == TsCellKind::check)
        return cell.checkState() == Qt::Checked ? column.CheckedValue : column.UncheckedValue;
    return cell.data(Qt::EditRole);
}

void TsGrid::SetCell(int col, int row, const QVariant& value) {
    QTableWidgetItem& cell = item_at(col, row);
    const TsGridColumn& column = Col(col);
    if (column.Kind == TsCellKind::check) {
        // Only text equal to CheckedValue ticks the box: with the default "Y", both "N" and "y"
        // untick it.
        cell.setCheckState(value.toString() == column.CheckedValue ? Qt::Checked : Qt::Unchecked);
        return;
    }
    cell.setData(Qt::EditRole, value);
}

bool TsGrid::CellReadOnly(int col, int row) const {
    item_at(col, row);  // checks the address
    return read_only_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

void TsGrid::SetCellReadOnly(int col, int row, bool read_only) {
    item_at(col, row);
    read_only_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = read_only;
    apply_flags(col, row);
}

void TsGrid::apply_flags(int col, int row) {
    QTableWidgetItem& cell = item_at(col, row);
    const TsGridColumn& column = Col(col);
    // A cell is locked when its column or the cell itself is read-only, so clearing the per-cell
    // flag cannot unlock a read-only column.
    const bool locked =
        column.ReadOnly ||
        read_only_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
    // Locked cells keep Enabled and Selectable so they can still be current and selected, just not
    // changed; unlocked check cells become user-checkable rather than editable.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!locked)
        flags |= column.Kind == TsCellKind::check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    cell.setFlags(flags);
    // A locked cell looks locked.
    cell.setForeground(locked && column.Kind != TsCellKind::check
                           ? palette().color(QPalette::Disabled, QPalette::Text)
                           : palette().color(QPalette::Active, QPalette::Text));
}

void TsGrid::SetCurrentCell(int col, int row) {
    item_at(col, row);
    setCurrentCell(row - 1, col - 1);
}

void TsGrid::DefineMask(const QString& name, const QString& picture) {
    // "*n[c]": up to n characters of class c.
    static const QRegularExpression form(QStringLiteral("^\\*(\\d{1,3})\\[([#?&])\\]$"));
    const QRegularExpressionMatch match = form.match(picture);
    if (!match.hasMatch())
        throw std::invalid_argument("unsupported mask picture " + picture.toStdString());
    const QString count = match.captured(1);
    const QChar kind = match.captured(2).at(0);
    // For example "*5[#]" becomes "[0-9]{0,5}", "*10[?]" becomes "\p{L}{0,10}" and "*3[&]" becomes
    // ".{0,3}"; a count of 0 lets only empty text through.
    const QString cls = kind == QLatin1Char('#')   ? QStringLiteral("[0-9]")
                        : kind == QLatin1Char('?') ? QStringLiteral("\\p{L}")
                                                   : QStringLiteral(".");
    // Defining a name again replaces its expression, and editors look the name up each time they
    // open.
    masks_[name] = cls + QStringLiteral("{0,") + count + QLatin1Char('}');
}

QString TsGrid::MaskExpression(int col) const {
    const QString& name = Col(col).MaskName;
    if (name.isEmpty()) return {};
    const auto found = masks_.find(name);
    // A mask name with no entry in the list gives an empty expression, so the editor gets no
    // validator.
    return found == masks_.end() ? QString() : found->second;
}

void TsGrid::PickComboValue(int col, int row, int combo_row) {
    TsGridColumn& column = Col(col);
    // The pick is dropped without notice when the column is not a drop-down, has no list, or the
    // cell itself is marked read-only.
    if (column.Kind != TsCellKind::combo || !column.Combo || CellReadOnly(col, row)) return;
    QVariant value = column.Combo->Cell(1, combo_row);
    if (OnComboGetValue) OnComboGetValue(*column.Combo, col, row, combo_row, value);
    SetCell(col, row, value);
}
