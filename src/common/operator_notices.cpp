/*
 * Builds the wording and urgency of each operator notification and returns it as a value; sending
 * is left to the caller. Faults and a low balance are marked critical, while the others take the
 * normal urgency that notice() supplies by default.
 */
#include "common/operator_notices.h"

#include "common/number_format.h"

namespace {

DesktopNotice notice(const char* summary, const QString& body,
                     DesktopNotice::Urgency urgency = DesktopNotice::Urgency::Normal) {
    return {QString::fromUtf8(summary), body, urgency};
}

// Both figures in lowBalance() pass through here, so they share one number format and unit.
QString coins(double amount) {
    return NumberFormat::shortest(amount) + QLatin1Char(' ') + NumberFormat::coinUnit;
}

} // namespace

DesktopNotice OperatorNotices::daemonEnded() {
    return notice("Operator daemon ended",
                  QStringLiteral("The operator daemon stopped unexpectedly and takes no "
                                 "transactions. Open Ombrix to see its output and start it again."),
                  DesktopNotice::Urgency::Critical);
}

DesktopNotice OperatorNotices::slashed() {
    return notice("Security deposit slashed",
                  QStringLiteral("The bridge reports that your security deposit has been "
                                 "slashed. Open Ombrix for the details."),
                  DesktopNotice::Urgency::Critical);
}

DesktopNotice OperatorNotices::stakeConfirmed() {
    return notice("Stake confirmed", QStringLiteral("Your security deposit is staked. You can "
                                                    "start the operator now."));
}

DesktopNotice OperatorNotices::unstakeComplete() {
    return notice("Unstake complete",
                  QStringLiteral("The security deposit has been added to your balance. You can "
                                 "withdraw your funds now."));
}

DesktopNotice OperatorNotices::periodCompleted(std::optional<qint64> earnedSatoshis) {
    // This sentence stands alone when the earnings are unknown. Known earnings of 0 still add the
    // second sentence, because the test is for presence and not for the amount. 150000000 satoshis
    // are shown as 1.5; dividing as double keeps the fraction.
    QString body = QStringLiteral("The ongoing deposits are complete and the operator has paused.");
    // The completion dialog's own unit, so the two say the same.
    if (earnedSatoshis)
        body += QStringLiteral(" You earned %1 rEZE in your last operator period.")
                    .arg(NumberFormat::shortest(double(*earnedSatoshis) / 100000000.0));
    return notice("Operator period completed", body);
}

DesktopNotice OperatorNotices::lowBalance(double mainBalance, double threshold) {
    // Both values go into a single arg() call, which fills %1 and %2 in one pass, so text inserted
    // for the first is not searched for the second marker.
    return notice("Main balance low",
                  QStringLiteral("The main wallet holds %1, less than the %2 needed to start the "
                                 "operator. Deposit to it to keep the operator funded.")
                      .arg(coins(mainBalance), coins(threshold)),
                  DesktopNotice::Urgency::Critical);
}
