/*
 * Builds a card from constant texts: a title row with a close button, a caption with an amount,
 * then the reason and the advice. Nothing is read from the operator's state, so there is nothing
 * to refresh, and its one action is closing the dialog.
 */
#include "ui/screens/alert/main/show_slashed_alert_widget.h"

#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

ShowSlashedAlertWidget::ShowSlashedAlertWidget(QWidget* parent) : Card(Card::slashedSize) {
    // The base is built from the size alone, so the parent is set separately; null leaves the card
    // without one.
    setParent(parent);
    setObjectName(QStringLiteral("slashedWidget"));
    QVBoxLayout* column = this->column();

    auto* close = new PillButton(QStringLiteral("Close"), PillButton::Tone::Secondary);
    close->setObjectName(QStringLiteral("slashedClose"));
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(this); });
    addTitleRow(textLabel(title, QStringLiteral("slashedTitle"), 22, 700), close);
    // This stretch and the one below the amount share the spare height equally, which centres the
    // amount between title and reason.
    column->addStretch(1);

    QLabel* caption = textLabel(QStringLiteral("Remaining security deposit"),
                                QStringLiteral("slashedRemainingCaption"), 18, 700);
    Theme::setRole(caption, "muted");
    column->addWidget(caption);
    QLabel* remaining = textLabel(QStringLiteral("0"), QStringLiteral("slashedRemaining"), 70, 400);
    Theme::setRole(remaining, "warning");
    column->addWidget(remaining);
    column->addStretch(1);

    QLabel* why = textLabel(reason, QStringLiteral("slashedReason"), 18, 700);
    why->setWordWrap(true);
    Theme::setRole(why, "warning");
    column->addWidget(why);
    column->addSpacing(10);
    QLabel* next = textLabel(advice, QStringLiteral("slashedAdvice"), 18, 700);
    next->setWordWrap(true);
    column->addWidget(next);
}
