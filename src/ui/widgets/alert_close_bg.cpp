#include "ui/widgets/alert_close_bg.h"

#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"

#include <QVBoxLayout>

AlertCloseBg::AlertCloseBg(QWidget* child, QWidget* parent) : DimmedPage(Style{}, parent) {
    m_content = child;
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addSpacing(60);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    QLabel* close = ImageUtil::sizeImage(QStringLiteral("Close"), {30, 30});
    close->setObjectName(QStringLiteral("alertClose"));
    // Its own dialog only: a second click of a double click must not close the page below.
    Clickable::attach(
        close, [this] { Q_EMIT closeRequested(); }, QStringLiteral("Close"));
    m_escapeCloses = true;
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
}
