/*
 * Asks in a small popup whether the given code should be pasted. The static show() builds the box
 * and hands it to openDialog; Cancel just closes it, while Paste passes an activation guard,
 * closes the box and then runs the caller's callback. That callback takes no arguments, so the
 * caller has to keep the code it wants to use.
 */
#include "ui/screens/login/paste_code_dialog.h"

#include "ui/ui_utils/theme.h"
#include "ui/widgets/activation_guard.h"
#include "ui/widgets/open_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PasteCodeDialog::PasteCodeDialog(const QString& code, std::function<void()> onPaste,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pasteCodeBox"));
    setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(this, "popup");
    setFixedWidth(420);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Paste Code"));
    title->setObjectName(QStringLiteral("pasteCodeTitle"));
    Theme::setFont(title, 20, QFont::DemiBold);
    column->addWidget(title);
    auto* question =
        new QLabel(QStringLiteral("Do you want to paste this code ") + code + QStringLiteral(" ?"));
    question->setObjectName(QStringLiteral("pasteCodeText"));
    question->setWordWrap(true);
    // Plain text makes the label show the code literally: a code such as "<b>7</b>" appears with
    // its tags instead of as a bold 7.
    question->setTextFormat(Qt::PlainText);
    column->addWidget(question);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("pasteCancel"));
    auto* paste = new QPushButton(QStringLiteral("Paste"));
    paste->setObjectName(QStringLiteral("pasteConfirm"));
    for (QPushButton* button : {cancel, paste}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        Theme::setRole(button, "textAction");
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    connect(paste, &QPushButton::clicked, this,
            [this, onPaste = std::move(onPaste),
             guard = ActivationGuard(QStringLiteral("Paste"), this)]() mutable {
                // A press that the guard refuses ends here, before the box is closed or the
                // callback runs.
                if (!guard.begin()) return;
                // The close is asked for before the callback, so whatever the callback opens comes
                // after it. An empty callback is allowed and leaves Paste with only the close.
                closeDialog(this);
                if (onPaste) onPaste();
            });
}

QWidget* PasteCodeDialog::show(const QString& code, std::function<void()> onPaste) {
    // A tap beside the box dismisses the question, as a cancel.
    return openDialog(new PasteCodeDialog(code, std::move(onPaste)), QStringLiteral("pasteCode"),
                      DialogFrame::dimmed({Theme::popupDim, true}), Theme::noBarrier);
}
