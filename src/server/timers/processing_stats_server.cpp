/*
 * Polls the daemon every 360 seconds for processing statistics and turns a reply into counts, bar
 * heights and weekday labels. Each object owns its slot, so stopping one leaves the timers of the
 * others running. The readers and chart helpers are static and keep no state: readWeek gives the
 * days, getLargestUtxo the scale over them, and getHight and getEEEE the bar and label of a single
 * day.
 */
#include "server/timers/processing_stats_server.h"

#include "common/payload_error.h"
#include "network/apis/operator_api_service.h"
#include "network/apis/payload_reader.h"
#include "server/timers/polling_pattern.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>

// The empty StopsTimer means that no reply ends the polling by its content.
ProcessingStatsServer::ProcessingStatsServer()
    : m_slot(std::make_unique<PollingPattern<QVariantMap>>(
          periodMs, &_getProcessingStats, PollingPattern<QVariantMap>::StopsTimer{},
          "ProcessingStatsServer")) {}

// Defined here because unique_ptr needs the complete PollingPattern to destroy it, and the header
// only declares that type.
ProcessingStatsServer::~ProcessingStatsServer() = default;

void ProcessingStatsServer::startGetProcessingStats(
    QObject* owner, std::function<void(const QVariantMap&)> callback) {
    m_slot->start(owner, std::move(callback));
}

void ProcessingStatsServer::stopTimer() {
    m_slot->stopTimer();
}

bool ProcessingStatsServer::isActive() const {
    return m_slot->isActive();
}

ProcessingStatsServer::PendingCounts ProcessingStatsServer::readPending(const QVariantMap& stats) {
    const QVariantMap pending = PayloadReader::object(stats, QStringLiteral("pending"));
    return {PayloadReader::count(pending, QStringLiteral("pegin_count")),
            PayloadReader::count(pending, QStringLiteral("pegout_count"))};
}

ProcessingStatsServer::WeekStats ProcessingStatsServer::readWeek(const QVariantMap& stats) {
    const QString totalCount = QStringLiteral("total_count");
    WeekStats week;
    week.totalProcessed = PayloadReader::count(
        PayloadReader::object(stats, QStringLiteral("total_processed")), totalCount);
    week.weeklyNew = PayloadReader::count(
        PayloadReader::object(stats, QStringLiteral("weekly_new")), totalCount);
    for (const QVariant& entry : PayloadReader::list(stats, QStringLiteral("daily_stats"))) {
        // toMap() would turn a string or a number into an empty map without an error, so the type
        // is checked first.
        if (entry.metaType().id() != QMetaType::QVariantMap)
            throw PayloadError("a \"daily_stats\" entry is not an object");
        const QVariantMap day = entry.toMap();
        week.dailyStats.append({PayloadReader::text(day, QStringLiteral("date")),
                                PayloadReader::count(day, totalCount)});
    }
    return week;
}

qint64 ProcessingStatsServer::getLargestUtxo(const QList<DailyCount>& dailyStats) {
    // last() must not be called on an empty list.
    if (dailyStats.isEmpty()) return 0;
    QList<DailyCount> sorted = dailyStats;
    // Ascending order puts the largest count last: 3, 9, 5 becomes 3, 5, 9 and gives 9.
    std::stable_sort(sorted.begin(), sorted.end(), [](const DailyCount& a, const DailyCount& b) {
        return a.totalCount < b.totalCount;
    });
    return sorted.last().totalCount;
}

double ProcessingStatsServer::getHight(qint64 count, qint64 largest) {
    // When each day is 0 the largest is 0 too, and the formula below would give NaN instead of a
    // height.
    if (count == 0 || largest == 0) return 0;
    // With a largest count of 8, a day of 2 gets a quarter of the full height, about 31.97.
    return double(count) * (fullBarHeight / double(largest));
}

QString ProcessingStatsServer::getEEEE(const QString& date) {
    // A moment with an offset is a UTC instant; one without is the day as written.
    const QDateTime moment = QDateTime::fromString(date, Qt::ISODateWithMs);
    // The offset can move the day: 2024-05-06T23:30:00-02:00 is 01:30 UTC on 7 May and gives
    // "Tues", while the same text without an offset stays on 6 May and gives "Mon".
    const QDate day = !moment.isValid()                    ? QDate::fromString(date, Qt::ISODate)
                      : moment.timeSpec() == Qt::LocalTime ? moment.date()
                                                           : moment.toUTC().date();
    if (!day.isValid())
        throw PayloadError(QStringLiteral("not a date: %1").arg(date).toStdString());
    // The locale is fixed because the comparisons below need English names whatever the system
    // language is.
    const QString name = QLocale(QStringLiteral("en_US")).toString(day, QStringLiteral("dddd"));
    if (name == QLatin1String("Tuesday")) return QStringLiteral("Tues");
    if (name == QLatin1String("Thursday")) return QStringLiteral("Thur");
    return name.left(3);
}

QCoro::Task<QVariantMap> ProcessingStatsServer::_getProcessingStats() {
    OperatorApiService api;
    co_return co_await api.getProcessingStats();
}
