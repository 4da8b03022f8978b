#pragma once

#include "crash_place.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>

class ChildApp;
class DevnetPeer;

// Drives the application one step of an operator's life at a time, from whatever shows: a
// code and a new or imported wallet, funds, stake, range, tasks, pause, quit, withdraw,
// logout, and around again. It remembers what the user did and saw, so that the checks after
// a kill can tell a lost action from one that never happened.
class LifecycleWalk {
public:
    struct Operator {
        QString code;
        QString phrase;
        QString mainAddress;
        int stakeAttempts = 0;
        int unstakeAttempts = 0;
        int withdrawAttempts = 0;
        QStringList stakesSeen; // txids of stakes the user saw accepted
        int withdrawsSeen = 0;
        int unstakesSeen = 0;
        int pauses = 0;
        int tasksThisRun = 0;
        bool sessionSaved = false; // the six entries were seen stored after an import
        bool cycleDone = false;    // withdrawn and logged out: the next time it stakes again
    };

    LifecycleWalk(DevnetPeer& devnet, std::atomic<int>& place, QRandomGenerator& random);

    void attach(ChildApp* app) { m_app = app; }

    // A new start up to the login or home screen; false with the reason in problem() when it
    // did not get there (or the application died: see appDied()).
    bool bringUp();
    // One step further; false when the application died or could not go on (problem()).
    bool step();

    bool appDied() const;
    // What shows now (false when the application does not answer).
    bool refresh() { return call(QJsonArray{QStringLiteral("state")}); }
    const QString& problem() const { return m_problem; }
    const QJsonObject& lastState() const { return m_last; }
    QString topRoute() const;
    QJsonObject session() const { return m_last.value(QStringLiteral("session")).toObject(); }

    QMap<QString, Operator>& operators() { return m_operators; }
    Operator* byMainAddress(const QString& mainAddress);
    // A logout was started and the next start may find the session (partly) deleted.
    bool logoutStarted() const { return m_logoutStarted; }
    void clearLogoutStarted() { m_logoutStarted = false; }
    // Called as the walk enters each place (where an aimed kill is armed).
    void onPlace(std::function<void(CrashPlace)> hook) { m_onPlace = std::move(hook); }
    // The places the walk went through since the last call.
    QStringList takeTrail() { return std::exchange(m_trail, {}); }

private:
    bool call(const QJsonArray& command, int timeoutMs = 60000);
    bool waitRoute(const QString& route, int timeoutMs = 10000);
    bool waitShown(const QString& name, int timeoutMs = 10000);
    bool shown(const QString& name);
    QString text(const QString& name);
    bool stuck(const QString& why);
    void at(CrashPlace place) {
        m_place = int(place);
        if (m_trail.isEmpty() || m_trail.last() != placeName(place)) m_trail << placeName(place);
        if (m_onPlace) m_onPlace(place);
    }

    bool login();
    bool create();
    bool importWallet();
    bool throughHandOver();
    bool home();
    bool stake();
    bool processing();
    bool range();
    bool tasks();
    bool pause();
    bool quit();
    bool unstakeProgress();
    bool withdraw();
    bool logout();
    int devnetCompleted(const QString& mainAddress);

    ChildApp* m_app = nullptr;
    DevnetPeer& m_devnet;
    std::atomic<int>& m_place;
    QRandomGenerator& m_random;
    QJsonObject m_last;
    QString m_problem;
    QMap<QString, Operator> m_operators; // by invitation code
    QString m_code;                      // the code of the current or next login
    bool m_newCodeNext = true;
    bool m_logoutStarted = false;
    QStringList m_trail;
    std::function<void(CrashPlace)> m_onPlace;
};
