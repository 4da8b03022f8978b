/*
 * Paints the page background, centres one child on it and keeps a logo and version header at the
 * top left. The header is placed by hand outside the layout, so it takes no space from the child
 * and is raised to stay above it where the two overlap.
 */
#include "ui/widgets/root_bg.h"

#include "common/device_info_helper.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

RootBg::RootBg(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);

    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(5);
    row->addWidget(ImageUtil::sizeImage(QStringLiteral("logo_main"),
                                        {ScreenUtils::du(224), ScreenUtils::du(40)}));
    auto* version = new QLabel(appVersion + QStringLiteral(" SIGNET "));
    version->setObjectName(QStringLiteral("versionText"));
    version->setFixedHeight(ScreenUtils::px(35));
    version->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    row->addWidget(version, 0, Qt::AlignBottom);
    // No layout sizes the header itself, so it takes its size here, once its row is filled.
    m_header->adjustSize();
    m_header->raise();
}

void RootBg::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::page);
}

void RootBg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_header->move(0, 0);
    m_header->raise();
}
