/*
 * Paints table cells with text, an optional icon and a divider, and supplies the row height that
 * leaves room for them. paint and rowHeight rely on the same padding and icon size, so their sums
 * have to be changed together. The scaled icon is kept between calls in mutable members.
 */
#include "ui/screens/home/subs/history_row_delegate.h"

#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

// The taller of text and icon sets the line. With paddings of 22, an icon of 28 and a font height
// of 24, a row is 44 + 28 + 1 = 73 pixels.
int HistoryRowDelegate::rowHeight(const QFont& font) {
    const int icon = int(std::lround(ScreenUtils::du(iconSize)));
    const int line = std::max(QFontMetrics(font).height(), icon);
    // The divider's hairline lies below the bottom padding.
    return ScreenUtils::px(rowPadding) * 2 + line + 1;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight(option.font)};
}

QPixmap HistoryRowDelegate::scaledIcon(const QPixmap& source, qreal dpr) const {
    // Holds one icon; another source image or screen ratio replaces it, since a copy scaled for
    // one ratio does not fit another.
    if (m_iconKey != source.cacheKey() || m_icon.devicePixelRatio() != dpr) {
        const int side = int(std::lround(ScreenUtils::du(iconSize)));
        // Scaled in device pixels: a side of 28 at a ratio of 2 gives 56 pixels, which the ratio
        // set below draws as 28 again.
        m_icon =
            source.scaled(QSize(side, side) * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_icon.setDevicePixelRatio(dpr);
        m_iconKey = source.cacheKey();
    }
    return m_icon;
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const int inset = ScreenUtils::px(sideInset);
    const int padding = ScreenUtils::px(rowPadding);
    QRect cell = option.rect;
    if (index.column() == 0) cell.setLeft(cell.left() + inset);
    if (index.column() == index.model()->columnCount() - 1) cell.setRight(cell.right() - inset);

    painter->save();
    painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Theme::muted);
    // The last pixel line belongs to the divider, so the extra 1 keeps the content off it.
    QRect content(cell.left(), cell.top() + padding, cell.width(), cell.height() - 2 * padding - 1);

    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>()) {
        const QPixmap icon =
            scaledIcon(decoration.value<QPixmap>(), painter->device()->devicePixelRatioF());
        const int side = int(std::lround(ScreenUtils::du(iconSize)));
        painter->drawPixmap(content.left(), content.top() + (content.height() - side) / 2, icon);
        content.setLeft(content.left() + side + ScreenUtils::px(iconSpacing));
    }

    // Peer text (hashes, amounts) is painted as it is, never read as markup.
    const QFontMetrics metrics(option.font);
    const QString text =
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, content.width());
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}
