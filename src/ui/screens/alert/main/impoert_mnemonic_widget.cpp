#include "ui/screens/alert/main/impoert_mnemonic_widget.h"

#include "common/logging.h"
#include "routing/navigator.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// V with Control or Meta held: Ctrl-V on Linux; on macOS Qt reports Command as Control.
bool isPasteKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_V && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

ImpoertMnemonicWidget::ImpoertMnemonicWidget(std::function<void(const QString&)> onConfirm,
                                             QWidget* parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm)) {
    setObjectName(QStringLiteral("impoertMnemonicWidget"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#impoertMnemonicWidget{background:white; border-radius:%1px;}"
                                 "#importGrid{border:2px solid #E6E6E6; border-radius:12px;}"
                                 "#importGrid[focused=\"true\"]{border-color:#FFDF00;}"
                                 "QLabel[role=\"word\"]{background:#F2F2F7; border-radius:8px;"
                                 " padding:8px 12px; font-size:%2px;}")
                      .arg(ScreenUtils::px(40))
                      .arg(ScreenUtils::px(24)));
    setFixedWidth(ScreenUtils::px(900));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ScreenUtils::px(50), ScreenUtils::px(40), ScreenUtils::px(50),
                               ScreenUtils::px(40));
    column->setSpacing(ScreenUtils::px(24));
    auto* heading = new QLabel(QStringLiteral("Paste your phrases here"));
    heading->setObjectName(QStringLiteral("importHeading"));
    heading->setStyleSheet(
        QStringLiteral("font-size:%1px; font-weight:600;").arg(ScreenUtils::px(36)));
    column->addWidget(heading);

    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("importGrid"));
    m_grid->setAttribute(Qt::WA_StyledBackground);
    m_grid->setFocusPolicy(Qt::ClickFocus);
    m_grid->setCursor(Qt::IBeamCursor);
    m_grid->setToolTip(QStringLiteral("Click here, then paste with Ctrl+V"));
    m_grid->installEventFilter(this);
    auto* cells = new QGridLayout(m_grid);
    cells->setContentsMargins(12, 12, 12, 12);
    cells->setSpacing(ScreenUtils::px(16));
    for (int i = 0; i < wordCount; ++i) {
        auto* cell = new QLabel;
        cell->setObjectName(QStringLiteral("importCell%1").arg(i + 1));
        cell->setProperty("role", QStringLiteral("word"));
        cell->setTextFormat(Qt::PlainText);
        cells->addWidget(cell, i / 3, i % 3);
        m_cells << cell;
    }
    column->addWidget(m_grid);

    auto* confirmButton = new QPushButton(QStringLiteral("Confirm"));
    confirmButton->setObjectName(QStringLiteral("importConfirm"));
    confirmButton->setIcon(ImageUtil::pixmap(QStringLiteral("Star")));
    confirmButton->setCursor(Qt::PointingHandCursor);
    confirmButton->setFocusPolicy(Qt::NoFocus);
    confirmButton->setStyleSheet(
        QStringLiteral("QPushButton{background:#FFDF00; border:none; border-radius:%1px;"
                       " padding:%2px %3px; font-size:%4px; font-weight:600;}")
            .arg(ScreenUtils::px(30))
            .arg(ScreenUtils::px(16))
            .arg(ScreenUtils::px(60))
            .arg(ScreenUtils::px(26)));
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    column->addWidget(confirmButton, 0, Qt::AlignHCenter);
    redraw();
}

bool ImpoertMnemonicWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_grid) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: m_grid->setFocus(Qt::MouseFocusReason); break;
    case QEvent::ShortcutOverride:
        // The grid takes the paste key before any window shortcut does.
        if (isPasteKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (isPasteKey(static_cast<QKeyEvent*>(event))) {
            readClipboard();
            return true;
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        m_grid->setProperty("focused", event->type() == QEvent::FocusIn);
        m_grid->style()->unpolish(m_grid);
        m_grid->style()->polish(m_grid);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ImpoertMnemonicWidget::readClipboard() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText() || mime->text().isEmpty()) {
        qCInfo(lcUi) << "Clipboard is empty or contains non-text data.";
        return;
    }
    // Kept exactly as pasted: a stray space or newline changes the derived keys, and the
    // address check then says so.
    const QString text = mime->text();
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != wordCount) return;
    words = parts;
    phrase = text;
    redraw();
}

void ImpoertMnemonicWidget::confirm() {
    const QString pasted = phrase;
    const auto onConfirm = m_onConfirm;
    if (Navigator* navigator = navigatorKey.currentState()) navigator->pop();
    if (!pasted.isEmpty() && onConfirm) onConfirm(pasted);
}

void ImpoertMnemonicWidget::redraw() {
    const bool filled = words.size() == wordCount;
    for (int i = 0; i < wordCount; ++i)
        m_cells[i]->setText(QString::number(i + 1) + QLatin1Char('.') +
                            (filled ? words.at(i) : QString()));
}
