/*
 * Lays out a closing notice with a tick, a Done button, the deposit figure and one of two
 * messages. The figure and the message both come from the session's stake amount as it stands
 * during construction, so a later record does not change an open notice.
 */
#include "ui/screens/alert/quit/show_unstaked_success_widget.h"

#include "ui/screens/alert/quit/deposit_box.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ShowUnstakedSuccessWidget::ShowUnstakedSuccessWidget(QWidget* parent) : Card(Card::dialogSize) {
    setParent(parent);
    setObjectName(QStringLiteral("unstakedSuccessWidget"));
    QVBoxLayout* column = this->column();

    auto* top = new QHBoxLayout;
    top->addWidget(ImageUtil::sizeImage(QStringLiteral("status_icon_ok"),
                                        {ScreenUtils::du(40), ScreenUtils::du(40)}),
                   0, Qt::AlignTop);
    top->addStretch(1);
    auto* done = new PillButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("unstakedDone"));
    connect(done, &QPushButton::clicked, this, [this] { closeDialog(this); });
    top->addWidget(done);
    column->addLayout(top);
    column->addStretch(1);
    column->addWidget(
        depositBox(QStringLiteral("Unstaked"), 18, QStringLiteral("unstakedDeposit")));
    column->addStretch(1);
    // A recorded amount of 0 picks the slashed text beside a figure of "0 BTC". With no record
    // yet, the ordinary message is used.
    column->addWidget(textLabel(depositSlashed() ? slashedMessage : message,
                                QStringLiteral("unstakedMessage"), 18, 700));
}
