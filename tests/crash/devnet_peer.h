#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>

// The devnet for a crash run: started on a free port at pace 0 (it moves only when asked), its
// state kept in a file, every request it receives in a log; spoken to with its admin token.
class DevnetPeer {
public:
    DevnetPeer(const QString& bridgeToken, const QString& folder);
    ~DevnetPeer();

    bool started() const { return m_port != 0; }
    QString baseUrl() const;
    QString output();

    // One JSON-RPC call; the "result", or an undefined value with the reason in error.
    QJsonValue call(const QString& method, const QJsonValue& params, QString* error = nullptr);
    QJsonObject state();
    QString newInvitation();
    void advance(int steps = 1);
    void fund(const QString& address, qint64 satoshis);
    // The stake record of an operator: its "stake_status" ("" without a stake).
    QString stakeStatus(const QString& mainAddress);
    qint64 balance(const QString& address);

    // What the application started against this devnet runs with: its own home and settings
    // folder, the daemon's port, every peer at the devnet, and a quick daemon (a task takes
    // five steps of 0.2 s).
    QProcessEnvironment applicationEnvironment(const QString& home, const QString& configHome,
                                               quint16 operatorPort) const;

private:
    QString m_bridgeToken;
    QProcess m_process;
    QString m_adminToken;
    QByteArray m_output;
    quint16 m_port = 0;
};
