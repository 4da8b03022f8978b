/*
 * Builds a panel with a bar of pending counts and a list area below it that opens and closes.
 * Members hold the counts, the open flag and the tab; handlers change them and then call redraw,
 * which carries them over to the widgets. Counts arrive from a poller, while a coroutine fetches
 * the task list at construction, on opening and on a tab choice. Each fetch takes a number, and a
 * reply whose number is no longer the latest is dropped.
 */
#include "ui/screens/home/subs/history_widget.h"

#include "common/detached.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "server/timers/polled_value.h"
#include "ui/screens/home/subs/history_header.h"
#include "ui/screens/home/subs/history_row_delegate.h"
#include "ui/screens/home/subs/history_task_model.h"
#include "ui/ui_utils/accessibility.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTableView>

namespace {

// A count under its grey label, right-aligned in the header bar.
QWidget* counter(const QString& label, const QString& name, QLabel*& value) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(textLabel(label, name + QStringLiteral("Title"), 20, 500, "muted"));
    value = textLabel(QStringLiteral("0"), name, 35, 700);
    column->addWidget(value);
    return box;
}

} // namespace

HistoryWidgetWidget::HistoryWidgetWidget(std::function<void(bool)> onExpandChanged, QWidget* parent)
    : QWidget(parent), m_onExpandChanged(std::move(onExpandChanged)) {
    setObjectName(QStringLiteral("historyWidget"));
    setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(this, "card");
    setFixedWidth(ScreenUtils::px(panelWidth));
    const int pad = ScreenUtils::px(36);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(pad, 0, pad, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("historyBar"));
    bar->setFixedHeight(ScreenUtils::px(collapsedHeight));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addWidget(
        counter(QStringLiteral("Ongoing transaction"), QStringLiteral("pendingSum"), m_sumText));
    barRow->addStretch();
    barRow->addWidget(
        counter(QStringLiteral("Deposit"), QStringLiteral("pendingPegins"), m_peginText));
    barRow->addSpacing(ScreenUtils::px(60));
    barRow->addWidget(
        counter(QStringLiteral("Withdraw"), QStringLiteral("pendingPegouts"), m_pegoutText));
    barRow->addSpacing(ScreenUtils::px(60));
    m_arrow = new QLabel;
    m_arrow->setObjectName(QStringLiteral("historyArrow"));
    m_arrow->setFixedSize(ScreenUtils::px(40), ScreenUtils::px(40));
    m_arrow->setScaledContents(true);
    Clickable::attach(m_arrow, [this] { toggleExpanded(); });
    barRow->addWidget(m_arrow);
    column->addWidget(bar);

    // historyListWidget: the tabs, the column heads and the rows.
    m_listArea = new QWidget;
    m_listArea->setObjectName(QStringLiteral("historyListWidget"));
    auto* list = new QVBoxLayout(m_listArea);
    list->setContentsMargins(0, 0, 0, pad);
    list->setSpacing(ScreenUtils::px(20));

    auto* tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("historyTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(tabs, "tabPill");
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(0);
    m_depositTab = textLabel(QStringLiteral("Deposit"), QStringLiteral("tabDeposit"), 20, 600);
    m_withdrawTab = textLabel(QStringLiteral("Withdraw"), QStringLiteral("tabWithdraw"), 20, 600);
    for (QLabel* tab : {m_depositTab, m_withdrawTab}) {
        tab->setAlignment(Qt::AlignCenter);
        tab->setFixedSize(ScreenUtils::px(180), ScreenUtils::px(56));
        tabRow->addWidget(tab);
    }
    Clickable::attach(m_depositTab, [this] { selectTab(0); });
    Clickable::attach(m_withdrawTab, [this] { selectTab(1); });
    Accessibility::setRole(m_depositTab, QAccessible::PageTab);
    Accessibility::setRole(m_withdrawTab, QAccessible::PageTab);
    Accessibility::setRole(tabs, QAccessible::PageTabList);
    // Tab reaches the selected tab; the arrow keys go to the other one and select it.
    tabs->installEventFilter(this);
    // Key presses that a focused tab label ignores go on to this parent widget, which is why one
    // filter here serves both tabs. The pointer is kept so that eventFilter can recognise it.
    m_tabs = tabs;
    list->addWidget(tabs, 0, Qt::AlignLeft);

    // The tasks: a table with its column heads, one fixed-height row per task.
    m_model = new HistoryTaskModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("historyList"));
    // A table to assistive clients, with the model's column heads as its headers.
    m_table->setAccessibleName(QStringLiteral("Transaction history"));
    // The header and the delegate use the same side inset and text size, which is what makes
    // titles and cells line up.
    m_table->setHorizontalHeader(new HistoryHeader(m_table));
    m_table->setItemDelegate(new HistoryRowDelegate(m_table));
    m_table->setModel(m_model);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setWordWrap(false);
    Theme::setRole(m_table, "plain");
    Theme::setRole(m_table->viewport(), "plain");
    Theme::setFont(m_table, ScreenUtils::px(HistoryRowDelegate::textSize));
    QHeaderView* rowHeads = m_table->verticalHeader();
    rowHeads->hide();
    rowHeads->setMinimumSectionSize(0);
    rowHeads->setSectionResizeMode(QHeaderView::Fixed);
    // Measured after the table's font is set above, as the row height depends on it. It is worked
    // out once, so a later font change needs it set again.
    rowHeads->setDefaultSectionSize(HistoryRowDelegate::rowHeight(m_table->font()));
    list->addWidget(m_table, 1);
    column->addWidget(m_listArea, 1);

    // Uses the labels, the arrow, the tabs and the list area, so it must come after they are made.
    redraw();
    m_statsServer.startGetProcessingStats(
        this, typedDelivery("ProcessingStatsServer", &ProcessingStatsServer::readPending,
                            [this](const auto& pending) { onStats(pending); }));
    startDetached(getHistoryList());
}

// The repaint callback uses the table, so its timer is cancelled here, before the child widgets
// are destroyed.
HistoryWidgetWidget::~HistoryWidgetWidget() {
    m_statsServer.stopTimer();
    if (m_ageRepaint) m_ageRepaint->cancel();
}

const PendingTaskList& HistoryWidgetWidget::tasks() const {
    return m_model->tasks();
}

void HistoryWidgetWidget::onStats(
    const std::optional<ProcessingStatsServer::PendingCounts>& pending) {
    // A poll without a value keeps the last known counts instead of showing zeros.
    if (!pending) return;
    m_pendingPegins = pending->pegins;
    m_pendingPegouts = pending->pegouts;
    redraw();
}

// Fetches the tasks of the tab chosen now and loads them if the panel still exists and no newer
// fetch has begun. If the deposit list is request 4 and a tab switch starts request 5, the late
// reply to 4 finds m_listRequest at 5 and is dropped. A failed reply leaves the list empty.
QCoro::Task<> HistoryWidgetWidget::getHistoryList() {
    m_model->clear();
    // Only the list of the latest load is shown, so a quick tab switch shows its own tab.
    const quint64 request = ++m_listRequest;
    // Fixed before the wait, so the reply is read as the kind that was asked for even if the tab
    // changes meanwhile.
    const bool pegouts = m_tabIndex != 0;
    QPointer<HistoryWidgetWidget> self(this);
    OperatorApiService api;
    // Not `co_await (pegouts ? a() : b())`: GCC 12 frees the chosen task while it runs.
    QVariantMap reply;
    if (pegouts)
        reply = co_await api.getPegoutTasks();
    else
        reply = co_await api.getPeginTasks();
    // self comes first: the widget may have been destroyed during the wait, and m_listRequest is
    // one of its members.
    if (!self || request != m_listRequest || isFailure(reply)) co_return;
    try {
        m_model->load(reply, pegouts);
    } catch (const PayloadError& e) {
        qCWarning(lcUi) << "history: task list not shown:" << e.what();
    }
}

// Opening fetches the list anew and starts the minute timer; closing ends the timer. The callback
// comes last, when the panel already has its new height.
void HistoryWidgetWidget::toggleExpanded() {
    m_expanded = !m_expanded;
    redraw();
    // Ages are worked out as rows are painted; minutes are the finest they show.
    if (m_ageRepaint) m_ageRepaint->cancel();
    m_ageRepaint.reset();
    // Repainting is enough to refresh the ages, because the model works out their text at each
    // request; no task is fetched again.
    if (m_expanded)
        m_ageRepaint = Scheduler::instance().periodic(60 * 1000, m_table->viewport(),
                                                      [this] { m_table->viewport()->update(); });
    if (m_expanded) startDetached(getHistoryList());
    if (m_onExpandChanged) m_onExpandChanged(m_expanded);
}

// Also reloads when the tab is already the chosen one, so a click on it refreshes the list.
void HistoryWidgetWidget::selectTab(int tabIndex) {
    m_tabIndex = tabIndex;
    redraw();
    startDetached(getHistoryList());
}

// Derives the panel's look from the open flag, the tab and the counts and changes none of them, so
// it can be called again after each change.
void HistoryWidgetWidget::redraw() {
    setFixedHeight(ScreenUtils::px(m_expanded ? expandedHeight : collapsedHeight));
    m_listArea->setVisible(m_expanded);
    const int numberSize = ScreenUtils::px(m_expanded ? 50 : 35);
    for (QLabel* number : {m_sumText, m_peginText, m_pegoutText})
        Theme::setFont(number, numberSize, QFont::Bold);
    m_sumText->setText(QString::number(m_pendingPegins + m_pendingPegouts));
    m_peginText->setText(QString::number(m_pendingPegins));
    m_pegoutText->setText(QString::number(m_pendingPegouts));
    const QString arrow = m_expanded ? QStringLiteral("up") : QStringLiteral("down");
    m_arrow->setPixmap(ImageUtil::pixmap(arrow));
    m_arrow->setProperty("image", arrow);
    Theme::setRole(m_depositTab, m_tabIndex == 0 ? "tabSelected" : "tab");
    Theme::setRole(m_withdrawTab, m_tabIndex != 0 ? "tabSelected" : "tab");
    // Named for what it does, as its picture shows it: a screen reader says the change.
    Accessibility::setName(m_arrow, m_expanded ? QStringLiteral("Hide transaction history")
                                               : QStringLiteral("Show transaction history"));
    Accessibility::setExpanded(m_arrow, m_expanded);
    for (QLabel* tab : {m_depositTab, m_withdrawTab}) {
        // True when both sides agree: with tab index 1, the withdraw label gives false == false,
        // so it is selected, and the deposit label gives true == false.
        const bool selected = (tab == m_depositTab) == (m_tabIndex == 0);
        Accessibility::setSelected(tab, selected);
        // Keeps one tab in the focus chain, so the Tab key does not stop at the other.
        tab->setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    }
}

// Moves between the tabs by arrow key. selectTab has already changed m_tabIndex when the focus is
// set, so the focus lands on the newly chosen tab.
bool HistoryWidgetWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tabs && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        // The keypad flag is let through because macOS sets it for arrow keys; with Ctrl, Shift or
        // Alt held the key is passed on.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Two tabs: either arrow goes to the other one.
            selectTab(m_tabIndex == 0 ? 1 : 0);
            (m_tabIndex == 0 ? m_depositTab : m_withdrawTab)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
