#pragma once

#include "network/apis/pending_task_list.h"
#include "server/timers/processing_stats_server.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class HistoryTaskModel;
class QLabel;
class QTableView;
class ScheduledTimer;

// The panel of ongoing transactions shown while the operator runs: a bar with the pending
// deposit and withdrawal counts (refreshed by its own poller), and, expanded, the daemon's
// pending tasks of one tab, loaded when asked for and never by timer. The tasks are a table
// model under a view that lays out only the rows in sight, so a list of any length opens at
// once; while expanded, the view is repainted once a minute to keep the ages current.
class HistoryWidgetWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelWidth = 1070;     // design units
    static constexpr double collapsedHeight = 130; // design units
    static constexpr double expandedHeight = 800;  // design units

    explicit HistoryWidgetWidget(std::function<void(bool)> onExpandChanged,
                                 QWidget* parent = nullptr);
    ~HistoryWidgetWidget() override;

    bool expanded() const { return m_expanded; }
    // 0: "Deposit" (peg-in tasks), 1: "Withdraw" (peg-out tasks).
    int tabIndex() const { return m_tabIndex; }
    const PendingTaskList& tasks() const;

    // Empties the list, then loads the current tab's tasks.
    QCoro::Task<> getHistoryList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleExpanded();
    void selectTab(int tabIndex);
    void onStats(const std::optional<ProcessingStatsServer::PendingCounts>& pending);
    void redraw();

    std::function<void(bool)> m_onExpandChanged;
    bool m_expanded = false;
    int m_tabIndex = 0;
    HistoryTaskModel* m_model = nullptr;
    qint64 m_pendingPegins = 0;
    qint64 m_pendingPegouts = 0;
    quint64 m_listRequest = 0;
    ProcessingStatsServer m_statsServer;

    QLabel* m_sumText = nullptr;
    QLabel* m_peginText = nullptr;
    QLabel* m_pegoutText = nullptr;
    QLabel* m_arrow = nullptr;
    QWidget* m_listArea = nullptr;
    QWidget* m_tabs = nullptr;
    QLabel* m_depositTab = nullptr;
    QLabel* m_withdrawTab = nullptr;
    QTableView* m_table = nullptr;
    std::shared_ptr<ScheduledTimer> m_ageRepaint;
};
