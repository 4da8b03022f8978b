#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

namespace devnet {

class DevnetState;

// The JSON-RPC 2.0 face of the devnet's bridge: checks the envelope and every parameter,
// then hands typed values to DevnetState. The caller has already checked the token.
class BridgeRpc {
public:
    explicit BridgeRpc(DevnetState& state) : m_state(state) {}

    // One request body in, one complete JSON-RPC reply out; never throws.
    QJsonObject handle(const QByteArray& body);
    QJsonObject call(const QString& method, const QJsonValue& params, const QJsonValue& id);

    // Told about every invitation made through admin_createInvitation.
    std::function<void(const QString& code)> onInvitationCreated;

private:
    DevnetState& m_state;
};

} // namespace devnet
