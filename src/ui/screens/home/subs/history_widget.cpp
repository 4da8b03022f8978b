#include "ui/screens/home/subs/history_widget.h"

#include "common/detached.h"
#include "common/display_text.h"
#include "common/logging.h"
#include "common/number_format.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "platform/scheduler.h"
#include "ui/ui_utils/clickable.h"
#include "ui/ui_utils/image_util.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/text_label.h"
#include "ui/ui_utils/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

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

// Five cells of equal width.
QHBoxLayout* cells(const QList<QWidget*>& widgets) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QWidget* w : widgets)
        row->addWidget(w, 1);
    return row;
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
    list->addWidget(tabs, 0, Qt::AlignLeft);

    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("historyHead"));
    head->setAttribute(Qt::WA_StyledBackground);
    Theme::setRole(head, "tableHeader");
    QList<QWidget*> heads;
    for (const char* title : {"Status", "Type", "Amount", "Hash", "Time"})
        heads << textLabel(QString::fromLatin1(title), QStringLiteral("head") + title, 18, 600,
                           "muted");
    QHBoxLayout* headRow = cells(heads);
    headRow->setContentsMargins(ScreenUtils::px(24), ScreenUtils::px(16), ScreenUtils::px(24),
                                ScreenUtils::px(16));
    head->setLayout(headRow);
    list->addWidget(head);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::setRole(scroll, "plain");
    Theme::setRole(scroll->viewport(), "plain");
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("historyRows"));
    Theme::setRole(rows, "plain");
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(ScreenUtils::px(24), 0, ScreenUtils::px(24), 0);
    m_rows->setSpacing(0);
    m_rows->addStretch();
    scroll->setWidget(rows);
    list->addWidget(scroll, 1);
    column->addWidget(m_listArea, 1);

    redraw();
    m_statsServer.startGetProcessingStats(this, [this](const QVariantMap& r) { onStats(r); });
    startDetached(getHistoryList());
}

HistoryWidgetWidget::~HistoryWidgetWidget() {
    m_statsServer.stopTimer();
}

void HistoryWidgetWidget::onStats(const QVariantMap& reply) {
    if (isFailure(reply)) return;
    const ProcessingStatsServer::PendingCounts pending = ProcessingStatsServer::readPending(reply);
    m_pendingPegins = pending.pegins;
    m_pendingPegouts = pending.pegouts;
    redraw();
}

QCoro::Task<> HistoryWidgetWidget::getHistoryList() {
    m_tasks.clear();
    redrawRows();
    // Only the list of the latest load is shown, so a quick tab switch shows its own tab.
    const quint64 request = ++m_listRequest;
    const bool pegouts = m_tabIndex != 0;
    QPointer<HistoryWidgetWidget> self(this);
    OperatorApiService api;
    // Not `co_await (pegouts ? a() : b())`: GCC 12 frees the chosen task while it runs.
    QVariantMap reply;
    if (pegouts)
        reply = co_await api.getPegoutTasks();
    else
        reply = co_await api.getPeginTasks();
    if (!self || request != m_listRequest || isFailure(reply)) co_return;
    try {
        m_tasks = PendingTask::readTasks(reply);
    } catch (const PayloadError& e) {
        qCWarning(lcUi) << "history: task list not shown:" << e.what();
        co_return;
    }
    redrawRows();
}

void HistoryWidgetWidget::toggleExpanded() {
    m_expanded = !m_expanded;
    redraw();
    if (m_expanded) startDetached(getHistoryList());
    if (m_onExpandChanged) m_onExpandChanged(m_expanded);
}

void HistoryWidgetWidget::selectTab(int tabIndex) {
    m_tabIndex = tabIndex;
    redraw();
    startDetached(getHistoryList());
}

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
}

void HistoryWidgetWidget::redrawRows() {
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QString type = m_tabIndex != 0 ? QStringLiteral("Withdraw") : QStringLiteral("Deposit");
    const qint64 now = Scheduler::instance().nowMs();
    for (int i = 0; i < m_tasks.size(); ++i) {
        const PendingTask& task = m_tasks[i];
        // historyListItem
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("historyRow%1").arg(i));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);

        auto* status = new QWidget;
        auto* statusRow = new QHBoxLayout(status);
        statusRow->setContentsMargins(0, 0, 0, 0);
        statusRow->setSpacing(ScreenUtils::px(8));
        statusRow->addWidget(ImageUtil::sizeImage(QStringLiteral("pending_icon"),
                                                  {ScreenUtils::du(28), ScreenUtils::du(28)}));
        statusRow->addWidget(
            textLabel(QStringLiteral("Pending"), QStringLiteral("cellStatus"), 18));
        statusRow->addStretch();
        QHBoxLayout* line = cells({
            status,
            textLabel(type, QStringLiteral("cellType"), 18),
            textLabel(
                NumberFormat::withUnit(NumberFormat::formatSmallNumber(task.amount / 100000000.0)),
                QStringLiteral("cellAmount"), 18),
            textLabel(DisplayText::shortHash(task.txHash), QStringLiteral("cellHash"), 18),
            textLabel(DisplayText::ageText(task.updatedAt, now), QStringLiteral("cellTime"), 18),
        });
        line->setContentsMargins(0, ScreenUtils::px(22), 0, ScreenUtils::px(22));
        rowColumn->addLayout(line);
        auto* divider = new QFrame;
        Theme::setRole(divider, "divider");
        divider->setFixedHeight(1);
        rowColumn->addWidget(divider);
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
}
