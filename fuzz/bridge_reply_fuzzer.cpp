// Reply bodies of the bridge's JSON-RPC service, decoded as the transport decodes them, then
// read by the home screen and the pollers.
#include "common/payload_error.h"
#include "fuzz_input.h"
#include "network/apis/bridge_limits.h"
#include "network/apis/bridge_reply.h"
#include "network/http/json_text.h"
#include "server/timers/operator_info_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QVariant body = JsonText::decode(fuzzByteArray(data, size));
    try {
        BridgeReply::wholeBody(body);
    } catch (const BridgeReply::Error&) {
    }
    try {
        const QVariantMap result = BridgeReply::objectResult(body);
        try {
            OperatorInfoServer::read(result);
        } catch (const PayloadError&) {
        }
        try {
            const BridgeLimits limits = BridgeLimits::read(result);
            FUZZ_CHECK(result.contains(QStringLiteral("min_pegin_amount")) ||
                       limits.minPegin == BridgeLimits().minPegin);
        } catch (const PayloadError&) {
        }
    } catch (const BridgeReply::Error& e) {
        FUZZ_CHECK(!e.text().isEmpty());
    }
    try {
        const std::optional<BridgeReply::StakeRecord> record = BridgeReply::firstStakeRecord(body);
        // A deposit the bridge holds is never negative.
        FUZZ_CHECK(!record || !record->amount || *record->amount >= 0);
    } catch (const BridgeReply::Error& e) {
        FUZZ_CHECK(!e.text().isEmpty());
    }
    return 0;
}
