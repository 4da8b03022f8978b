/*
 * Collects a short code in an invisible line edit and paints its characters as separate cells.
 * Typed and pasted text both end in the line edit, whose textChanged repaints the cells and, at
 * full length, starts a short timer that emits completed(). An event filter on the line edit
 * suppresses its own painting and turns the long press, the context menu and the paste key into
 * offerPaste().
 */
#include "ui/screens/login/code_field.h"

#include "platform/scheduler.h"
#include "ui/screens/login/paste_code_dialog.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

const int cellWidth = ScreenUtils::px(80);
const int cellHeight = ScreenUtils::px(90);
const int gap = 12;

} // namespace

CodeField::CodeField(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("codeField"));
    // Six cells have five gaps between them: with cells 80 pixels wide that is 6 * 80 + 5 * 12 =
    // 540.
    setFixedSize(length * cellWidth + (length - 1) * gap, cellHeight);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("codeInput"));
    m_input->setAccessibleName(QStringLiteral("Referral code"));
    m_input->setMaxLength(length);
    // A hint only: any characters are accepted.
    m_input->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    m_input->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_input->installEventFilter(this);
    setFocusProxy(m_input);
    connect(m_input, &QLineEdit::textChanged, this, &CodeField::onTextChanged);
}

// Both timer callbacks capture this, so neither may fire after the field is gone.
CodeField::~CodeField() {
    cancel(m_completeTimer);
    cancel(m_longPressTimer);
}

QString CodeField::text() const {
    return m_input->text();
}

void CodeField::cancel(std::shared_ptr<ScheduledTimer>& timer) {
    if (timer) timer->cancel();
    timer.reset();
}

// Each change drops the pending timer, so deleting a character 100 ms after the sixth means no
// signal for that code. A full code also gives up focus, which removes the active border.
void CodeField::onTextChanged(const QString& text) {
    cancel(m_completeTimer);
    update();
    if (text.size() < length) return;
    m_input->clearFocus();
    m_completeTimer = Scheduler::instance().singleShot(completeDelayMs, this, [this] {
        m_completeTimer.reset();
        const QString code = m_input->text();
        if (code.size() == length) Q_EMIT completed(code);
    });
}

void CodeField::offerPaste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) return;
    // Trimming comes before cutting, so leading blanks use up no cells: "  12345678" gives
    // "123456".
    const QString code = mime->text().trimmed().left(length);
    QPointer<CodeField> self(this);
    PasteCodeDialog::show(code, [self, code] {
        if (self) self->m_input->setText(code);
    });
}

bool CodeField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_input) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // The cells are drawn by the field; the input only takes the keys.
        return true;
    // Only starts the timer and then breaks, so the input still gets the press. A release before
    // 500 ms cancels it.
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            cancel(m_longPressTimer);
            m_longPressTimer = Scheduler::instance().singleShot(longPressMs, this, [this] {
                m_longPressTimer.reset();
                offerPaste();
            });
        }
        break;
    case QEvent::MouseButtonRelease: cancel(m_longPressTimer); break;
    // Returning true keeps the line edit's own menu from opening.
    case QEvent::ContextMenu: offerPaste(); return true;
    case QEvent::KeyPress:
        // Pasting goes through the same trimmed, confirmed path as the long press.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            offerPaste();
            return true;
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: update(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void CodeField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The input covers all the cells, so a click on any of them reaches it.
    m_input->setGeometry(rect());
}

void CodeField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString code = m_input->text();
    // The active cell is the next to fill: two characters give index 2, and six are held at index
    // 5. Without focus, -1 matches no cell.
    const int active = m_input->hasFocus() ? std::min<int>(code.size(), length - 1) : -1;
    QFont font = p.font();
    font.setPixelSize(ScreenUtils::px(36));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    for (int i = 0; i < length; ++i) {
        // The inset of 1 leaves room for the outer half of the 2-wide border, which would
        // otherwise be clipped at the edges.
        const QRectF cell(i * (cellWidth + gap) + 1, 1, cellWidth - 2, cellHeight - 2);
        QPainterPath path;
        path.addRoundedRect(cell, 10, 10);
        p.fillPath(path, Theme::white);
        const QColor border = i == active            ? Theme::brand
                              : i < int(code.size()) ? Theme::outline
                                                     : Theme::inactive;
        p.setPen(QPen(border, 2));
        p.drawPath(path);
        if (i < code.size()) {
            p.setPen(Theme::black);
            p.drawText(cell, Qt::AlignCenter, code.mid(i, 1));
        }
    }
}
