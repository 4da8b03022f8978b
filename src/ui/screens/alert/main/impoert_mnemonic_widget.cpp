/*
 * Takes a phrase by paste key and shows it in a grid of numbered cells. The event filter on m_grid
 * spots the key and calls readClipboard(), which keeps the split words for the cells and the raw
 * text for the callback; redraw() then fills the cells. confirm() closes the dialog and passes the
 * raw text on.
 */
#include "ui/screens/alert/main/impoert_mnemonic_widget.h"

#include "common/pasted_phrase.h"
#include "platform/logging.h"
#include "ui/ui_utils/chip.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/pill_button.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"
#include "ui/widgets/open_dialog.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace {

// V with Control or Meta held: Ctrl-V on Linux; on macOS Qt reports Command as Control.
bool isPasteKey(const QKeyEvent* key) {
    // Further modifiers do not rule the key out: Ctrl+Shift+V counts as well.
    return key->key() == Qt::Key_V && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

ImpoertMnemonicWidget::ImpoertMnemonicWidget(std::function<void(const QString&)> onConfirm,
                                             QWidget* parent)
    : Card({900, 0},
           {ScreenUtils::px(50), ScreenUtils::px(40), ScreenUtils::px(50), ScreenUtils::px(40)},
           parent),
      m_onConfirm(std::move(onConfirm)) {
    setObjectName(QStringLiteral("impoertMnemonicWidget"));
    QVBoxLayout* column = this->column();
    column->setSpacing(ScreenUtils::px(24));
    auto* heading = new QLabel(QStringLiteral("Paste your phrases here"));
    heading->setObjectName(QStringLiteral("importHeading"));
    Theme::setFont(heading, ScreenUtils::px(36), QFont::DemiBold);
    column->addWidget(heading);

    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("importGrid"));
    m_grid->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(m_grid, "pasteArea");
    m_grid->setFocusPolicy(Qt::ClickFocus);
    m_grid->setCursor(Qt::IBeamCursor);
    m_grid->setToolTip(QStringLiteral("Click here, then paste with Ctrl+V"));
    m_grid->installEventFilter(this);
    auto* cells = new QGridLayout(m_grid);
    cells->setContentsMargins(12, 12, 12, 12);
    cells->setSpacing(ScreenUtils::px(16));
    for (int i = 0; i < wordCount; ++i) {
        auto* cell = new Chip(QString(), Chip::Tone::Grey, ScreenUtils::px(24));
        cell->setObjectName(QStringLiteral("importCell%1").arg(i + 1));
        // Cells fill row by row: i = 4 lands in row 1, column 1, and is numbered 5.
        cells->addWidget(cell, i / 3, i % 3);
        m_cells << cell;
    }
    column->addWidget(m_grid);

    auto* confirmButton = new PillButton(QStringLiteral("Confirm"), PillButton::Tone::Primary,
                                         PillButton::Shape::Compact);
    confirmButton->setObjectName(QStringLiteral("importConfirm"));
    confirmButton->setIcon(ImageUtil::pixmap(QStringLiteral("Star")));
    // Without a focus policy the button leaves the keyboard focus on the grid when it is clicked.
    confirmButton->setFocusPolicy(Qt::NoFocus);
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    column->addWidget(confirmButton, 0, Qt::AlignHCenter);
    redraw();
}

bool ImpoertMnemonicWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_grid) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // The press is not consumed: it breaks out to the base class and still reaches the grid.
    case QEvent::MouseButtonPress: m_grid->setFocus(Qt::MouseFocusReason); break;
    case QEvent::ShortcutOverride:
        // The grid takes the paste key before any window shortcut does.
        if (isPasteKey(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress, and the
            // case below does the reading.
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
        Theme::setStyleProperty(m_grid, "focused", event->type() == QEvent::FocusIn);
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
    const QString text = mime->text();
    const std::optional<QStringList> parts = PastedPhrase::words(text, wordCount);
    // A text that words() turns down changes nothing, so a phrase pasted earlier stays on show and
    // can still be confirmed.
    if (!parts) return;
    m_words = *parts;
    m_phrase = text;
    redraw();
}

void ImpoertMnemonicWidget::confirm() {
    if (!m_confirm.begin()) return;
    // The phrase and the callback are copied before closeDialog(), so that the lines after it
    // touch no member of a widget that may be gone.
    const QString pasted = m_phrase;
    const auto onConfirm = m_onConfirm;
    closeDialog(this);
    // With nothing pasted the dialog still closes, but the callback does not run.
    if (!pasted.isEmpty() && onConfirm) onConfirm(pasted);
}

void ImpoertMnemonicWidget::redraw() {
    // Words appear only as a full set: before a paste the third cell reads "3.", afterwards "3."
    // and the third word.
    const bool filled = m_words.size() == wordCount;
    for (int i = 0; i < wordCount; ++i)
        m_cells[i]->setText(QString::number(i + 1) + QLatin1Char('.') +
                            (filled ? m_words.at(i) : QString()));
}
