#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class ChildApp;
class DevnetPeer;
class LifecycleWalk;

// What must hold after a kill and a new start: the screen is the one the stored state
// explains, the keyring holds a whole session or none the application would use, the daemon's
// database is sound and agrees with the devnet's ledger, no money moved twice and none the
// user saw accepted is missing, and nothing of the killed run is left in the way.
class InvariantCheck {
public:
    struct Finding {
        QString invariant;
        QString detail;
    };

    InvariantCheck(QString home, quint16 operatorPort, DevnetPeer& devnet);

    // After a new start that has reached the login or the home screen.
    QList<Finding> afterStart(ChildApp& app, LifecycleWalk& walk, bool errorScreenSeen = false);
    // Sessions the keyring held in part after a kill (the application used none of them).
    int partialSessions() const { return m_partialSessions; }

private:
    void keyring(ChildApp& app, LifecycleWalk& walk, bool atHome);
    void database(LifecycleWalk& walk, bool atHome);
    void ledger(const QJsonObject& state, LifecycleWalk& walk);
    void leftovers(bool atHome);
    void add(const QString& invariant, const QString& detail) {
        m_findings.append({invariant, detail});
    }

    QString m_home;
    quint16 m_operatorPort;
    DevnetPeer& m_devnet;
    QList<Finding> m_findings;
    int m_partialSessions = 0;
};
