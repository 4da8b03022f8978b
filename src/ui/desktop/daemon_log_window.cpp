/*
 * Polls the log through m_tail, once at construction and then on a periodic timer, and shows what
 * it returns in a read-only view. follow() reads a chunk, present() decides whether the view stays
 * at its end, and append() turns the text into blocks. m_hasLines and m_openLine carry the state
 * of the last line from one chunk to the next, so a line that arrives in two reads is joined.
 */
#include "ui/desktop/daemon_log_window.h"

#include "platform/scheduler.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

DaemonLogWindow::DaemonLogWindow(const QString& logPath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tail(logPath) {
    setObjectName(QStringLiteral("daemonLogWindow"));
    setWindowTitle(QStringLiteral("Daemon log"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(defaultSize);

    auto* column = new QVBoxLayout(this);
    m_where = new QLabel(this);
    m_where->setObjectName(QStringLiteral("daemonLogPath"));
    m_where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_where);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("daemonLogText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // One block per line: older lines drop off the top as new ones arrive.
    m_text->setMaximumBlockCount(FileTail::defaultMaxLines);
    column->addWidget(m_text, 1);

    // This first read fills the window before the first timer tick and, as the path label is still
    // empty, sets that too.
    follow();
    m_timer = Scheduler::instance().periodic(followPeriodMs, this, [this] { follow(); });
}

DaemonLogWindow::~DaemonLogWindow() {
    if (m_timer) m_timer->cancel();
}

void DaemonLogWindow::follow() {
    const bool existed = m_tail.exists();
    const FileTail::Chunk chunk = m_tail.read();
    if (chunk.restart || !chunk.text.isEmpty()) present(chunk);
    if (existed != m_tail.exists() || m_where->text().isEmpty()) showWhere();
}

void DaemonLogWindow::present(const FileTail::Chunk& chunk) {
    // The bar is read before the text changes: new blocks move its maximum, and a view that stood
    // at the end would no longer compare equal.
    QScrollBar* bar = m_text->verticalScrollBar();
    // Follow the end unless the reader has scrolled up to look at something.
    const bool atEnd = chunk.restart || bar->value() == bar->maximum();
    const int kept = bar->value();
    if (chunk.restart) {
        m_text->clear();
        m_hasLines = false;
        m_openLine = false;
    }
    append(chunk.text);
    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(kept);
}

void DaemonLogWindow::append(QString text) {
    if (text.isEmpty()) return;
    // A line break that ends the text closes its last line; an empty block would count as
    // one of the lines kept.
    const bool closesLine = text.endsWith(QLatin1Char('\n'));
    if (closesLine) text.chop(1);
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    // For example "a\nb" leaves "b" open, so a following "c\n" makes it "bc" and closes it; the
    // next "d" then starts a new block.
    if (m_hasLines && !m_openLine) cursor.insertBlock();
    cursor.insertText(text);
    m_hasLines = true;
    m_openLine = !closesLine;
}

void DaemonLogWindow::showWhere() {
    m_where->setText(m_tail.exists()
                         ? m_tail.path()
                         : QStringLiteral("No log at %1 yet: the daemon writes it once it runs.")
                               .arg(m_tail.path()));
}
