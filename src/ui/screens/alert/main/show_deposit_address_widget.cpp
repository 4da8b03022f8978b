/*
 * Lays out the deposit card as one row, with the texts and the shortened address on the left and a
 * QR code on the right. The address is read once, in the constructor, and the chip, the copy
 * action and the QR code all use that one value. A later change of the main address therefore does
 * not reach a card that is already open.
 */
#include "ui/screens/alert/main/show_deposit_address_widget.h"

#include "common/common_info_helper.h"
#include "ui/ui_utils/chip.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/copy_text.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/qr_code_view.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ShowDepositAddressWidget::ShowDepositAddressWidget() {
    setObjectName(QStringLiteral("depositWidget"));
    const QString address = CommonInfoHelper::instance().mainAddress;
    auto* row = new QHBoxLayout;
    row->setSpacing(ScreenUtils::px(30));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(ScreenUtils::px(12));
    texts->addWidget(textLabel(QStringLiteral("Deposit"), QStringLiteral("depositTitle"), 36, 700));
    QLabel* only = textLabel(QStringLiteral("Only deposit ") + Theme::coinUnit +
                                 QStringLiteral(" to the address"),
                             QStringLiteral("depositText"), 18, 700);
    only->setWordWrap(true);
    texts->addWidget(only);
    // The stretch takes the spare height, which keeps the title and notice at the top and the
    // address at the bottom.
    texts->addStretch(1);
    QLabel* unit = textLabel(Theme::coinUnit + QStringLiteral(" address"),
                             QStringLiteral("depositAddressLabel"), 18, 400);
    Theme::setRole(unit, "muted");
    texts->addWidget(unit);

    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(ScreenUtils::px(10));
    auto* shortAddress = new Chip(CommonInfoHelper::getShortAddress2(address), Chip::Tone::Grey,
                                  ScreenUtils::px(22));
    shortAddress->setObjectName(QStringLiteral("depositAddress"));
    addressRow->addWidget(shortAddress);
    QLabel* copy =
        ImageUtil::sizeImage(QStringLiteral("paste_icon"),
                             {ScreenUtils::du(36), ScreenUtils::du(36)}, ImageUtil::Fit::Contain);
    copy->setObjectName(QStringLiteral("depositCopy"));
    copy->setToolTip(QStringLiteral("Copy"));
    // The address is captured by value, since the click comes long after this constructor's local
    // is gone.
    Clickable::attach(
        copy, [address] { copyWithToast(address); }, QStringLiteral("Copy address"));
    addressRow->addWidget(copy);
    addressRow->addStretch(1);
    texts->addLayout(addressRow);
    // The stretch factor gives the texts all the width that the fixed-size QR code leaves.
    row->addLayout(texts, 1);

    auto* qr = new QrCodeView(address);
    const int side = ScreenUtils::px(280);
    qr->setFixedSize(side, side);
    row->addWidget(qr, 0, Qt::AlignVCenter);
    column()->addLayout(row);
}
