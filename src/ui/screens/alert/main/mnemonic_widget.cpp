/*
 * Shows the phrase held by CommonInfoHelper as numbered cells and copies it to the clipboard on
 * request. The words are split once, when the card is built, while copy() reads the phrase again
 * at the moment it runs. m_isCreate decides whether a close icon is built and whether copying ends
 * in the callback or in a toast.
 */
#include "ui/screens/alert/main/mnemonic_widget.h"

#include "common/common_info_helper.h"
#include "common/toast.h"
#include "ui/ui_utils/chip.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// split() keeps empty parts: two spaces in a row would give a cell with a number alone, and an
// empty phrase a single cell reading "1.".
MnemonicWidget::MnemonicWidget(bool isCreate, std::function<void(const QString&)> onCopied,
                               QWidget* parent)
    : Card({900, 0},
           {ScreenUtils::px(50), ScreenUtils::px(40), ScreenUtils::px(50), ScreenUtils::px(40)},
           parent),
      m_isCreate(isCreate), m_words(CommonInfoHelper::instance().mnemonic.split(QLatin1Char(' '))),
      m_onCopied(std::move(onCopied)) {
    setObjectName(QStringLiteral("mnemonicWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(ScreenUtils::px(20));

    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Your secret phrases"));
    heading->setObjectName(QStringLiteral("mnemonicHeading"));
    Theme::setFont(heading, ScreenUtils::px(36), QFont::DemiBold);
    top->addWidget(heading, 1);
    if (!isCreate) {
        QLabel* close = ImageUtil::sizeImage(QStringLiteral("Close"), {30, 30});
        close->setObjectName(QStringLiteral("mnemonicClose"));
        Clickable::attach(
            close, [this] { closeDialog(this); }, QStringLiteral("Close"));
        top->addWidget(close, 0, Qt::AlignTop | Qt::AlignRight);
    }
    column->addLayout(top);

    auto* warning = new QLabel(QStringLiteral("Do not share this with anyone."));
    warning->setObjectName(QStringLiteral("mnemonicWarning"));
    Theme::setRole(warning, "error");
    Theme::setFont(warning, ScreenUtils::px(24));
    column->addWidget(warning);

    auto* grid = new QGridLayout;
    grid->setSpacing(ScreenUtils::px(16));
    // The number of cells follows the phrase, three to a row: index 11 goes to row 3, column 2,
    // and is numbered 12.
    for (int i = 0; i < m_words.size(); ++i) {
        auto* cell = new Chip(QString::number(i + 1) + QLatin1Char('.') + m_words.at(i),
                              Chip::Tone::Grey, ScreenUtils::px(24));
        cell->setObjectName(QStringLiteral("mnemonicWord%1").arg(i + 1));
        grid->addWidget(cell, i / 3, i % 3);
    }
    column->addLayout(grid);

    QLabel* copyButton =
        ImageUtil::sizeImage(QStringLiteral("copy"), {ScreenUtils::du(60), ScreenUtils::du(60)},
                             ImageUtil::Fit::Contain);
    copyButton->setObjectName(QStringLiteral("mnemonicCopy"));
    copyButton->setToolTip(QStringLiteral("Copy"));
    Clickable::attach(
        copyButton, [this] { copy(); }, QStringLiteral("Copy secret phrases"));
    column->addWidget(copyButton, 0, Qt::AlignHCenter);
}

void MnemonicWidget::copy() {
    // When begin() refuses, the dialog stays open and the clipboard is left as it was.
    if (!m_copy.begin()) return;
    // The dialog goes first; what follows must not reach into it.
    const QString phrase = CommonInfoHelper::instance().mnemonic;
    const bool create = m_isCreate;
    // The local copy also keeps the callable alive while it runs, even if the widget and its
    // member are destroyed by then.
    const auto onCopied = m_onCopied;
    closeDialog(this);
    // Plain text that stays: at the next start the operator pastes it to import the wallet.
    QGuiApplication::clipboard()->setText(phrase);
    // Outside create mode a callback is ignored even if one was given; in create mode an empty one
    // is skipped.
    if (!create) {
        Toast::showSuccessToast();
        return;
    }
    if (onCopied) onCopied(phrase);
}
