#pragma once

#include "server/timers/processing_stats_server.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

// The right card of the dashboard: processed transactions in all, the ones added this week,
// and a bar per day. Its statistics poller is its own and ends with it.
class EarningWidget : public QWidget {
    Q_OBJECT
public:
    explicit EarningWidget(QWidget* parent = nullptr);
    ~EarningWidget() override;

private:
    struct Bar {
        QString count; // shown only on the tallest bars
        QString day;   // only the first and the seventh bar are named
        double height = 0;
    };

    void onStats(const std::optional<ProcessingStatsServer::WeekStats>& week);
    void redraw();

    qint64 m_totalProcessed = 0;
    qint64 m_weeklyNew = 0;
    QList<ProcessingStatsServer::DailyCount> m_dailyStats; // newest last
    qint64 m_largestDaily = 0;
    QList<Bar> m_bars;
    ProcessingStatsServer m_statsServer;

    QWidget* m_chart = nullptr;
    QHBoxLayout* m_barRow = nullptr;
    QLabel* m_totalText = nullptr;
    QLabel* m_weekText = nullptr;
};
