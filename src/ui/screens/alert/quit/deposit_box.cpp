/*
 * Reads the stake amount held in the shared session record and builds the captioned figure that
 * the quit dialogs place in their cards. The amount is read when the text is made, so a label
 * built here keeps its number until a caller asks depositText() again.
 */
#include "ui/screens/alert/quit/deposit_box.h"

#include "common/common_info_helper.h"
#include "common/number_format.h"
#include "common/satoshis.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget* depositBox(const QString& caption, int captionSize, const QString& objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = textLabel(caption, objectName + QStringLiteral("Caption"), captionSize, 700);
    Theme::setRole(title, "muted");
    column->addWidget(title);
    column->addWidget(textLabel(depositText(), objectName + QStringLiteral("Amount"), 70, 400));
    return box;
}

// A record of 50000000 satoshis divides as doubles to 0.5 and reads "0.5 BTC".
QString depositText() {
    const std::optional<qint64> amount = CommonInfoHelper::instance().stakeAmount;
    if (!amount) return QStringLiteral("1 ") + Theme::coinUnit;
    return NumberFormat::withUnit(
        NumberFormat::formatSmallNumber(double(*amount) / double(Satoshis::perCoin)));
}

// An empty optional never equals 0, so a missing record does not count as slashed.
bool depositSlashed() {
    return CommonInfoHelper::instance().stakeAmount == 0;
}
