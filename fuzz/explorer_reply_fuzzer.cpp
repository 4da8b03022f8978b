// Replies of the block explorer's address API and of the price service.
#include "common/payload_error.h"
#include "fuzz_input.h"
#include "network/apis/explorer_reply.h"
#include "network/apis/payload_reader.h"
#include "network/http/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QVariant body = JsonText::decode(fuzzByteArray(data, size));
    try {
        const qint64 satoshis = ExplorerReply::balance(body, QStringLiteral("main"));
        // A balance read back is the decimal text it came from, apart from leading zeros.
        const QString text = body.toMap().value(QStringLiteral("balance")).toString();
        FUZZ_CHECK(text.toLongLong() == satoshis);
        FUZZ_CHECK(satoshis >= 0);
        ExplorerReply::total(satoshis, satoshis, satoshis);
    } catch (const ExplorerReply::Error&) {
    }
    try {
        // The balance view's dollar value reads "USD" of the price reply.
        PayloadReader::number(ExplorerReply::prices(body), QStringLiteral("USD"));
    } catch (const ExplorerReply::Error&) {
    } catch (const PayloadError&) {
    }
    return 0;
}
