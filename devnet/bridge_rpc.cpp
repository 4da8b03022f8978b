/*
 * Turns one JSON-RPC 2.0 request body into one reply object. handle() checks the envelope and
 * settles the id, then call() picks the operation by method name while a local reader pulls typed
 * values out of the params. The reader does not stop at a bad value: it notes the first problem
 * and hands back a default, so a branch must read everything it needs and then test ok() before it
 * touches the state. The state answers with a DevnetResult, which the end of call() turns into
 * either a "result" or an "error" reply.
 */
#include "bridge_rpc.h"

#include "devnet_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <optional>

namespace devnet {
namespace {

// The id is written as given, so the caller must pass null when the request's own id is unknown or
// of a type that cannot be echoed.
QJsonObject errorReply(int code, const QString& message, const QJsonValue& id) {
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                             {QStringLiteral("message"), message}}},
                       {QStringLiteral("id"), id}};
}

// Reads typed members out of the params; the first problem found becomes the -32602 message.
class Params {
public:
    explicit Params(const QJsonValue& params) : m_params(params) {}

    // No message means no problem so far, so the answer counts only after all the reads of a
    // branch have been made.
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // params: [ "<text>" ]
    QString singleString() {
        // toArray() gives an empty array for any other JSON type, so the checks below can look at
        // it whatever the client sent.
        const QJsonArray a = m_params.toArray();
        if (!m_params.isArray() || a.size() != 1 || !a.at(0).isString()) {
            fail(QStringLiteral("params must be an array holding one string"));
            return {};
        }
        return a.at(0).toString();
    }

    // params: [ { ... } ]
    QJsonObject singleObject() {
        // On a wrong shape the empty object goes back and the member reads that follow fail as
        // well, but fail() keeps the message about the shape, which is the real cause.
        const QJsonArray a = m_params.toArray();
        if (!m_params.isArray() || a.size() != 1 || !a.at(0).isObject()) {
            fail(QStringLiteral("params must be an array holding one object"));
            return {};
        }
        return a.at(0).toObject();
    }

    // params: { ... }
    QJsonObject plainObject() {
        if (!m_params.isObject()) {
            fail(QStringLiteral("params must be an object"));
            return {};
        }
        return m_params.toObject();
    }

    // No params, or an empty array or object.
    void none() {
        // A request without "params" arrives here as undefined, one with "params": null as null;
        // both count as no params.
        const bool empty = m_params.isUndefined() || m_params.isNull() ||
                           (m_params.isArray() && m_params.toArray().isEmpty()) ||
                           (m_params.isObject() && m_params.toObject().isEmpty());
        if (!empty) fail(QStringLiteral("this method takes no params"));
    }

    // A missing member and one of another type are treated alike: the error is noted and an empty
    // string returned. An empty string that was really sent passes, and is left to DevnetState to
    // judge.
    QString string(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) fail(QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
        return v.toString();
    }

    bool boolean(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool())
            fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return v.toBool();
    }

    // The 0 returned for a bad value looks like a 0 that was sent; only ok() tells them apart.
    qint64 integer(const QJsonObject& o, const char* key) {
        return integer(o.value(QLatin1String(key)), key).value_or(0);
    }

    // An absent member gives nullopt without an error, so the caller can use its default. A member
    // that is there but bad, null included, also gives nullopt but records the error, so
    // value_or() must still be followed by a check of ok().
    std::optional<qint64> optionalInteger(const QJsonObject& o, const char* key) {
        if (!o.contains(QLatin1String(key))) return std::nullopt;
        return integer(o.value(QLatin1String(key)), key);
    }

    QStringList stringList(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        QStringList out;
        // A value that is no array makes the loop below run zero times, so this flag is what
        // catches it. An empty array passes here; withdraw() refuses it.
        bool good = v.isArray();
        for (const auto& item : v.toArray()) {
            good = good && item.isString();
            out.append(item.toString());
        }
        if (!good)
            fail(QStringLiteral("\"%1\" must be an array of strings").arg(QLatin1String(key)));
        return out;
    }

private:
    std::optional<qint64> integer(const QJsonValue& v, const char* key) {
        // Whole numbers only, and small enough that a double carries them exactly.
        const double d = v.toDouble(0.5);
        // The limit is 2^53 - 1, and the default of 0.5 can never pass as whole. So 1500 and
        // 1500.0 are taken as 1500, while 1500.5, "1500" and 9007199254740992 are refused.
        if (!v.isDouble() || d != std::floor(d) || std::fabs(d) > 9007199254740991.0) {
            fail(QStringLiteral("\"%1\" must be a whole number").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return static_cast<qint64>(d);
    }

    void fail(const QString& message) {
        // Later problems are often only results of the first, so the first message stays.
        if (m_error.isEmpty()) m_error = message;
    }

    QJsonValue m_params;
    QString m_error;
};

// Only for a reader whose ok() is false; otherwise the reply would carry an empty message.
DevnetResult invalid(const Params& p) {
    return DevnetResult::failure(kInvalidParams, p.error());
}

} // namespace

// Failures are reported in the order they can be known: bad JSON, not an object, wrong version,
// method not a string. The first two come before an id can be read, so they answer with a null id.
QJsonObject BridgeRpc::handle(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return errorReply(kParseError, QStringLiteral("Parse error"), QJsonValue::Null);
    if (!doc.isObject())
        return errorReply(kInvalidRequest,
                          QStringLiteral("Invalid Request: batches are not "
                                         "supported; send one object"),
                          QJsonValue::Null);
    const QJsonObject request = doc.object();
    // Taken before the remaining checks so that their error replies can carry it.
    QJsonValue id = request.value(QStringLiteral("id"));
    // Only a number or a string is echoed. A request without an id is answered too, with a null
    // id, rather than being treated as a notification.
    if (!id.isDouble() && !id.isString()) id = QJsonValue::Null;
    // Compared as a JSON string: the number 2.0 does not pass.
    if (request.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        return errorReply(kInvalidRequest,
                          QStringLiteral("Invalid Request: \"jsonrpc\" must be "
                                         "\"2.0\""),
                          id);
    if (!request.value(QStringLiteral("method")).isString())
        return errorReply(kInvalidRequest,
                          QStringLiteral("Invalid Request: \"method\" must be a string"), id);
    return call(request.value(QStringLiteral("method")).toString(),
                request.value(QStringLiteral("params")), id);
}

// Runs one method by its exact, case-sensitive name. The usual branch reads its params, checks
// ok(), and only then calls DevnetState; a new branch must keep that order, or a half-read request
// could change the state.
QJsonObject BridgeRpc::call(const QString& method, const QJsonValue& params, const QJsonValue& id) {
    Params p(params);
    // Stands as the answer when none of the names below matches, which is why the chain has no
    // final else.
    DevnetResult result =
        DevnetResult::failure(kMethodNotFound, QStringLiteral("Method not found: %1").arg(method));
    const auto is = [&](const char* name) { return method == QLatin1String(name); };

    if (is("bridge_operatorInvitationStatus")) {
        const QString code = p.singleString();
        result = p.ok() ? m_state.invitationStatus(code) : invalid(p);
    } else if (is("bridge_operatorRegister")) {
        const QJsonObject o = p.singleObject();
        // A braced list is evaluated from left to right, so with several members missing the error
        // names the first one in this order.
        Registration r{p.string(o, "invitation_code"), p.string(o, "auth_address"),
                       p.string(o, "pegin_address"), p.string(o, "pegout_address"),
                       p.string(o, "public_key")};
        result = p.ok() ? m_state.registerOperator(r) : invalid(p);
    } else if (is("bridge_queryOperatorInfo")) {
        const QString address = p.singleString();
        result = p.ok() ? m_state.operatorInfo(address) : invalid(p);
    } else if (is("bridge_queryBridgeOperatorInfo")) {
        // The contents of an array are ignored here; only another type, such as an object, is
        // refused.
        if (!params.isArray() && !params.isUndefined() && !params.isNull())
            result =
                DevnetResult::failure(kInvalidParams, QStringLiteral("params must be an array"));
        else
            result = DevnetResult::success(m_state.bridgeLimits());
    } else if (is("bridge_queryOperatorStakeStatus")) {
        // This method takes a bare object, where the other calls with named members wrap theirs in
        // a one-element array.
        const QJsonObject o = p.plainObject();
        const QString address = p.string(o, "operator_addr");
        result = p.ok() ? DevnetResult::success(m_state.stakeRecords(address)) : invalid(p);
    } else if (is("bridge_operatorStake")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "operator_addr");
        const QString pegin = p.string(o, "pegin_address");
        const QString pegout = p.string(o, "pegout_address");
        result = p.ok() ? m_state.stake(address, pegin, pegout) : invalid(p);
    } else if (is("bridge_operatorUnstake")) {
        const QString address = p.string(p.singleObject(), "operator_addr");
        result = p.ok() ? m_state.unstake(address) : invalid(p);
    } else if (is("bridge_operatorSetAmountRange")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "operator_addr");
        const qint64 lo = p.integer(o, "minSupportAmount");
        const qint64 hi = p.integer(o, "maxSupportAmount");
        result = p.ok() ? m_state.setAmountRange(address, lo, hi) : invalid(p);
    } else if (is("bridge_operatorSetActive")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "operator_addr");
        const bool active = p.boolean(o, "active");
        result = p.ok() ? m_state.setActive(address, active) : invalid(p);
    } else if (is("bridge_operatorFetchTasks")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "operator_addr");
        const qint64 max = p.optionalInteger(o, "max").value_or(DevnetState::kMaxPendingTasks);
        // Clamped while still 64 bits wide, since a value such as 5000000000 does not fit an int.
        // Too small ends at 0 and too large at kMaxFetch + 1, both just outside what fetchTasks()
        // accepts, so the clamp does not turn a bad value into a good one.
        const int bounded =
            static_cast<int>(std::clamp<qint64>(max, 0, DevnetState::kMaxFetch + 1));
        result = p.ok() ? m_state.fetchTasks(address, bounded) : invalid(p);
    } else if (is("bridge_operatorCompleteTask")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "operator_addr");
        const QString task = p.string(o, "task_id");
        result = p.ok() ? m_state.completeTask(address, task) : invalid(p);
    } else if (is("bridge_operatorWithdraw")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "operator_addr");
        const QStringList sources = p.stringList(o, "addresses");
        const QString receiver = p.string(o, "receiver_address");
        result = p.ok() ? m_state.withdraw(address, sources, receiver) : invalid(p);
    } else if (is("admin_createInvitation")) {
        p.none();
        if (p.ok()) {
            const QString code = m_state.createInvitation();
            // Runs before the reply is built, and may be unset, as calling an empty std::function
            // throws.
            if (onInvitationCreated) onInvitationCreated(code);
            result = DevnetResult::success(QJsonObject{{QStringLiteral("code"), code}});
        } else {
            result = invalid(p);
        }
    } else if (is("admin_revokeInvitation")) {
        const QString code = p.string(p.singleObject(), "code");
        result = p.ok() ? m_state.revokeInvitation(code) : invalid(p);
    } else if (is("admin_fund")) {
        const QJsonObject o = p.singleObject();
        const QString address = p.string(o, "address");
        const qint64 amount = p.integer(o, "amount");
        result = p.ok() ? m_state.fund(address, amount) : invalid(p);
    } else if (is("admin_slash")) {
        const QString address = p.string(p.singleObject(), "operator_addr");
        result = p.ok() ? m_state.slash(address) : invalid(p);
    } else if (is("admin_failUnstake")) {
        const QString address = p.string(p.singleObject(), "operator_addr");
        result = p.ok() ? m_state.failUnstake(address) : invalid(p);
    } else if (is("admin_advance")) {
        p.none();
        if (p.ok()) {
            m_state.advance();
            // The step is read after advance(), so the reply shows the step just reached.
            result = DevnetResult::success(
                QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                            {QStringLiteral("step"), m_state.step()}});
        } else {
            result = invalid(p);
        }
    } else if (is("admin_setLimits")) {
        const QJsonObject o = p.singleObject();
        // Starts from the limits in force, so members left out keep their value. setLimits() then
        // judges the merged set: with a stored maximum of 400, sending only a minimum of 500 is
        // refused.
        BridgeLimits limits = m_state.limits();
        limits.minPegin = p.optionalInteger(o, "min_pegin_amount").value_or(limits.minPegin);
        limits.maxPegin = p.optionalInteger(o, "max_pegin_amount").value_or(limits.maxPegin);
        limits.minPegout = p.optionalInteger(o, "min_pegout_amount").value_or(limits.minPegout);
        limits.maxPegout = p.optionalInteger(o, "max_pegout_amount").value_or(limits.maxPegout);
        result = p.ok() ? m_state.setLimits(limits) : invalid(p);
    } else if (is("admin_state")) {
        p.none();
        result = p.ok() ? DevnetResult::success(m_state.toJson()) : invalid(p);
    }

    // A reply holds either "error" or "result", never both; DevnetServer looks for "error" to
    // decide what to log.
    if (!result.ok()) return errorReply(result.errorCode, result.errorMessage, id);
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("result"), result.value},
                       {QStringLiteral("id"), id}};
}

} // namespace devnet
