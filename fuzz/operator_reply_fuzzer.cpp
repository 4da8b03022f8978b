// Reply bodies of the local operator daemon, decoded as the transport decodes them, then read
// by the pollers and the history view as their payloads.
#include "common/display_text.h"
#include "common/payload_error.h"
#include "common/result_map.h"
#include "fuzz_input.h"
#include "network/apis/operator_api_service.h"
#include "network/apis/pending_task.h"
#include "network/apis/pending_task_list.h"
#include "network/http/json_text.h"
#include "server/timers/balance_detail_server.h"
#include "server/timers/processing_stats_server.h"
#include "server/timers/revenue_server.h"
#include "server/timers/utxo_stats_server.h"

namespace {

// Runs one reader; a payload of another shape must end in PayloadError and nothing else.
template <typename Read> void readOrRefuse(Read read) {
    try {
        read();
    } catch (const PayloadError& e) {
        FUZZ_CHECK(*e.what() != '\0');
    }
}

constexpr qint64 kNowMs = 1714557600000; // 2024-05-01T10:00:00Z

void readPayload(const QVariantMap& payload) {
    readOrRefuse([&] { BalanceDetailServer::read(payload); });
    readOrRefuse([&] { RevenueServer::read(payload); });
    readOrRefuse([&] { UtxoStatsServer::read(payload); });
    readOrRefuse([&] { ProcessingStatsServer::readPending(payload); });
    readOrRefuse([&] {
        const ProcessingStatsServer::WeekStats week = ProcessingStatsServer::readWeek(payload);
        const qint64 largest = ProcessingStatsServer::getLargestUtxo(week.dailyStats);
        for (const ProcessingStatsServer::DailyCount& day : week.dailyStats) {
            const double height = ProcessingStatsServer::getHight(day.totalCount, largest);
            FUZZ_CHECK(!(height > ProcessingStatsServer::fullBarHeight + 1e-9));
            readOrRefuse([&] { ProcessingStatsServer::getEEEE(day.date); });
        }
    });
    readOrRefuse([&] {
        for (const PendingTask& task : PendingTask::readTasks(payload)) {
            DisplayText::shortHash(task.txHash);
            FUZZ_CHECK(DisplayText::ageText(task.updatedAt, kNowMs).endsWith(" age"));
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceQtLogging();
    return 0;
}

// A task list read straight from the body is exactly the one read from the decoded reply.
void sameTasksReadStraight(const QByteArray& text, const QVariantMap& result) {
    const std::optional<PendingTaskList> straight = PendingTaskList::readReply(text);
    if (!straight) return;
    FUZZ_CHECK(!isFailure(result));
    const PendingTaskList decoded = PendingTaskList::read(result);
    FUZZ_CHECK(decoded.size() == straight->size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const PendingTask a = decoded.at(i);
        const PendingTask b = straight->at(i);
        FUZZ_CHECK(a.txHash == b.txHash && a.updatedAt == b.updatedAt);
        FUZZ_CHECK(a.amount.has_value() == b.amount.has_value());
        FUZZ_CHECK(!a.amount || *a.amount == *b.amount || (*a.amount != *a.amount));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text = fuzzByteArray(data, size);
    const QVariant body = JsonText::decode(text);
    const QVariantMap result =
        OperatorApiService::responseDataIntercept(body, QStringLiteral("fuzz"));
    sameTasksReadStraight(text, result);
    if (isFailure(result)) return 0;
    // Success only for an object whose status is present and not false, and whose data is an
    // object or absent: then the result is that data.
    const QVariantMap reply = body.toMap();
    FUZZ_CHECK(body.metaType().id() == QMetaType::QVariantMap);
    const QVariant status = reply.value(QStringLiteral("status"));
    FUZZ_CHECK(!status.isNull());
    FUZZ_CHECK(status.metaType().id() != QMetaType::Bool || status.toBool());
    const QVariant payload = reply.value(QStringLiteral("data"));
    FUZZ_CHECK(payload.isNull() ? result.isEmpty() : result == payload.toMap());
    readPayload(result);
    return 0;
}
