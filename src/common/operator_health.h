#pragma once

#include "common/enums.h"

#include <QObject>
#include <QString>
#include <optional>

// The operator's health as the application already knows it, reduced to one state for the
// tray, and the moments worth a desktop notification. The places that learn a fact (the
// run-script watcher, the service clients, the dashboard and its dialogs) pass it on with
// one call; each notification is sent once per event.
class OperatorHealth : public QObject {
    Q_OBJECT
public:
    // In order of precedence: the first that holds is the state. A fault outranks the run
    // state; a daemon that has ended outranks everything, since nothing works without it.
    enum class State { DaemonEnded, Slashed, PeerUnreachable, Running, Paused, NotRunning };
    Q_ENUM(State)
    enum class Peer { Bridge, Daemon, Explorer };

    // The main balance, in coin units, below which a running operator is short of funds.
    static constexpr double lowBalance = 0.5;

    static OperatorHealth& instance();

    State state() const { return m_state; }
    // One line for people: "Operator running", "Cannot reach the bridge", ...
    QString describe() const;

    // The run script has started / ended; an end nobody asked for is a fault.
    void daemonStarted();
    void daemonEnded(bool unexpected);
    // How many times a daemon has started or ended in this process (never reset): whoever held
    // the daemon's port at one count may not hold it at the next.
    quint64 daemonChanges() const { return m_daemonChanges; }
    // The session's run state has been written (CommonInfoHelper::setRunStatus tells).
    void runStatusChanged(OPERATOR_RUN_STATUE status);
    // An operator record arrived (failed queries say nothing and are not passed on).
    void slashedSeen(bool slashed);
    // A reply (of any kind) arrived from the peer, or no reply could be had.
    void peerAnswered(Peer peer, bool reached);
    // Every stake status the bridge reported; STAKE_NON (no answer) is ignored.
    void stakeStatusSeen(STAKE_STATUS status);
    // The main address's balance, in coin units.
    void mainBalanceSeen(double coins);
    // A paused period has ended; the earnings of the period when the daemon told them.
    void periodCompleted(std::optional<qint64> earnedSatoshis);
    // The identity is gone: nothing known of it holds any more.
    void loggedOut();

    // Forgets everything (tests).
    void reset();

Q_SIGNALS:
    // The state or its description has changed.
    void changed();

private:
    OperatorHealth() = default;
    bool running() const { return m_runStatus == OPERATOR_RUN_STATUE::OPERATOR_RUN; }
    State compute() const;
    void update();

    State m_state = State::NotRunning;
    QString m_description;
    bool m_daemonEnded = false;
    OPERATOR_RUN_STATUE m_runStatus = OPERATOR_RUN_STATUE::OPERATOR_NON;
    bool m_slashed = false;
    bool m_unreachable[3] = {false, false, false};
    std::optional<STAKE_STATUS> m_stake;
    // The last of STAKE_ED and UNSTAKE_ED that was told.
    std::optional<STAKE_STATUS> m_toldStake;
    // Set by a balance at or above the threshold; a fall below it while running notifies.
    bool m_balanceArmed = false;
    quint64 m_daemonChanges = 0;
};
