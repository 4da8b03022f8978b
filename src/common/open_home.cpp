#include "common/open_home.h"

#include "common/common_info_helper.h"
#include "common/detached.h"
#include "common/encrypt/rsa_encrypt_operator.h"
#include "common/navigator.h"
#include "common/result_map.h"
#include "common/toast.h"
#include "network/apis/operator_api_service.h"
#include "platform/listening_socket_owners.h"
#include "platform/logging.h"
#include "platform/scheduler.h"
#include "platform/settings.h"
#include "server/binary_server.h"

#include <exception>
#include <unistd.h>

namespace {

// The keys go only to a daemon of this user: a listener of another account on the port
// would receive them.
bool portIsOurs() {
    const int port = AppSettings::operatorPort();
    const uint self = uint(::getuid());
    for (const uint uid : ListeningSocketOwners::of(quint16(port))) {
        if (uid == self) continue;
        qCWarning(lcSession).noquote()
            << QStringLiteral("key hand-over stopped: 127.0.0.1:%1 is held by uid %2")
                   .arg(port)
                   .arg(uid);
        Toast::showErrorToast(OpenHome::foreignPortText(port));
        return false;
    }
    return true;
}

} // namespace

QString OpenHome::foreignPortText(int port) {
    return QStringLiteral("Port %1 is held by another user's process. The operator keys were not "
                          "sent.")
        .arg(port);
}

void OpenHome::openHome(std::function<void(bool)> callback, bool arguments) {
    startDetached([](std::function<void(bool)> done, bool argument) -> QCoro::Task<> {
        const bool opened = co_await openHomeAsync(argument);
        if (done) done(opened);
    }(std::move(callback), arguments));
}

QCoro::Task<bool> OpenHome::openHomeAsync(bool arguments) {
    Toast::showLoading(QString("Open Operator...."));
    co_await Scheduler::instance().delay(2000);
    BinaryServer& server = BinaryServer::instance();
    // Right after a logout its kill may still be on its way: it would end a daemon started
    // now, and the old daemon may still hold the port.
    co_await server.afterLogout();
    // A retry while the daemon still runs only hands the keys over again.
    if (!server.isOperatorRunning()) startDetached(server.runOperator());
    co_await Scheduler::instance().delay(5000);
    Toast::dismiss();

    if (!portIsOurs()) co_return false;
    OperatorApiService api;
    const QVariantMap publicKey = co_await api.getPublicKey();
    if (isFailure(publicKey)) co_return false;

    QString main, deposit, withdraw;
    try {
        const QString pem = publicKey.value(QString("public_key")).toString();
        const CommonInfoHelper& session = CommonInfoHelper::instance();
        main = encryptOperator(pem, session.mainPrivateKey);
        deposit = encryptOperator(pem, session.depositPrivateKey);
        withdraw = encryptOperator(pem, session.withdrawPrivateKey);
    } catch (const std::exception& e) {
        // A public key we cannot use (malformed, or too weak) ends like any other failed
        // hand-over, with the reason in the log.
        qCWarning(lcSession) << "key hand-over stopped:" << e.what();
        Toast::showErrorToast(unusableKeyText);
        co_return false;
    }

    if (!portIsOurs()) co_return false;
    const QVariantMap handedOver = co_await api.setEncryptedKeys(deposit, withdraw, main, main);
    if (isFailure(handedOver)) co_return false;

    if (Navigator* navigator = navigatorKey.currentState())
        navigator->replaceAllNamed(Routes::home, arguments);
    co_return true;
}
