/*
 * Paints a translucent black layer behind a centred child and accepts the mouse presses that reach
 * it, so they go no further up.
 */
#include "ui/screens/alert/main/dimmed_page.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

DimmedPage::DimmedPage(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(child, 0, Qt::AlignCenter);
}

void DimmedPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 51));
}

void DimmedPage::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
