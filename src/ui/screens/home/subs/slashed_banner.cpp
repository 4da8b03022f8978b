/*
 * Builds a one-row bar from a fixed notice and an arrow image, and makes the whole bar, not just
 * the arrow, run the callback its creator passed in.
 */
#include "ui/screens/home/subs/slashed_banner.h"

#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/ui_utils/toast_overlay.h"

#include <QHBoxLayout>
#include <QLabel>

SlashedBanner::SlashedBanner(std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("slashedBanner"));
    setProperty(ToastOverlay::keepClearProperty, true);
    setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(this, "banner");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ScreenUtils::px(32), ScreenUtils::px(16), ScreenUtils::px(28),
                            ScreenUtils::px(16));
    row->setSpacing(ScreenUtils::px(12));
    QLabel* text = textLabel(QStringLiteral("Your security deposit has been slashed"),
                             QStringLiteral("slashedText"), 22, 600, "lightText");
    row->addWidget(text);
    row->addWidget(ImageUtil::sizeImage(QStringLiteral("arrow_3"),
                                        {ScreenUtils::du(28), ScreenUtils::du(28)}));
    // The bar's name is read back from the label, so the wording is written in one place only.
    // onTap is a by-value parameter not used again, so it can be moved.
    Clickable::attach(this, std::move(onTap), text->text());
}
