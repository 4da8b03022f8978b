#include "ui/widgets/alert_close_bg.h"

#include "routing/navigator.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

AlertCloseBg::AlertCloseBg(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addSpacing(60);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    QLabel* close = ImageUtil::sizeImage(QStringLiteral("Close"), {30, 30});
    close->setObjectName(QStringLiteral("alertClose"));
    Clickable::attach(close, [] {
        if (Navigator* navigator = navigatorKey.currentState()) navigator->pop();
    });
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void AlertCloseBg::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 51));
}

void AlertCloseBg::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
