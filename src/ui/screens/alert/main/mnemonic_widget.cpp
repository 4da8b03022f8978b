#include "ui/screens/alert/main/mnemonic_widget.h"

#include "common/common_info_helper.h"
#include "common/toast.h"
#include "routing/navigator.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace {

// Clipboard managers that honour the hint (KDE's Klipper) keep the phrase out of their history.
void putSecretOnClipboard(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

MnemonicWidget::MnemonicWidget(bool isCreate, std::function<void(const QString&)> onCopied,
                               QWidget* parent)
    : QWidget(parent), isCreate(isCreate), m_onCopied(std::move(onCopied)) {
    setObjectName(QStringLiteral("mnemonicWidget"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mnemonicWidget{background:white; border-radius:%1px;}"
                                 "QLabel[role=\"word\"]{background:#F2F2F7; border-radius:8px;"
                                 " padding:8px 12px; font-size:%2px;}")
                      .arg(ScreenUtils::px(40))
                      .arg(ScreenUtils::px(24)));
    setFixedWidth(ScreenUtils::px(900));
    words = CommonInfoHelper::instance().mnemonic.split(QLatin1Char(' '));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ScreenUtils::px(50), ScreenUtils::px(40), ScreenUtils::px(50),
                               ScreenUtils::px(40));
    column->setSpacing(ScreenUtils::px(20));

    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Your secret phrases"));
    heading->setObjectName(QStringLiteral("mnemonicHeading"));
    heading->setStyleSheet(
        QStringLiteral("font-size:%1px; font-weight:600;").arg(ScreenUtils::px(36)));
    top->addWidget(heading, 1);
    if (!isCreate) {
        QLabel* close = ImageUtil::sizeImage(QStringLiteral("Close"), {30, 30});
        close->setObjectName(QStringLiteral("mnemonicClose"));
        Clickable::attach(close, [] {
            if (Navigator* navigator = navigatorKey.currentState()) navigator->pop();
        });
        top->addWidget(close, 0, Qt::AlignTop | Qt::AlignRight);
    }
    column->addLayout(top);

    auto* warning = new QLabel(QStringLiteral("Do not share this with anyone."));
    warning->setObjectName(QStringLiteral("mnemonicWarning"));
    warning->setStyleSheet(
        QStringLiteral("color:#F44336; font-size:%1px;").arg(ScreenUtils::px(24)));
    column->addWidget(warning);

    auto* grid = new QGridLayout;
    grid->setSpacing(ScreenUtils::px(16));
    for (int i = 0; i < words.size(); ++i) {
        auto* cell = new QLabel(QString::number(i + 1) + QLatin1Char('.') + words.at(i));
        cell->setObjectName(QStringLiteral("mnemonicWord%1").arg(i + 1));
        cell->setProperty("role", QStringLiteral("word"));
        cell->setTextFormat(Qt::PlainText);
        grid->addWidget(cell, i / 3, i % 3);
    }
    column->addLayout(grid);

    QLabel* copyButton =
        ImageUtil::sizeImage(QStringLiteral("copy"), {ScreenUtils::du(60), ScreenUtils::du(60)},
                             ImageUtil::Fit::Contain);
    copyButton->setObjectName(QStringLiteral("mnemonicCopy"));
    copyButton->setToolTip(QStringLiteral("Copy"));
    Clickable::attach(copyButton, [this] { copy(); });
    column->addWidget(copyButton, 0, Qt::AlignHCenter);
}

void MnemonicWidget::copy() {
    // The dialog goes first; what follows must not reach into it.
    const QString phrase = CommonInfoHelper::instance().mnemonic;
    const bool create = isCreate;
    const auto onCopied = m_onCopied;
    if (Navigator* navigator = navigatorKey.currentState()) navigator->pop();
    putSecretOnClipboard(phrase);
    if (!create) {
        Toast::showSuccessToast();
        return;
    }
    if (onCopied) onCopied(phrase);
}
