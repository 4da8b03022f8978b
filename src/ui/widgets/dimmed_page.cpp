/*
 * Paints the dimming behind a dialog, takes the mouse presses that reach it and turns some of
 * them, and Escape, into closeRequested(). The public constructor delegates to the protected one,
 * so a page gets its role and press guard once, whichever frame builds it.
 */
#include "ui/widgets/dimmed_page.h"

#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/press_guard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

DimmedPage::DimmedPage(Style style, QWidget* parent)
    : QWidget(parent), m_escapeCloses(style.closesOnTapBeside), m_style(style),
      m_barrier(Theme::noBarrier) {
    Accessibility::setRole(this, QAccessible::Dialog);
    PressGuard::attach(this);
}

DimmedPage::DimmedPage(QWidget* content, Style style, QWidget* parent) : DimmedPage(style, parent) {
    m_content = content;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(content, 0, Qt::AlignCenter);
}

void DimmedPage::setBarrier(const QColor& barrier) {
    m_barrier = barrier;
    update();
}

void DimmedPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_barrier.alpha() > 0) p.fillRect(rect(), m_barrier);
    // Painted over the barrier, so the two darken together: two half-transparent black layers
    // would leave a quarter of the brightness.
    p.fillRect(rect(), Theme::dimmed(m_style.dim));
}

void DimmedPage::mousePressEvent(QMouseEvent* event) {
    // The page takes every tap, so nothing under the dialog reacts.
    event->accept();
    if (!m_style.closesOnTapBeside) return;
    // A press the content ignores travels up to this page, hence the check. Once content is gone,
    // any press counts as beside it.
    if (m_content && m_content->geometry().contains(event->position().toPoint())) return;
    // This page only: the second press of a double click must not close the page below.
    Q_EMIT closeRequested();
}

void DimmedPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_escapeCloses) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
