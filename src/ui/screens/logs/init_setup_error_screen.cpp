/*
 * Shows a text handed over by the caller in a centred multi-line field, on white, below a bar with
 * a close icon. The constructor builds both parts, and resizeEvent gives the field its size. The
 * icon leaves through closeDialog.
 */
#include "ui/screens/logs/init_setup_error_screen.h"

#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_field.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

InitSetupErrorScreen::InitSetupErrorScreen(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("initSetupErrorScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    QLabel* close = ImageUtil::sizeImage(QStringLiteral("Close"), {30, 30});
    close->setObjectName(QStringLiteral("errorClose"));
    Clickable::attach(
        close, [this] { closeDialog(this); }, QStringLiteral("Close"));
    row->addWidget(close);
    row->addStretch(1);
    column->addWidget(bar);

    QFont font;
    font.setPixelSize(ScreenUtils::px(15));
    // The line and length limits are set far above any ordinary log, so that long script output is
    // not cut short by them.
    m_field = new CustomTextField({.text = text,
                                   .hintText = QStringLiteral("请输入"),
                                   .lines = 1000000000,
                                   .maxLength = 1000000000000LL,
                                   .onChanged = {},
                                   .style = font,
                                   .textAlign = Qt::AlignHCenter},
                                  this);
    m_field->setObjectName(QStringLiteral("errorText"));
    column->addWidget(m_field, 0, Qt::AlignTop);
    column->addStretch(1);
}

void InitSetupErrorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width follows this widget but the height follows the screen: a screen height of 900
    // gives a field of 800. Below 100 the difference would be negative, so qMax holds the height
    // at 0.
    m_field->setFixedSize(width(), qMax(0, int(ScreenUtils::screenHeight()) - 100));
}

void InitSetupErrorScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::white);
}
