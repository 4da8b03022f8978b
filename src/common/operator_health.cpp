/*
 * Callers report one fact at a time. Facts that bear on the state are stored and then pass through
 * update(), which asks compute() for the one state they add up to and emits changed() only when
 * that state or its text differs. Stake, balance and period reports leave the state alone and lead
 * only to notifications. Most notifications fire on a transition, so the old member value is
 * tested before the new one overwrites it.
 */
#include "common/operator_health.h"

#include "common/operator_notices.h"
#include "platform/logging.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

namespace {

// Indexed like m_unreachable, by the numeric value of Peer: the order here must follow that enum.
const char* const peerNames[] = {"the bridge", "the operator daemon", "the block explorer"};

void send(const DesktopNotice& notice) {
    qCInfo(lcDesktop).noquote() << "notify:" << notice.summary;
    DesktopNotifier::instance().notify(notice);
}

} // namespace

OperatorHealth& OperatorHealth::instance() {
    static OperatorHealth health;
    return health;
}

OperatorHealth::State OperatorHealth::compute() const {
    if (m_daemonEnded) return State::DaemonEnded;
    if (m_slashed) return State::Slashed;
    for (bool unreachable : m_unreachable)
        if (unreachable) return State::PeerUnreachable;
    switch (m_runStatus) {
    case OPERATOR_RUN_STATUE::OPERATOR_RUN: return State::Running;
    case OPERATOR_RUN_STATUE::OPERATOR_PAUSE: return State::Paused;
    case OPERATOR_RUN_STATUE::OPERATOR_NON: break;
    }
    return State::NotRunning;
}

QString OperatorHealth::describe() const {
    switch (m_state) {
    case State::DaemonEnded: return QStringLiteral("Operator daemon ended");
    case State::Slashed: return QStringLiteral("Security deposit slashed");
    case State::Running: return QStringLiteral("Operator running");
    case State::Paused: return QStringLiteral("Operator paused");
    case State::NotRunning: return QStringLiteral("Operator not running");
    case State::PeerUnreachable: break;
    }
    QStringList peers;
    for (std::size_t i = 0; i < std::size(m_unreachable); ++i)
        if (m_unreachable[i]) peers << QString::fromUtf8(peerNames[i]);
    // takeLast() needs a non-empty list. That holds because PeerUnreachable becomes the state only
    // while some flag is set, and each change of a flag is followed by update(). With the bridge
    // and the explorer down, the text is "Cannot reach the bridge and the block explorer".
    const QString last = peers.takeLast();
    return QStringLiteral("Cannot reach ") +
           (peers.isEmpty() ? last : peers.join(QStringLiteral(", ")) + " and " + last);
}

void OperatorHealth::update() {
    const State state = compute();
    // A second peer failing keeps the state but changes the text, so for PeerUnreachable the
    // descriptions are compared too.
    if (state == m_state && (state != State::PeerUnreachable || describe() == m_description))
        return;
    // Assigned first, since describe() reads m_state.
    m_state = state;
    m_description = describe();
    Q_EMIT changed();
}

void OperatorHealth::daemonStarted() {
    ++m_daemonChanges;
    m_daemonEnded = false;
    update();
}

void OperatorHealth::daemonEnded(bool unexpected) {
    // Counted before update(), so a slot on changed() already sees the new number.
    ++m_daemonChanges;
    // Two run scripts ended by one kill are one event.
    if (unexpected && !m_daemonEnded) send(OperatorNotices::daemonEnded());
    m_daemonEnded = unexpected;
    update();
}

void OperatorHealth::runStatusChanged(OPERATOR_RUN_STATUE status) {
    m_runStatus = status;
    update();
}

void OperatorHealth::slashedSeen(bool slashed) {
    // Only the step from false to true notifies; a later false report makes the next true one news
    // again.
    if (slashed && !m_slashed) send(OperatorNotices::slashed());
    m_slashed = slashed;
    update();
}

void OperatorHealth::peerAnswered(Peer peer, bool reached) {
    m_unreachable[int(peer)] = !reached;
    update();
}

void OperatorHealth::stakeStatusSeen(STAKE_STATUS status) {
    if (status == STAKE_STATUS::STAKE_NON) return;
    // Only a change seen in this run is news: a stake confirmed or unstaked long ago is not.
    // A status that flickers back and forth is told once, until the other end is reached.
    const bool told = status == STAKE_STATUS::STAKE_ED || status == STAKE_STATUS::UNSTAKE_ED;
    // If the first status is STAKE_ED, nothing is sent. A following UNSTAKE_ED is sent and
    // remembered, and it stays quiet on every return until STAKE_ED has been told.
    if (told && m_stake && *m_stake != status && m_toldStake != status) {
        send(status == STAKE_STATUS::STAKE_ED ? OperatorNotices::stakeConfirmed()
                                              : OperatorNotices::unstakeComplete());
        m_toldStake = status;
    }
    m_stake = status;
}

void OperatorHealth::mainBalanceSeen(double coins) {
    // With the threshold at 0.5, a balance of 0.7 arms, 0.4 while running sends and disarms, 0.3
    // stays quiet and 0.5 arms again. A low balance seen while not running leaves it armed.
    if (coins >= lowBalance) {
        m_balanceArmed = true;
    } else if (m_balanceArmed && running()) {
        m_balanceArmed = false;
        send(OperatorNotices::lowBalance(coins, lowBalance));
    }
}

void OperatorHealth::periodCompleted(std::optional<qint64> earnedSatoshis) {
    send(OperatorNotices::periodCompleted(earnedSatoshis));
}

void OperatorHealth::loggedOut() {
    reset();
}

void OperatorHealth::reset() {
    m_daemonEnded = false;
    m_runStatus = OPERATOR_RUN_STATUE::OPERATOR_NON;
    m_slashed = false;
    std::fill(std::begin(m_unreachable), std::end(m_unreachable), false);
    m_stake.reset();
    m_toldStake.reset();
    m_balanceArmed = false;
    // Called once after all facts are cleared, so listeners never see a half-reset state.
    update();
}
