/*
 * Writes the request through JsonText::object, which keeps the member order; params is spliced in
 * unchecked, and the id is constant.
 */
#include "network/http/json_rpc_envelope.h"

#include "network/http/json_text.h"

QByteArray JsonRpcEnvelope::build(const QString& method, const QByteArray& params) {
    return JsonText::object({
        {QStringLiteral("jsonrpc"), JsonText::value(QStringLiteral("2.0"))},
        {QStringLiteral("method"), JsonText::value(method)},
        {QStringLiteral("params"), params},
        {QStringLiteral("id"), QByteArrayLiteral("1")},
    });
}
