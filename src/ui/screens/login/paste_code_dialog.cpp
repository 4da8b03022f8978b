#include "ui/screens/login/paste_code_dialog.h"

#include "routing/navigator.h"
#include "ui/widgets/route_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void closeTop() {
    if (Navigator* navigator = navigatorKey.currentState()) navigator->pop();
}

} // namespace

PasteCodeDialog::PasteCodeDialog(const QString& code, std::function<void()> onPaste,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pasteCodeDialog"));
    auto* page = new QVBoxLayout(this);
    auto* box = m_box = new QWidget(this);
    box->setObjectName(QStringLiteral("pasteCodeBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#pasteCodeBox{background:white; border-radius:16px;}"));
    box->setFixedWidth(420);
    page->addWidget(box, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Paste Code"));
    title->setObjectName(QStringLiteral("pasteCodeTitle"));
    title->setStyleSheet(QStringLiteral("font-size:20px; font-weight:600;"));
    column->addWidget(title);
    auto* question =
        new QLabel(QStringLiteral("Do you want to paste this code ") + code + QStringLiteral(" ?"));
    question->setObjectName(QStringLiteral("pasteCodeText"));
    question->setWordWrap(true);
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
        button->setStyleSheet(
            QStringLiteral("QPushButton{color:#2196F3; border:none; padding:6px 12px;}"));
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [] { closeTop(); });
    connect(paste, &QPushButton::clicked, this, [onPaste = std::move(onPaste)] {
        closeTop();
        if (onPaste) onPaste();
    });
}

void PasteCodeDialog::show(const QString& code, std::function<void()> onPaste) {
    if (RouteStack* stack = RouteStack::current())
        stack->pushDialog(new PasteCodeDialog(code, std::move(onPaste)),
                          QStringLiteral("pasteCode"));
}

void PasteCodeDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138));
}

void PasteCodeDialog::mousePressEvent(QMouseEvent* event) {
    // A tap beside the box dismisses the question, as a cancel.
    event->accept();
    if (!m_box->geometry().contains(event->position().toPoint())) closeTop();
}
