/*
 * Builds the styled dialog box: the constructor fixes its size and creates the column that
 * addTitleRow and callers of column() then fill from the top down.
 */
#include "ui/ui_utils/card.h"

#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

Card::Card(QSizeF designSize, QMargins margins, QWidget* parent) : QWidget(parent) {
    // Without this attribute a QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(this, "card");
    if (designSize.height() > 0)
        setFixedSize(ScreenUtils::px(designSize.width()), ScreenUtils::px(designSize.height()));
    else
        setFixedWidth(ScreenUtils::px(designSize.width()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(margins);
}

void Card::addTitleRow(QWidget* title, QWidget* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(title, 1, Qt::AlignTop);
    row->addWidget(button, 0, Qt::AlignTop);
    m_column->addLayout(row);
}
