#include "converter/window/sheet_cell_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QTableView>
#include <algorithm>

#include "converter/window/sheet_table_model.h"

namespace {

// How far to the left a cell looks for a text that runs into it: a text runs on over at most
// this many columns, and over at most this many pixels.
constexpr int kSpillColumns = 64;
constexpr int kSpillPixels = 4096;

// The text that shows in a cell: its own, or one running in from its left.
struct ShownText {
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0;  // where the text's cell starts, in viewport pixels
};

bool runs_on(Qt::Alignment align) {
    return (align & Qt::AlignHorizontal_Mask) == Qt::AlignLeft ||
           (align & Qt::AlignHorizontal_Mask) == 0;
}

Qt::Alignment alignment_of(const QModelIndex& index) {
    return index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
}

// The text of the nearest cell holding something to the left of the empty cell at `index`, when
// it is a left-aligned text reaching into this cell.
ShownText text_from_left(const QTableView& view, const SheetTableModel& cells,
                         const QModelIndex& index, const QFontMetrics& metrics, int margin) {
    const int own_left = view.columnViewportPosition(index.column());
    const int first = std::max(0, index.column() - kSpillColumns);
    for (int col = index.column() - 1; col >= first; --col) {
        const int left = view.columnViewportPosition(col);
        if (own_left - left > kSpillPixels) break;
        if (view.isColumnHidden(col) || cells.empty_at(index.row(), col)) continue;
        const QModelIndex source = index.siblingAtColumn(col);
        const Qt::Alignment align = alignment_of(source);
        const QString text = source.data().toString();
        if (!runs_on(align) || left + margin + metrics.horizontalAdvance(text) <= own_left)
            return {};
        return {text, align, left};
    }
    return {};
}

}  // namespace

void SheetCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    ShownText shown{item.text, item.displayAlignment, option.rect.left()};
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Background, selection and focus as the style draws them; the text comes after.
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const auto* view = qobject_cast<const QTableView*>(widget);
    const auto* cells = dynamic_cast<const SheetTableModel*>(index.model());
    const QFontMetrics metrics(item.font);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    if (shown.text.isEmpty() && view != nullptr && cells != nullptr)
        shown = text_from_left(*view, *cells, index, metrics, margin);

    const QRect cell = option.rect;
    bool runs_past = false;
    painter->save();
    if (!shown.text.isEmpty()) {
        const bool left_aligned = runs_on(shown.align);
        painter->setClipRect(cell);
        painter->setFont(item.font);
        painter->setPen(item.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QRect area = cell.adjusted(margin, 0, -margin, 0);
        const bool number = (shown.align & Qt::AlignHorizontal_Mask) == Qt::AlignRight;
        if (number && metrics.horizontalAdvance(shown.text) > area.width()) {
            // A number that does not fit shows as a row of "#", as in spreadsheets, rather
            // than as the digits that happen to fit.
            const int hashes = std::max(1, area.width() / metrics.horizontalAdvance(u'#'));
            shown.text = QString(hashes, u'#');
        }
        if (left_aligned) {
            const int width = metrics.horizontalAdvance(shown.text);
            area = QRect(shown.left + margin, cell.top(), width + 1, cell.height());
            runs_past = area.right() > cell.right() && cells != nullptr &&
                        index.column() + 1 < index.model()->columnCount() &&
                        cells->empty_at(index.row(), index.column() + 1);
        }
        painter->drawText(area, static_cast<int>(shown.align | Qt::AlignVCenter), shown.text);
        painter->setClipping(false);
    }
    const QColor line(
        static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &item, widget)));
    painter->setPen(line);
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (!runs_past) painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->restore();
}
