#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints one cell of a history row as the row's labels used to lay it out: the text at the
// cell's left, centred between 22-unit paddings, a hairline divider under the whole row, and
// the decoration (the "pending_icon" image) before the status text. The first and the last
// column also hold the row's side inset. Text is drawn as plain text, cut with an ellipsis
// where the cell ends.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    static constexpr double sideInset = 24;  // design units, each side of the rows
    static constexpr double rowPadding = 22; // design units, above and below the text
    static constexpr double textSize = 18;   // design units
    static constexpr double iconSize = 28;   // design units
    static constexpr double iconSpacing = 8; // design units

    using QStyledItemDelegate::QStyledItemDelegate;

    // The height of every row for the view's font (the size is set on the view).
    static int rowHeight(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The decoration scaled once to its box, as a label with scaled contents draws it.
    QPixmap scaledIcon(const QPixmap& source, qreal dpr) const;

    mutable QPixmap m_icon;
    mutable qint64 m_iconKey = 0;
};
