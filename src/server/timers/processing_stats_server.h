#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

template <typename T> class PollingPattern;

// Polls the daemon's processing statistics. Unlike the shared pollers each object has its
// own timer: a screen makes one, starts it when it opens and stops it when it closes
// (destroying the object stops it too).
class ProcessingStatsServer {
public:
    static constexpr int periodMs = 360 * 1000;
    // Full bar height: 170 design units at the fixed layout scale, in logical pixels.
    static constexpr double fullBarHeight = 127.8935185185185;

    struct PendingCounts {
        qint64 pegins = 0;
        qint64 pegouts = 0;
    };
    struct DailyCount {
        QString date;
        qint64 totalCount = 0;
    };
    struct WeekStats {
        qint64 totalProcessed = 0;
        qint64 weeklyNew = 0;
        QList<DailyCount> dailyStats; // in the reply's order
    };

    ProcessingStatsServer();
    ~ProcessingStatsServer();

    // The processing statistics: the run's result map unchanged, at once and then once per
    // period. A view reads what it shows with readPending or readWeek (through typedDelivery).
    void startGetProcessingStats(QObject* owner, std::function<void(const QVariantMap&)> callback);
    void stopTimer();
    bool isActive() const;

    // Each reader throws PayloadError on a payload of another shape.
    static PendingCounts readPending(const QVariantMap& stats);
    static WeekStats readWeek(const QVariantMap& stats);

    // The largest count, from a sorted copy (the list is not reordered); 0 for no days.
    static qint64 getLargestUtxo(const QList<DailyCount>& dailyStats);
    // Bar height in logical pixels: the largest day gets the full height, a day of 0 none.
    // With no largest count to scale against the height is 0.
    static double getHight(qint64 count, qint64 largest);
    // "Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun" for an ISO 8601 date or date-time;
    // throws PayloadError for other text.
    static QString getEEEE(const QString& date);

private:
    static QCoro::Task<QVariantMap> _getProcessingStats();

    std::unique_ptr<PollingPattern<QVariantMap>> m_slot;
};
