/*
 * A plain text edit that limits its own length, sets its own height and reports edits through a
 * callback. Settings go in through apply(), which also replaces the text, while each text change
 * refits the height. Typing and pasting both ask room() how much may still be added.
 */
#include "ui/ui_utils/text_field.h"

#include "ui/ui_utils/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <algorithm>

namespace {
constexpr int maxGrowingLines = 5;
// Line counts beyond this just fill the space the parent gives.
constexpr int fillLines = 10000;

QString cut(const QString& text, qint64 maxLength) {
    return maxLength > 0 && text.size() > maxLength ? text.left(maxLength) : text;
}
} // namespace

CustomTextField::CustomTextField(Params params, QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    Theme::setRole(this, "textField");
    setTabChangesFocus(true);
    // Connected before the first apply(), whose own text change must not be reported: m_applying
    // holds the callback back, so only later edits reach it.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!m_applying && m_params.onChanged) m_params.onChanged(toPlainText());
    });
    apply(params);
    // Until its screen names it, a field is called by its hint.
    setAccessibleName(params.hintText);
    // Moved last, as the lines above still read from params.
    m_params = std::move(params);
    fitHeight();
}

void CustomTextField::rebuild(Params params) {
    const QTextCursor before = textCursor();
    apply(params);
    m_params = std::move(params);
    const int length = toPlainText().size();
    QTextCursor cursor = textCursor();
    if (before.selectionStart() <= length) {
        cursor.setPosition(std::min(before.anchor(), length));
        cursor.setPosition(std::min(before.position(), length), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    setTextCursor(cursor);
}

void CustomTextField::apply(const Params& params) {
    m_applying = true;
    setFont(params.style);
    setPlaceholderText(params.hintText);
    // Without a valid colour the palette is left as it is.
    if (params.hintColor.isValid()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::PlaceholderText, params.hintColor);
        setPalette(palette);
    }
    setPlainText(::cut(params.text, params.maxLength));
    m_applying = false;
    m_params.lines = params.lines;
    QTextOption option = document()->defaultTextOption();
    // QPlainTextEdit has no alignment setting of its own, so it goes through the document's text
    // option; anything but centred becomes left.
    option.setAlignment(params.textAlign & Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
}

void CustomTextField::fitHeight() {
    if (m_params.lines && *m_params.lines >= fillLines) {
        // Undoes the limits an earlier setFixedHeight() may have left, so that the layout can
        // stretch the field.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    const int lineHeight = fontMetrics().lineSpacing();
    int lines = 1;
    if (m_params.lines) {
        lines = *m_params.lines;
    } else {
        // Counts lines after wrapping, so one long paragraph can grow the field. A block not laid
        // out yet reports 0 lines and counts as 1; seven lines give a height of five.
        int visualLines = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            visualLines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        lines = std::clamp(visualLines, 1, maxGrowingLines);
    }
    setFixedHeight(lines * lineHeight + 16 + 4);
}

// Selected characters count as free because the insertion replaces them: with a limit of 10, a
// full field and 3 selected, there is room for 3. A limit of 0 or less means none.
qint64 CustomTextField::room() const {
    if (m_params.maxLength <= 0) return std::numeric_limits<qint64>::max();
    const qint64 selected = textCursor().selectedText().size();
    return m_params.maxLength - toPlainText().size() + selected;
}

void CustomTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter never reaches the base class, so it cannot add a line.
        clearFocus();
        return;
    }
    // Only printable input is measured; Backspace, arrows and the like must still work in a full
    // field.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && room() < event->text().size())
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void CustomTextField::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const qint64 space = room();
    if (space <= 0) return;
    // Inserts what fits and drops the rest: at 8 of 10 characters, pasting "abcdef" adds "ab".
    // Formatting is lost, as only the text is taken.
    insertPlainText(source->text().left(int(std::min<qint64>(space, source->text().size()))));
}
