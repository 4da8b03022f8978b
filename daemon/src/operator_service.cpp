/*
 * Carries out the operator endpoints: it holds the decrypted keys, sends stake, pause and
 * withdrawal requests to the bridge, and builds the statistics from the store and the worker. Most
 * calls need setEncryptedKeys() to have succeeded first and throw KeysMissing otherwise. Stake,
 * unstake and withdrawal share one claim, so they cannot overlap. Methods that wait for the bridge
 * are coroutines, and other requests, even a change of keys, can run while they are suspended;
 * values needed after a co_await are therefore copied or read again.
 */
#include "operator_service.h"

#include "daemon_error.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <limits>

namespace ombrix::daemon {

Q_LOGGING_CATEGORY(lcService, "operator.service")

namespace {

// The number of days asked of the store for daily_stats; weekly_new is the sum of the same rows.
constexpr int kStatisticsDays = 7;

QJsonObject utxoGroup(qint64 total, qint64 operating) {
    return {{QStringLiteral("total_utxo_count"), total},
            {QStringLiteral("operating_utxos"), operating}};
}

QJsonObject balanceGroup(qint64 operating, qint64 available) {
    return {{QStringLiteral("operating_amount"), operating},
            {QStringLiteral("available_amount"), available}};
}

QJsonObject kindCounts(const KindCounts& counts) {
    return {{QStringLiteral("total_count"), counts.total()},
            {QStringLiteral("pegin_count"), counts.pegin},
            {QStringLiteral("pegout_count"), counts.pegout}};
}

// Any status other than empty, "None" or "Unstaked" counts as active, so one this code does not
// know does too. The comparison is case-sensitive.
bool stakeIsActive(const QString& status) {
    return !status.isEmpty() && status != QLatin1String("None") &&
           status != QLatin1String("Unstaked");
}

// Coroutine bodies build no braced JSON lists themselves (GCC 12 miscompiles
// initializer lists that live across a co_await), so the parameters come from here.
QJsonArray params(const QJsonObject& object) {
    // Bridge methods take one positional parameter that holds the named members: {"active": true}
    // is sent as [{"active": true}].
    return QJsonArray{object};
}

QJsonObject addressParam(const QString& operatorAddress) {
    return {{QStringLiteral("operator_addr"), operatorAddress}};
}

QJsonArray stakeParams(const OperatorKeySet& keys) {
    return params({{QStringLiteral("operator_addr"), keys.mainAddress},
                   {QStringLiteral("pegin_address"), keys.peginAddress},
                   {QStringLiteral("pegout_address"), keys.pegoutAddress}});
}

QJsonArray activeParams(const QString& operatorAddress, bool active) {
    return params(
        {{QStringLiteral("operator_addr"), operatorAddress}, {QStringLiteral("active"), active}});
}

// Takes the minimum first, the reverse of submitAmountRange(); both are qint64, so a swap would
// compile.
QJsonArray rangeParams(const QString& operatorAddress, qint64 minSupport, qint64 maxSupport) {
    return params({{QStringLiteral("operator_addr"), operatorAddress},
                   {QStringLiteral("minSupportAmount"), minSupport},
                   {QStringLiteral("maxSupportAmount"), maxSupport}});
}

// Lists all three of the operator's addresses, next to the one that receives the funds.
QJsonArray withdrawParams(const OperatorKeySet& keys, const QString& receiver) {
    return params({{QStringLiteral("operator_addr"), keys.mainAddress},
                   {QStringLiteral("addresses"),
                    QJsonArray{keys.mainAddress, keys.peginAddress, keys.pegoutAddress}},
                   {QStringLiteral("receiver_address"), receiver}});
}

QJsonObject txidData(const QString& txid) {
    return {{QStringLiteral("txid"), txid}};
}

QJsonObject withdrawData(const QJsonObject& result) {
    // The amount may be absent or null. Anything that is not a whole number, such as "12" or 1.5,
    // reaches the check as -1; the usual default of 0 could pass for a real amount.
    const QJsonValue amount = result.value(QStringLiteral("amount"));
    if (!amount.isUndefined() && !amount.isNull() && !isSatoshiAmount(amount.toInteger(-1)))
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("the bridge sent a malformed amount for the withdrawal"));
    return {{QStringLiteral("txid"), result.value(QStringLiteral("txid"))},
            {QStringLiteral("amount"), amount}};
}

// Sums of amounts stop at the largest number rather than wrap around to a negative one.
qint64 addAmounts(qint64 sum, qint64 amount) {
    // The builtin returns true on overflow: the largest qint64 plus 1 stays the largest qint64.
    // The result fits only sums of non-negative amounts, since an overflow below the minimum would
    // give the maximum too.
    qint64 result = 0;
    return __builtin_add_overflow(sum, amount, &result) ? std::numeric_limits<qint64>::max()
                                                        : result;
}

QJsonObject balanceDetails(const QJsonObject& pegin, const QJsonObject& pegout,
                           const QJsonObject& splitt) {
    return {{QStringLiteral("pegin"), pegin},
            {QStringLiteral("pegout"), pegout},
            {QStringLiteral("splitt"), splitt}};
}

} // namespace

// The worker is handed m_bridge, so the class must declare m_bridge before m_worker: members are
// built in declaration order, whatever the order of this list.
OperatorService::OperatorService(const DaemonConfig& config, RsaKeyPair rsa, OperatorStore& store,
                                 QNetworkAccessManager* network)
    : m_config(config), m_rsa(std::move(rsa)), m_store(store), m_bridge(config, network),
      m_worker(config, m_bridge, store) {}

void OperatorService::start() {
    m_worker.start();
}

// An empty m_moneyAction means that nothing is under way. The test and the assignment have no
// co_await between them, so two requests on this thread cannot both get the claim. With a stake
// still waiting, a withdrawal is told "The withdrawal was not sent: the earlier stake is still
// under way."
void OperatorService::claimMoneyAction(const QString& action) {
    if (!m_moneyAction.isEmpty())
        throw DaemonError(ErrorCode::ActionUnderWay,
                          QStringLiteral("The %1 was not sent: the earlier %2 is still under "
                                         "way. Try again once it has finished.")
                              .arg(action, m_moneyAction));
    m_moneyAction = action;
}

// The reference leads into m_keys, which setEncryptedKeys() can replace during a co_await. Callers
// use it before they suspend, or copy what they need later.
const OperatorKeySet& OperatorService::requireKeys() const {
    if (!m_keys)
        throw DaemonError(
            ErrorCode::KeysMissing,
            QStringLiteral("operator keys are not set: call set_encrypted_keys first"));
    return *m_keys;
}

// Without keys this throws KeysMissing before it compares anything. The match is exact, so the
// same address in capitals is refused; name only tells the caller which member was wrong.
void OperatorService::requireOwnAddress(const QString& address, const QString& name) const {
    if (address != requireKeys().mainAddress)
        throw DaemonError(ErrorCode::OperatorMismatch,
                          QStringLiteral("\"%1\" is not the main address of the keys this daemon "
                                         "holds")
                              .arg(name));
}

QJsonValue OperatorService::publicKey() const {
    return QJsonObject{{QStringLiteral("public_key"), QString::fromLatin1(m_rsa.publicKeyPem())}};
}

QJsonValue OperatorService::setEncryptedKeys(const EncryptedKeys& keys) {
    // Throws before anything is changed, so a bad hand-over leaves the earlier keys and the
    // worker's operator in place.
    OperatorKeySet set = decryptKeySet(m_rsa, keys);
    // Copied before the set is moved from.
    const QString main = set.mainAddress;
    m_keys = std::move(set);
    // Follows the new keys without a co_await in between, so no other request sees the keys of one
    // operator and the worker of another.
    m_worker.setOperator(main);
    qCInfo(lcService).noquote() << "operator keys set for" << main;
    // Addresses are public; handing them back lets the caller check the hand-over.
    return QJsonObject{{QStringLiteral("main_address"), m_keys->mainAddress},
                       {QStringLiteral("pegin_address"), m_keys->peginAddress},
                       {QStringLiteral("pegout_address"), m_keys->pegoutAddress}};
}

QCoro::Task<QJsonValue> OperatorService::stake() {
    // Checked before the claim, so that missing keys do not leave an action claimed.
    const OperatorKeySet& keys = requireKeys();
    claimMoneyAction(QStringLiteral("stake"));
    // A local of the coroutine, so it lives across the co_await and ends with the coroutine,
    // whether that returns or throws.
    const MoneyActionHold hold(m_moneyAction);
    const QJsonValue result =
        co_await m_bridge.call(QStringLiteral("bridge_operatorStake"), stakeParams(keys));
    // A result that is not an object, or has no txid string, ends up as an empty string here, so
    // one test covers each case.
    const QString txid = result.toObject().value(QStringLiteral("txid")).toString();
    if (txid.isEmpty())
        throw DaemonError(ErrorCode::BridgeUnavailable,
                          QStringLiteral("the bridge accepted the stake but sent no txid"));
    co_return txidData(txid);
}

// The address sent must be the daemon's own main address; it is a check, not a choice of operator.
QCoro::Task<QJsonValue> OperatorService::unstake(QString operatorAddress) {
    requireOwnAddress(operatorAddress, QStringLiteral("operator_addr"));
    claimMoneyAction(QStringLiteral("unstake"));
    const MoneyActionHold hold(m_moneyAction);
    // If this throws, the intake below is left as it was.
    co_await m_bridge.call(QStringLiteral("bridge_operatorUnstake"),
                           params(addressParam(requireKeys().mainAddress)));
    // Quitting ends the intake; the bridge finishes the remaining work itself.
    m_worker.setIntake(false);
    co_return QJsonValue::Null;
}

// The parameters are built before the coroutine suspends, so the address is that of the keys held
// at the time of the call.
QCoro::Task<> OperatorService::setActive(bool active) {
    co_await m_bridge.call(QStringLiteral("bridge_operatorSetActive"),
                           activeParams(requireKeys().mainAddress, active));
}

QCoro::Task<QJsonValue> OperatorService::pause() {
    // Stop taking tasks at once, whatever the bridge says; tasks in hand are still finished.
    m_worker.setIntake(false);
    // Without keys the pause is local only and still succeeds. If the bridge call throws, the
    // caller gets the error but the intake stays off.
    if (m_keys) co_await setActive(false);
    co_return QJsonValue::Null;
}

// The order is the reverse of pause(): the bridge is told first, and the intake opens only if that
// did not throw. A failed resume thus takes no tasks.
QCoro::Task<QJsonValue> OperatorService::resume() {
    requireKeys();
    co_await setActive(true);
    m_worker.setIntake(true);
    co_return QJsonValue::Null;
}

QCoro::Task<QJsonValue> OperatorService::submitAmountRange(QString address, qint64 maxSupport,
                                                           qint64 minSupport) {
    requireOwnAddress(address, QStringLiteral("address"));
    // Both amounts must be positive, and equal ones are allowed: 5000 to 5000 passes, a minimum of
    // 5001 with a maximum of 5000 does not.
    if (minSupport <= 0 || maxSupport <= 0)
        throw DaemonError(ErrorCode::InvalidValue,
                          QStringLiteral("minSupportAmount and maxSupportAmount must be positive"));
    if (minSupport > maxSupport)
        throw DaemonError(ErrorCode::InvalidValue,
                          QStringLiteral("minSupportAmount must not exceed maxSupportAmount"));
    co_await m_bridge.call(QStringLiteral("bridge_operatorSetAmountRange"),
                           rangeParams(requireKeys().mainAddress, minSupport, maxSupport));
    co_return QJsonValue::Null;
}

QCoro::Task<QJsonValue> OperatorService::collectUtxos(QString receiverAddress) {
    const OperatorKeySet& keys = requireKeys();
    // Checked before the claim: a throw between claimMoneyAction() and the hold would leave a
    // claim that no hold covers.
    if (!isSignetAddress(receiverAddress))
        throw DaemonError(ErrorCode::BadReceiverAddress,
                          QStringLiteral("This is not a valid signet address."));
    claimMoneyAction(QStringLiteral("withdrawal"));
    const MoneyActionHold hold(m_moneyAction);
    const QJsonValue result = co_await m_bridge.call(QStringLiteral("bridge_operatorWithdraw"),
                                                     withdrawParams(keys, receiverAddress));
    co_return withdrawData(result.toObject());
}

QJsonValue OperatorService::earnings() {
    const OperatorKeySet& keys = requireKeys();
    // "Today" and the month follow the machine's local date, not UTC.
    const Earnings earned = m_store.earnings(keys.mainAddress, QDate::currentDate());
    return QJsonObject{{QStringLiteral("today_earnings"), earned.today},
                       {QStringLiteral("monthly_earnings"), earned.month},
                       {QStringLiteral("total_earnings"), earned.total}};
}

QJsonValue OperatorService::processingStats() {
    const OperatorKeySet& keys = requireKeys();
    // Counts run back from the local date, and the sums below use the same rows, so weekly_new
    // always agrees with daily_stats.
    const QList<DayCount> days =
        m_store.dailyCounts(keys.mainAddress, QDate::currentDate(), kStatisticsDays);
    KindCounts week;
    QJsonArray daily;
    // Newest day first: the dashboard reverses the list to draw the oldest day at the left.
    for (const DayCount& day : days) {
        week.pegin += day.pegin;
        week.pegout += day.pegout;
        daily.append(QJsonObject{{QStringLiteral("date"), day.day.toString(Qt::ISODate)},
                                 {QStringLiteral("total_count"), day.total()},
                                 {QStringLiteral("pegin_count"), day.pegin},
                                 {QStringLiteral("pegout_count"), day.pegout}});
    }
    // Pending counts come from the worker, while processed totals come from the store.
    const KindCounts pending{m_worker.pending(TaskKind::Pegin).size(),
                             m_worker.pending(TaskKind::Pegout).size()};
    return QJsonObject{
        {QStringLiteral("pending"), QJsonObject{{QStringLiteral("pegin_count"), pending.pegin},
                                                {QStringLiteral("pegout_count"), pending.pegout}}},
        {QStringLiteral("total_processed"), kindCounts(m_store.totals(keys.mainAddress))},
        {QStringLiteral("weekly_new"), kindCounts(week)},
        {QStringLiteral("daily_stats"), daily},
        {QStringLiteral("accepting_tasks"), m_worker.intake()},
    };
}

QCoro::Task<QJsonValue> OperatorService::addressBalanceDetails() {
    // The three addresses are copied because the keys may be replaced while the balances are
    // fetched.
    const QString mainAddress = requireKeys().mainAddress;
    const QString peginAddress = m_keys->peginAddress;
    const QString pegoutAddress = m_keys->pegoutAddress;
    const qint64 main = co_await m_bridge.addressBalance(mainAddress);
    const qint64 pegin = co_await m_bridge.addressBalance(peginAddress);
    const qint64 pegout = co_await m_bridge.addressBalance(pegoutAddress);
    // The task lists and the stake below belong to the worker's present operator. If that changed
    // during the fetches, they would be mixed with the old operator's balances.
    if (m_worker.operatorAddress() != mainAddress)
        throw DaemonError(ErrorCode::OperatorMismatch,
                          QStringLiteral("the operator keys changed during the request"));

    // Read after the last co_await, so the tasks and the stake come from one moment.
    qint64 peginInFlight = 0;
    for (const PendingTask& task : m_worker.pending(TaskKind::Pegin))
        peginInFlight = addAmounts(peginInFlight, task.amount);
    qint64 pegoutInFlight = 0;
    for (const PendingTask& task : m_worker.pending(TaskKind::Pegout))
        pegoutInFlight = addAmounts(pegoutInFlight, task.amount);
    // Deposits in flight are on their way in; withdrawals in flight hold part of the pegout
    // balance; the locked security deposit is the main address's share in operation.
    const qint64 pegoutOperating = std::min(pegout, pegoutInFlight);
    // A stake that is no longer active counts as 0, whatever amount the worker still holds.
    const qint64 staked = stakeIsActive(m_worker.stakeStatus()) ? m_worker.stakeAmount() : 0;
    // Only the pegout balance is split. With 1000 on the address and 300 in flight it shows 300
    // operating and 700 available; with 1500 in flight it shows 1000 and 0, never a negative rest.
    // The pegin and main balances are given in full beside their operating amounts.
    co_return balanceDetails(balanceGroup(peginInFlight, pegin),
                             balanceGroup(pegoutOperating, pegout - pegoutOperating),
                             balanceGroup(staked, main));
}

QJsonValue OperatorService::addressUtxoStats() {
    const OperatorKeySet& keys = requireKeys();
    const qint64 peginsDone = m_store.totals(keys.mainAddress).pegin;
    const qint64 peginsPending = m_worker.pending(TaskKind::Pegin).size();

    // Each peg-in leaves an output on the withdraw side, each peg-out spends one of its class.
    const auto created = m_store.sizeClassCounts(keys.mainAddress, TaskKind::Pegin);
    const auto spent = m_store.sizeClassCounts(keys.mainAddress, TaskKind::Pegout);
    // One counter for each size class, in the order of the names below; sizeClassOf() and the
    // store's counts must use the same numbering.
    std::array<qint64, 3> inUse{};
    for (const PendingTask& task : m_worker.pending(TaskKind::Pegout))
        ++inUse[size_t(sizeClassOf(task.amount))];
    QJsonObject withdraw;
    const char* names[] = {"small_utxo", "medium_utxo", "large_utxo"};
    for (size_t i = 0; i < 3; ++i) {
        // Held at 0 when more was spent than created, as with 2 created and 5 spent.
        const qint64 held = std::max<qint64>(0, created[i] - spent[i]);
        // The total is never below the number in use: 4 created, 3 spent and 2 in use leaves 1
        // held, so the total is raised to 2.
        withdraw.insert(QLatin1String(names[i]), utxoGroup(std::max(held, inUse[i]), inUse[i]));
    }
    // The deposit total counts finished and pending peg-ins together: 10 done and 2 pending give
    // 12, of which 2 are operating.
    return QJsonObject{
        {QStringLiteral("deposit"), utxoGroup(peginsDone + peginsPending, peginsPending)},
        {QStringLiteral("withdraw"), withdraw},
    };
}

QJsonValue OperatorService::pendingTasks(TaskKind kind) {
    // The keys are not used here; the call makes a daemon without keys answer with an error rather
    // than an empty list.
    requireKeys();
    QJsonArray tasks;
    for (const PendingTask& task : m_worker.pending(kind)) {
        // Times are converted to UTC, so the text does not depend on the daemon's time zone. The
        // step comes from the task, but the number of steps comes from the configuration and is
        // the same for each task.
        tasks.append(QJsonObject{
            {QStringLiteral("task_id"), task.taskId},
            {QStringLiteral("kind"), taskKindName(kind)},
            {QStringLiteral("amount"), task.amount},
            {QStringLiteral("tx_hash"), task.txHash},
            {QStringLiteral("created_at"), task.createdAt.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("updated_at"), task.updatedAt.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("step"), task.step},
            {QStringLiteral("steps"), m_config.stepsPerTask},
        });
    }
    return QJsonObject{{QStringLiteral("tasks"), tasks}};
}

} // namespace ombrix::daemon
