/*
 * Draws a table's column heads as one rounded bar and divides the width into sections that match
 * the inset rows below. layOutSections sets the section widths after a reset and after a resize,
 * and painting reads them back from the base class. The size hint and the painting share one bar
 * height, so they stay in step.
 */
#include "ui/screens/home/subs/history_header.h"

#include "ui/screens/home/subs/history_row_delegate.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QPainter>
#include <cmath>

HistoryHeader::HistoryHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("historyHead"));
    Theme::setRole(this, "plain");
    Theme::setRole(viewport(), "plain");
    Theme::setFont(this, ScreenUtils::px(HistoryRowDelegate::textSize), QFont::DemiBold);
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setMinimumSectionSize(0);
    setSectionResizeMode(QHeaderView::Fixed);
}

int HistoryHeader::barHeight() const {
    return 2 * ScreenUtils::px(barPadding) + fontMetrics().height();
}

// The gap counts towards the header's height but is not painted as bar, so it shows as space above
// the first row.
QSize HistoryHeader::sizeHint() const {
    return {QHeaderView::sizeHint().width(), barHeight() + ScreenUtils::px(gap)};
}

// The base class rebuilds the sections first; a new model can change their count without a resize,
// so the widths are set again here.
void HistoryHeader::reset() {
    QHeaderView::reset();
    layOutSections();
}

void HistoryHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    layOutSections();
}

void HistoryHeader::layOutSections() {
    const int sections = count();
    if (sections == 0) return;
    const int inset = ScreenUtils::px(HistoryRowDelegate::sideInset);
    const double inner = std::max(0, width() - 2 * inset);
    // Equal shares of the inner width; the outer columns take the insets as well.
    int left = 0;
    // Right edges are rounded, not widths, so the sections add up to the full width. With a width
    // of 1000, an inset of 24 and 5 sections, inner is 952, the edges fall at 214, 405, 595, 786
    // and 1000, and the widths are 214, 191, 190, 191 and 214.
    for (int i = 0; i < sections; ++i) {
        const int right =
            i == sections - 1 ? width() : inset + int(std::lround(inner * (i + 1) / sections));
        resizeSection(logicalIndex(i), right - left);
        left = right;
    }
}

void HistoryHeader::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int corner = ScreenUtils::px(HistoryHeader::radius);
    const QRect bar(0, 0, viewport()->width(), barHeight());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::page);
    painter.drawRoundedRect(bar, corner, corner);

    const int inset = ScreenUtils::px(HistoryRowDelegate::sideInset);
    const int padding = ScreenUtils::px(barPadding);
    painter.setFont(font());
    painter.setPen(Theme::muted);
    for (int i = 0; i < count(); ++i) {
        const int logical = logicalIndex(i);
        QRect cell(sectionViewportPosition(logical), padding, sectionSize(logical),
                   bar.height() - 2 * padding);
        if (i == 0) cell.setLeft(cell.left() + inset);
        if (i == count() - 1) cell.setRight(cell.right() - inset);
        const QString title =
            model() ? model()->headerData(logical, orientation()).toString() : QString();
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(title, Qt::ElideRight, cell.width()));
    }
}
