/*
 * Simulates the bridge in memory: invitations, operators, their stakes, peg-in and peg-out tasks,
 * balances and transactions. Requests change the state at once, but stakes move along their walk
 * and new tasks appear only in advance(). Money goes through move(), which keeps balances and
 * ledger in step, and recordTransaction() makes a payment visible to the explorer. Operations
 * check everything before their first change, so a refusal leaves nothing half done, and they
 * finish with touch(), which tells the server that there is something to save. toJson() and
 * loadJson() carry the state across restarts.
 */
#include "devnet_state.h"

#include "signet_address.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace devnet {
namespace {

// Pairs a status with the name used for it in replies and in the saved state.
struct StatusName {
    StakeStatus status;
    const char* name;
};

// Read in both directions, by stakeStatusName() and stakeStatusFromName(). A status without a row
// here would be saved with an empty name, and loadJson() would then refuse the file. Renaming an
// entry has the same effect on files saved earlier.
constexpr StatusName kStatusNames[] = {
    {StakeStatus::StakeSubmitted, "StakeSubmitted"},
    {StakeStatus::StakeConfirmed, "StakeConfirmed"},
    {StakeStatus::CommitteeSigned, "CommitteeSigned"},
    {StakeStatus::PeginToBeFinished, "PeginToBeFinished"},
    {StakeStatus::PegoutToBeFinished, "PegoutToBeFinished"},
    {StakeStatus::UnstakeToBeSubmitted, "UnstakeToBeSubmitted"},
    {StakeStatus::UnstakeSubmitted, "UnstakeSubmitted"},
    {StakeStatus::UnstakeSubmittedFailed, "UnstakeSubmittedFailed"},
    {StakeStatus::Unstaked, "Unstaked"},
};

// These two words are the task kinds. They appear in replies, the ledger and the saved state, and
// loadJson() refuses a task of any other kind.
const QString kPegin = QStringLiteral("pegin");
const QString kPegout = QStringLiteral("pegout");

// An unknown operator is a refusal by the bridge, not a fault in the params, hence kRefused.
DevnetResult notFound() {
    return DevnetResult::failure(kRefused, QStringLiteral("operator not found"));
}

DevnetResult successStatus() {
    return DevnetResult::success(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
}

// Zero is not an amount, and the upper bound keeps sums of a few amounts far from overflow.
bool validAmount(qint64 amount) {
    return amount > 0 && amount <= DevnetState::kMaxSupply;
}

// The explorer reply carries balances as decimal text, while the JSON-RPC replies use numbers.
QString amountText(qint64 amount) {
    return QString::number(amount);
}

// Helpers for reading the saved state back; each records the first problem it meets.
class Reader {
public:
    // The error pointer may be null: failed() works either way, and only the message is lost.
    explicit Reader(QString* error) : m_error(error) {}
    bool failed() const { return m_failed; }

    // Like the other readers here, returns a default after a failure, so loadJson() can read
    // straight through and ask failed() once at the end.
    QString text(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) fail(key);
        return v.toString();
    }
    qint64 integer(const QJsonObject& o, const char* key) {
        return integer(o.value(QLatin1String(key)), key);
    }
    // Takes whole numbers from 0 to 2^53 - 1. Negative values are refused, so ledger deltas, which
    // may be below zero, are read separately in loadJson().
    qint64 integer(const QJsonValue& v, const char* what) {
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d > 9007199254740991.0 || d != std::floor(d)) {
            fail(what);
            return 0;
        }
        return static_cast<qint64>(d);
    }
    bool boolean(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool()) fail(key);
        return v.toBool();
    }
    QJsonArray array(const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray()) fail(key);
        return v.toArray();
    }
    QJsonObject object(const QJsonValue& v, const char* what) {
        if (!v.isObject()) fail(what);
        return v.toObject();
    }
    // Only the first problem is written out, but each one marks the load as failed.
    void fail(const char* what) {
        if (!m_failed && m_error)
            *m_error =
                QStringLiteral("bad or missing \"%1\" in the saved state").arg(QLatin1String(what));
        m_failed = true;
    }

private:
    QString* m_error;
    bool m_failed = false;
};

} // namespace

QString stakeStatusName(StakeStatus status) {
    for (const auto& entry : kStatusNames) {
        if (entry.status == status) return QLatin1String(entry.name);
    }
    return {};
}

// nullopt for a name not in the table; matching is exact, including case.
std::optional<StakeStatus> stakeStatusFromName(const QString& name) {
    for (const auto& entry : kStatusNames) {
        if (name == QLatin1String(entry.name)) return entry.status;
    }
    return std::nullopt;
}

// With a given seed, 0 included, the same calls in the same order produce the same codes,
// transaction ids and task amounts. Without one, each run differs.
DevnetState::DevnetState(qint64 stakeAmount, std::optional<quint32> seed)
    : m_stakeAmount(stakeAmount), m_random(seed ? *seed : QRandomGenerator::global()->generate()) {}

// ---- invitations ----

QString DevnetState::createInvitation() {
    // Six characters from an alphabet of 36 give 36^6, about 2.2 billion, codes.
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString code;
    // Draws again if the code exists. Used and revoked codes count too, because they stay in the
    // list and findInvitation() would return the older one.
    do {
        code.clear();
        for (int i = 0; i < 6; ++i)
            code.append(alphabet.at(static_cast<qsizetype>(m_random.bounded(36))));
    } while (findInvitation(code));
    // Operator id 0 stands for "not used yet"; registerOperator() puts the real id there.
    m_invitations.append(Invitation{code, false, 0});
    touch();
    return code;
}

// A used invitation can no longer be revoked, so revoking never affects a registered operator.
// Revoking the same unused code twice succeeds both times.
DevnetResult DevnetState::revokeInvitation(const QString& code) {
    Invitation* inv = findInvitation(code);
    if (!inv)
        return DevnetResult::failure(kRefused, QStringLiteral("Invitation code does not exist"));
    if (inv->operatorId != 0)
        return DevnetResult::failure(kRefused,
                                     QStringLiteral("Invitation code has already been used"));
    inv->revoked = true;
    touch();
    return successStatus();
}

QStringList DevnetState::unusedInvitations() const {
    QStringList codes;
    for (const auto& inv : m_invitations) {
        if (!inv.revoked && inv.operatorId == 0) codes.append(inv.code);
    }
    return codes;
}

// An unknown or revoked code is a normal answer here: the call succeeds and the verdict is in
// "status". Revoked is tested first; a used code also returns the operator's addresses.
DevnetResult DevnetState::invitationStatus(const QString& code) const {
    const Invitation* inv = findInvitation(code);
    if (!inv) {
        return DevnetResult::success(QJsonObject{
            {QStringLiteral("status"), QStringLiteral("invalid")},
            {QStringLiteral("message"), QStringLiteral("Invitation code does not exist")}});
    }
    if (inv->revoked) {
        return DevnetResult::success(QJsonObject{
            {QStringLiteral("status"), QStringLiteral("invalid")},
            {QStringLiteral("message"), QStringLiteral("Invitation code has been revoked")}});
    }
    if (inv->operatorId != 0) {
        for (const auto& op : m_operators) {
            if (op.id == inv->operatorId) {
                return DevnetResult::success(
                    QJsonObject{{QStringLiteral("status"), QStringLiteral("registered")},
                                {QStringLiteral("message"),
                                 QStringLiteral("Invitation code has been registered")},
                                {QStringLiteral("addresses"), operatorAddresses(op)}});
            }
        }
    }
    return DevnetResult::success(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("valid")},
                    {QStringLiteral("message"), QStringLiteral("Invitation code is valid")}});
}

// ---- registration and queries ----

DevnetResult DevnetState::registerOperator(const Registration& r) {
    // Registration refuses in two ways. Malformed input gives a JSON-RPC error, whereas a problem
    // with the invitation or a taken address gives a successful reply with status "failed". The
    // format checks come first, so bad input is reported even when the code is bad too.
    const std::pair<const char*, const QString*> addresses[] = {
        {"auth_address", &r.authAddress},
        {"pegin_address", &r.peginAddress},
        {"pegout_address", &r.pegoutAddress}};
    for (const auto& [name, value] : addresses) {
        if (!isSignetTaprootAddress(*value)) {
            return DevnetResult::failure(
                kInvalidParams,
                QStringLiteral("%1 is not a signet taproot address").arg(QLatin1String(name)));
        }
    }
    // A compressed public key: one prefix byte, 02 or 03, and 32 more bytes, so 2 + 64 = 66 hex
    // characters.
    static const QRegularExpression pubkey(QStringLiteral("^0[23][0-9a-fA-F]{64}$"));
    if (!pubkey.match(r.publicKey).hasMatch()) {
        return DevnetResult::failure(
            kInvalidParams,
            QStringLiteral("public_key must be 66 hex characters starting with 02 or 03"));
    }

    auto failed = [](const QString& message) {
        return DevnetResult::success(
            QJsonObject{{QStringLiteral("status"), QStringLiteral("failed")},
                        {QStringLiteral("message"), message}});
    };
    // This pointer stays valid until the id is stored through it below, because only the operator
    // list grows in between.
    Invitation* inv = findInvitation(r.invitationCode);
    if (!inv) return failed(QStringLiteral("Invitation code does not exist"));
    if (inv->revoked) return failed(QStringLiteral("Invitation code has been revoked"));
    if (inv->operatorId != 0)
        return failed(QStringLiteral("Invitation code has already been used"));
    // The auth address is the key for all later calls, and findOperator() returns the first match,
    // so a second operator with the same one could never be reached. The peg-in and peg-out
    // addresses may be shared.
    if (findOperator(r.authAddress))
        return failed(QStringLiteral("auth_address is already registered"));

    Operator op;
    op.id = m_nextOperatorId++;
    op.invitationCode = r.invitationCode;
    op.authAddress = r.authAddress;
    op.peginAddress = r.peginAddress;
    op.pegoutAddress = r.pegoutAddress;
    // Stored in lower case, so a key sent in capitals reads back differently.
    op.publicKey = r.publicKey.toLower();
    // A new operator starts with the bridge's whole peg-in range and can narrow it with
    // setAmountRange().
    op.minSupport = m_limits.minPegin;
    op.maxSupport = m_limits.maxPegin;
    m_operators.append(op);
    inv->operatorId = op.id;
    touch();
    return DevnetResult::success(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("operator_id"), op.id}}}});
}

DevnetResult DevnetState::operatorInfo(const QString& authAddress) const {
    const Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    // Slashed outranks Quit, and Quit outranks Active or Paused. The "active" member below still
    // shows the plain flag, so it can be true next to the status "Slashed".
    QString status = op->active ? QStringLiteral("Active") : QStringLiteral("Paused");
    if (op->slashed)
        status = QStringLiteral("Slashed");
    else if (op->quit)
        status = QStringLiteral("Quit");
    return DevnetResult::success(QJsonObject{
        {QStringLiteral("operator_id"), op->id},
        {QStringLiteral("auth_address"), op->authAddress},
        {QStringLiteral("pegin_address"), op->peginAddress},
        {QStringLiteral("pegout_address"), op->pegoutAddress},
        {QStringLiteral("public_key"), op->publicKey},
        {QStringLiteral("minSupportAmount"), op->minSupport},
        {QStringLiteral("maxSupportAmount"), op->maxSupport},
        {QStringLiteral("active"), op->active},
        {QStringLiteral("status"), status},
    });
}

// The same member names are used in the reply, in the saved state and by admin_setLimits, so a
// change here must be made in loadJson() and BridgeRpc too.
QJsonObject DevnetState::bridgeLimits() const {
    return QJsonObject{{QStringLiteral("min_pegin_amount"), m_limits.minPegin},
                       {QStringLiteral("max_pegin_amount"), m_limits.maxPegin},
                       {QStringLiteral("min_pegout_amount"), m_limits.minPegout},
                       {QStringLiteral("max_pegout_amount"), m_limits.maxPegout}};
}

// Holds one record at most, as an operator has a single stake slot. An unknown operator gives an
// empty array, just like one that never staked. A finished stake remains listed as Unstaked until
// the next one replaces it.
QJsonArray DevnetState::stakeRecords(const QString& authAddress) const {
    const Operator* op = findOperator(authAddress);
    if (!op || !op->stake) return {};
    return QJsonArray{
        QJsonObject{{QStringLiteral("operator_addr"), op->authAddress},
                    {QStringLiteral("stake_tx_id"), op->stake->txid},
                    {QStringLiteral("stake_status"), stakeStatusName(op->stake->status)},
                    {QStringLiteral("amount"), op->stake->amount}}};
}

// nullopt covers both an unknown operator and one without a stake.
std::optional<StakeStatus> DevnetState::stakeStatus(const QString& authAddress) const {
    const Operator* op = findOperator(authAddress);
    if (!op || !op->stake) return std::nullopt;
    return op->stake->status;
}

// ---- operator-facing methods ----

DevnetResult DevnetState::stake(const QString& authAddress, const QString& peginAddress,
                                const QString& pegoutAddress) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    // The addresses choose nothing; they must repeat the registered ones exactly, and the payment
    // comes from the auth address.
    if (peginAddress != op->peginAddress || pegoutAddress != op->pegoutAddress) {
        return DevnetResult::failure(
            kRefused,
            QStringLiteral("pegin_address and pegout_address must be the registered ones"));
    }
    if (op->slashed)
        return DevnetResult::failure(kRefused, QStringLiteral("operator has been slashed"));
    // A stake that has reached Unstaked does not block, so an operator that left can stake again.
    if (stakeActive(*op)) {
        return DevnetResult::failure(kRefused, QStringLiteral("operator already has a stake (%1)")
                                                   .arg(stakeStatusName(op->stake->status)));
    }
    // Checked before the debit, since move() itself would let a balance go below zero. Holding
    // exactly the stake amount is enough.
    const qint64 held = balance(op->authAddress);
    if (held < m_stakeAmount) {
        return DevnetResult::failure(
            kRefused,
            QStringLiteral("insufficient funds: the main address holds %1 sats, the stake "
                           "needs %2")
                .arg(held)
                .arg(m_stakeAmount));
    }
    // Overwrites an old Unstaked record. With m_stakesConfirmAtOnce the stake begins at
    // CommitteeSigned, skipping the two steps that advance() would otherwise need.
    op->stake =
        Stake{randomHex(32),
              m_stakesConfirmAtOnce ? StakeStatus::CommitteeSigned : StakeStatus::StakeSubmitted,
              m_stakeAmount};
    move(op->authAddress, -m_stakeAmount, QStringLiteral("stake"), op->stake->txid, op->id);
    // Ends an earlier exit. The active flag is left alone: advance() cleared it when the last
    // stake was paid back, so a returning operator gets tasks only after setActive(true).
    op->quit = false;
    recordTransaction(op->stake->txid, QStringLiteral("stake"), m_stakeAmount, op->id,
                      {op->authAddress});
    touch();
    return DevnetResult::success(QJsonObject{{QStringLiteral("txid"), op->stake->txid}});
}

// Only starts the exit; no money moves here. From PeginToBeFinished it takes four steps of
// advance() to reach Unstaked, where the deposit is returned. As eligibleForTasks() asks for
// CommitteeSigned, no new tasks arrive from this point on.
DevnetResult DevnetState::unstake(const QString& authAddress) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    if (!op->stake || op->stake->status != StakeStatus::CommitteeSigned) {
        const QString now = op->stake ? stakeStatusName(op->stake->status) : QStringLiteral("none");
        return DevnetResult::failure(
            kRefused,
            QStringLiteral("unstaking needs a CommitteeSigned stake (stake: %1)").arg(now));
    }
    op->stake->status = StakeStatus::PeginToBeFinished;
    op->quit = true;
    touch();
    return successStatus();
}

DevnetResult DevnetState::setAmountRange(const QString& authAddress, qint64 minAmount,
                                         qint64 maxAmount) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    // Equal bounds are allowed and fix the task amount to a single value.
    if (minAmount > maxAmount) {
        return DevnetResult::failure(
            kInvalidParams, QStringLiteral("minSupportAmount must not exceed maxSupportAmount"));
    }
    // Only the peg-in limits are tested, although the range also applies to peg-outs;
    // generateTask() narrows it by the peg-out limits when it draws one.
    if (minAmount < m_limits.minPegin || maxAmount > m_limits.maxPegin) {
        return DevnetResult::failure(
            kInvalidParams, QStringLiteral("the range must lie within the bridge peg-in limits "
                                           "%1..%2")
                                .arg(m_limits.minPegin)
                                .arg(m_limits.maxPegin));
    }
    // Used for tasks generated from now on; open tasks keep their amount.
    op->minSupport = minAmount;
    op->maxSupport = maxAmount;
    touch();
    return successStatus();
}

// Pausing only stops new tasks. Those already open can still be fetched and completed.
DevnetResult DevnetState::setActive(const QString& authAddress, bool active) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    op->active = active;
    touch();
    return successStatus();
}

// Reading does not take tasks away: the same ones come back until they are completed or dropped.
// The list is in order of creation, so the oldest come first.
DevnetResult DevnetState::fetchTasks(const QString& authAddress, int max) const {
    const Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    if (max < 1 || max > kMaxFetch) {
        return DevnetResult::failure(kInvalidParams,
                                     QStringLiteral("max must lie within 1..%1").arg(kMaxFetch));
    }
    QJsonArray out;
    for (const auto& task : m_tasks) {
        if (task.operatorId != op->id) continue;
        out.append(QJsonObject{{QStringLiteral("task_id"), task.id},
                               {QStringLiteral("kind"), task.kind},
                               {QStringLiteral("amount"), task.amount},
                               {QStringLiteral("tx_hash"), task.txHash},
                               {QStringLiteral("created_at"), task.createdAt}});
        // Tested after the append, which is right only because max is at least 1 by now.
        if (out.size() >= max) break;
    }
    return DevnetResult::success(out);
}

DevnetResult DevnetState::completeTask(const QString& authAddress, const QString& taskId) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    // Both the id and the owner must match, so a task that belongs to another operator is reported
    // as not found.
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [&](const Task& t) {
        return t.id == taskId && t.operatorId == op->id;
    });
    if (it == m_tasks.end()) {
        // A daemon that was stopped between the completion and its own record asks again:
        // it learns what was paid, and nothing is paid twice.
        const auto done = m_completedTasks.constFind(taskId);
        // The owner is checked here as well, so nobody else learns the amounts. The reply repeats
        // the stored figures and neither the balances nor the revision change.
        if (done != m_completedTasks.cend() && done->operatorId == op->id) {
            return DevnetResult::success(QJsonObject{{QStringLiteral("fee"), done->fee},
                                                     {QStringLiteral("amount"), done->amount},
                                                     {QStringLiteral("repeated"), true}});
        }
        return DevnetResult::failure(
            kRefused, QStringLiteral("task not found (unknown, not this operator's, or dropped)"));
    }
    // A copy, because erase() below ends the life of the list's element while its fields are still
    // needed.
    const Task task = *it;
    // The operator pays a peg-out from its pegout address, while a peg-in credits that same
    // address, so finished peg-ins provide the funds for later peg-outs.
    if (task.kind == kPegout) {
        // generateTask() saw to it that the balance covered the task, but it can have shrunk
        // since, so it is tested again before the debit. The task stays open after a refusal.
        if (balance(op->pegoutAddress) < task.amount) {
            return DevnetResult::failure(
                kRefused, QStringLiteral("the pegout address holds too little for this peg-out"));
        }
        move(op->pegoutAddress, -task.amount, kPegout, task.id, op->id);
    } else {
        move(op->pegoutAddress, task.amount, kPegin, task.id, op->id);
    }
    // A thousandth of the amount, but at least 1000 sats: 5,000,000 pays 5000, while 200,000 would
    // give 200 and is raised to 1000. The fee is credited on top and not taken out of the task's
    // amount.
    const qint64 fee = std::max<qint64>(task.amount / 1000, 1000);
    move(op->authAddress, fee, QStringLiteral("fee"), task.id, op->id);
    m_tasks.erase(it);
    // Remembered for good, so that a repeated request finds it above instead of being paid a
    // second time.
    m_completedTasks.insert(task.id, CompletedTask{op->id, task.amount, fee});
    // The hash was given out with the task, but the explorer knows the transaction only from here
    // on.
    recordTransaction(task.txHash, task.kind, task.amount, op->id,
                      {op->pegoutAddress, op->authAddress});
    touch();
    return DevnetResult::success(
        QJsonObject{{QStringLiteral("fee"), fee}, {QStringLiteral("amount"), task.amount}});
}

DevnetResult DevnetState::withdraw(const QString& authAddress, const QStringList& addresses,
                                   const QString& receiver) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    // The normalized form is used as the balance key from here on, not the text the caller sent.
    const auto target = normalizeSignetAddress(receiver);
    if (!target)
        return DevnetResult::failure(kInvalidParams,
                                     QStringLiteral("receiver_address is not a signet address"));
    if (addresses.isEmpty())
        return DevnetResult::failure(kInvalidParams, QStringLiteral("addresses is empty"));
    const QStringList own = {op->authAddress, op->peginAddress, op->pegoutAddress};
    QStringList sources;
    for (const auto& address : addresses) {
        // One address that is not the operator's refuses the whole call; nothing is skipped
        // silently.
        if (!own.contains(address)) {
            return DevnetResult::failure(
                kInvalidParams,
                QStringLiteral("address %1 does not belong to this operator").arg(address));
        }
        // A repeated address must count once. If one holding 500 were listed twice, the total
        // would be 1000 while the debits took only 500, and the receiver would gain 500 from
        // nowhere.
        if (!sources.contains(address)) sources.append(address);
    }
    // Any stake short of Unstaked blocks withdrawal, including each stage of the exit.
    if (stakeActive(*op)) {
        return DevnetResult::failure(
            kRefused, QStringLiteral("withdrawal refused while a stake is active (%1)")
                          .arg(stakeStatusName(op->stake->status)));
    }
    qint64 total = 0;
    for (const auto& address : sources)
        total += balance(address);
    if (total == 0) return DevnetResult::failure(kRefused, QStringLiteral("nothing to withdraw"));
    // One withdrawal is one transaction, so all its ledger entries share this id.
    const QString txid = randomHex(32);
    // Empties each source. The debits must come before the credit: if the receiver is itself a
    // source, crediting it first would let its debit take the new money as well. With 300 on the
    // receiver and 200 on another source, this order ends at 500, the other at 0.
    for (const auto& address : sources)
        move(address, -balance(address), QStringLiteral("withdraw"), txid, op->id);
    move(*target, total, QStringLiteral("withdraw"), txid, op->id);
    recordTransaction(txid, QStringLiteral("withdraw"), total, op->id,
                      sources + QStringList{*target});
    touch();
    return DevnetResult::success(
        QJsonObject{{QStringLiteral("txid"), txid}, {QStringLiteral("amount"), total}});
}

// ---- scenario controls ----

DevnetResult DevnetState::fund(const QString& address, qint64 amount) {
    const auto target = normalizeSignetAddress(address);
    if (!target)
        return DevnetResult::failure(kInvalidParams,
                                     QStringLiteral("address is not a signet address"));
    // The amount is tested first, so the sum is formed only with a bounded number. Reaching the
    // supply exactly is allowed; the limit holds per address, not for all balances together.
    if (!validAmount(amount) || balance(*target) + amount > kMaxSupply) {
        return DevnetResult::failure(
            kInvalidParams, QStringLiteral("amount must be 1..%1 sats and keep the balance "
                                           "within the supply")
                                .arg(kMaxSupply));
    }
    const QString txid = randomHex(32);
    // New money: a credit without a matching debit. Operator id 0 marks it as belonging to no
    // operator.
    move(*target, amount, QStringLiteral("fund"), txid, 0);
    recordTransaction(txid, QStringLiteral("fund"), amount, 0, {*target});
    touch();
    return DevnetResult::success(QJsonObject{{QStringLiteral("balance"), balance(*target)}});
}

// The stake keeps its status and its walk. An operator slashed while CommitteeSigned can still
// unstake and reaches Unstaked, but gets nothing back. Nothing here clears the flag again, and
// stake() refuses a slashed operator.
DevnetResult DevnetState::slash(const QString& authAddress) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    op->slashed = true;
    // The penalty takes the deposit still held by the bridge.
    if (stakeActive(*op)) op->stake->amount = 0;
    // The empty kind means peg-ins and peg-outs alike.
    dropOpenTasks(op->id, {});
    touch();
    return successStatus();
}

// Allowed at one point of the exit only. The next advance() submits the unstake again, so a
// failure costs one extra step, or more if it is repeated.
DevnetResult DevnetState::failUnstake(const QString& authAddress) {
    Operator* op = findOperator(authAddress);
    if (!op) return notFound();
    if (!op->stake || op->stake->status != StakeStatus::UnstakeSubmitted) {
        return DevnetResult::failure(kRefused,
                                     QStringLiteral("only an UnstakeSubmitted stake can fail"));
    }
    op->stake->status = StakeStatus::UnstakeSubmittedFailed;
    touch();
    return successStatus();
}

// The four values are checked as a set and replaced together. Ranges already chosen by operators
// are not rewritten; generateTask() cuts them down to the new limits each time.
DevnetResult DevnetState::setLimits(const BridgeLimits& limits) {
    if (!validAmount(limits.minPegin) || !validAmount(limits.maxPegin) ||
        !validAmount(limits.minPegout) || !validAmount(limits.maxPegout)) {
        return DevnetResult::failure(kInvalidParams,
                                     QStringLiteral("limits must be whole positive satoshis"));
    }
    if (limits.minPegin > limits.maxPegin || limits.minPegout > limits.maxPegout) {
        return DevnetResult::failure(kInvalidParams,
                                     QStringLiteral("a minimum limit exceeds its maximum"));
    }
    m_limits = limits;
    touch();
    return DevnetResult::success(bridgeLimits());
}

// ---- time ----

void DevnetState::advance() {
    // The stakes move first and the tasks come second, so a stake that becomes CommitteeSigned in
    // this step can get its first task in the same step.
    ++m_step;
    bool changed = false;
    for (auto& op : m_operators) {
        // These stakes rest: CommitteeSigned waits for unstake() and Unstaked is the end.
        if (!op.stake || op.stake->status == StakeStatus::CommitteeSigned ||
            op.stake->status == StakeStatus::Unstaked)
            continue;
        changed = true;
        Stake& s = *op.stake;
        // Moves exactly one status per step. A new stake therefore goes from StakeSubmitted to
        // StakeConfirmed in one step and to CommitteeSigned in the next.
        switch (s.status) {
        case StakeStatus::StakeSubmitted: s.status = StakeStatus::StakeConfirmed; break;
        case StakeStatus::StakeConfirmed: s.status = StakeStatus::CommitteeSigned; break;
        case StakeStatus::PeginToBeFinished:
            // Peg-ins the operator has not finished go to other operators.
            dropOpenTasks(op.id, kPegin);
            s.status = StakeStatus::PegoutToBeFinished;
            break;
        // Peg-outs stay open one step longer than peg-ins, so the operator has that step to finish
        // them.
        case StakeStatus::PegoutToBeFinished:
            dropOpenTasks(op.id, kPegout);
            s.status = StakeStatus::UnstakeToBeSubmitted;
            break;
        // A failed submission is retried without any call from the operator.
        case StakeStatus::UnstakeToBeSubmitted:
        case StakeStatus::UnstakeSubmittedFailed: s.status = StakeStatus::UnstakeSubmitted; break;
        case StakeStatus::UnstakeSubmitted: {
            s.status = StakeStatus::Unstaked;
            // The operator is paused along with the end of its stake and must be set active again
            // after staking anew.
            op.active = false;
            // The amount is 0 after slashing, and then no payment or transaction is made.
            if (s.amount > 0) {
                // The ledger entry refers to the stake being paid back, while the payment itself
                // is recorded under an id of its own.
                move(op.authAddress, s.amount, QStringLiteral("unstake"), s.txid, op.id);
                recordTransaction(randomHex(32), QStringLiteral("unstake"), s.amount, op.id,
                                  {op.authAddress});
            }
            break;
        }
        // Filtered out before the switch; listed so that it names each status.
        case StakeStatus::CommitteeSigned:
        case StakeStatus::Unstaked: break;
        }
    }
    for (auto& op : m_operators) {
        // generateTask() must stand to the left of ||. The other way round, a change made earlier
        // in the step would skip the call and the operator would get no task.
        if (eligibleForTasks(op)) changed = generateTask(op) || changed;
    }
    // An idle step is not worth saving.
    if (changed) touch();
}

// Adds one task at most and returns whether it did. It relies on the caller having checked
// eligibleForTasks().
bool DevnetState::generateTask(Operator& op) {
    int open = 0;
    // Counts both kinds, so a full list of peg-ins also holds back peg-outs.
    for (const auto& t : m_tasks)
        open += t.operatorId == op.id ? 1 : 0;
    if (open >= kMaxPendingTasks) return false;

    // A peg-out only when the pegout address can still cover it after the open ones.
    const qint64 available = balance(op.pegoutAddress) - reservedPegout(op.id);
    // Each range is where the operator's own range and the bridge's limits overlap: 50..100 with
    // limits of 80..200 gives 80..100. It is empty when the low end exceeds the high end, which
    // the tests below look for.
    const qint64 outLo = std::max(op.minSupport, m_limits.minPegout);
    const qint64 outHi = std::min({op.maxSupport, m_limits.maxPegout, available});
    const qint64 inLo = std::max(op.minSupport, m_limits.minPegin);
    const qint64 inHi = std::min(op.maxSupport, m_limits.maxPegin);

    Task task;
    // When a peg-out is possible it is chosen half the time. Otherwise a peg-in is tried, and if
    // that range is empty too, this step brings no task. The random draw is made only when the
    // peg-out range is not empty.
    if (outLo <= outHi && m_random.bounded(2) == 0) {
        task.kind = kPegout;
        task.amount = randomAmount(outLo, outHi);
    } else if (inLo <= inHi) {
        task.kind = kPegin;
        task.amount = randomAmount(inLo, inHi);
    } else {
        return false;
    }
    // The counter moves only when a task is really made and is saved with the state, so ids are
    // not used again after a restart.
    task.id = QStringLiteral("task-%1").arg(m_nextTaskId++);
    task.operatorId = op.id;
    task.txHash = randomHex(32);
    task.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    m_tasks.append(task);
    return true;
}

// ---- explorer ----

QJsonObject DevnetState::explorerAddress(const QString& address) const {
    // Payments take effect at once, so there is never an unconfirmed balance to report. The
    // address is echoed and looked up just as it was given.
    return QJsonObject{{QStringLiteral("address"), address},
                       {QStringLiteral("balance"), amountText(balance(address))},
                       {QStringLiteral("unconfirmedBalance"), QStringLiteral("0")},
                       {QStringLiteral("txs"), txCount(address)}};
}

// An unknown id gives an empty object, which the server turns into a 404 page.
QJsonObject DevnetState::transaction(const QString& txid) const {
    const auto it = m_transactions.constFind(txid);
    if (it == m_transactions.cend()) return {};
    QString status = QStringLiteral("confirmed");
    // A stake transaction shows the live status of the stake as long as it is the operator's
    // current one. After a new stake has replaced it, the old transaction reads "confirmed" like
    // the other kinds.
    if (it->kind == QLatin1String("stake")) {
        for (const auto& op : m_operators) {
            if (op.id == it->operatorId && op.stake && op.stake->txid == txid)
                status = stakeStatusName(op.stake->status);
        }
    }
    return QJsonObject{{QStringLiteral("txid"), it->txid},
                       {QStringLiteral("kind"), it->kind},
                       {QStringLiteral("amount"), it->amount},
                       {QStringLiteral("status"), status}};
}

// ---- helpers ----

DevnetState::Operator* DevnetState::findOperator(const QString& authAddress) {
    // The pointer leads into the list itself, so it must not be kept across a change that adds or
    // removes operators.
    for (auto& op : m_operators) {
        if (op.authAddress == authAddress) return &op;
    }
    return nullptr;
}

const DevnetState::Operator* DevnetState::findOperator(const QString& authAddress) const {
    // Reuses the search above. Casting const away is harmless because the search changes nothing
    // and the result becomes const again.
    return const_cast<DevnetState*>(this)->findOperator(authAddress);
}

DevnetState::Invitation* DevnetState::findInvitation(const QString& code) {
    // Finds revoked and used invitations too; each caller checks those conditions for itself.
    for (auto& inv : m_invitations) {
        if (inv.code == code) return &inv;
    }
    return nullptr;
}

const DevnetState::Invitation* DevnetState::findInvitation(const QString& code) const {
    return const_cast<DevnetState*>(this)->findInvitation(code);
}

// True from submission until the deposit has been returned, so the exit stages and a failed
// unstake count as active.
bool DevnetState::stakeActive(const Operator& op) {
    return op.stake && op.stake->status != StakeStatus::Unstaked;
}

// The one place that decides who gets new tasks: active, not slashed, and with a stake that is
// CommitteeSigned.
bool DevnetState::eligibleForTasks(const Operator& op) {
    return op.active && !op.slashed && op.stake && op.stake->status == StakeStatus::CommitteeSigned;
}

QJsonObject DevnetState::operatorAddresses(const Operator& op) const {
    return QJsonObject{{QStringLiteral("operator_id"), op.id},
                       {QStringLiteral("auth_address"), op.authAddress},
                       {QStringLiteral("pegin_address"), op.peginAddress},
                       {QStringLiteral("pegout_address"), op.pegoutAddress}};
}

// Gives two lower-case characters per byte, so the 32 bytes used for transaction ids become 64
// characters, the length the transaction page asks for. Drawn from the seeded generator, so the
// ids can be reproduced.
QString DevnetState::randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (auto& b : raw)
        b = static_cast<char>(m_random.bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Both ends can occur: for 10..12 bounded(3) gives 0, 1 or 2. The caller must make sure that lo
// does not exceed hi.
qint64 DevnetState::randomAmount(qint64 lo, qint64 hi) {
    return lo + static_cast<qint64>(m_random.bounded(static_cast<quint64>(hi - lo) + 1));
}

// Moves no money; the balances are changed by move(). Each listed address has its transaction
// count raised by one, which is the number the explorer shows.
void DevnetState::recordTransaction(const QString& txid, const QString& kind, qint64 amount,
                                    int operatorId, const QStringList& addresses) {
    m_transactions.insert(txid, Transaction{txid, kind, amount, operatorId});
    for (const auto& address : addresses)
        ++m_txCounts[address];
}

// Books one side of a payment, so a transfer needs one call per address. It does not check for a
// negative result; callers compare the balance first. An address seen for the first time starts at
// 0.
void DevnetState::move(const QString& address, qint64 delta, const QString& kind,
                       const QString& ref, int operatorId) {
    m_balances[address] += delta;
    m_ledger.append(LedgerEntry{kind, ref, operatorId, address, delta});
}

// An empty kind matches both. Dropped tasks are not remembered, so completing one later is
// answered with "task not found".
void DevnetState::dropOpenTasks(int operatorId, const QString& kind) {
    m_tasks.removeIf([&](const Task& t) {
        return t.operatorId == operatorId && (kind.isEmpty() || t.kind == kind);
    });
}

// Open peg-outs have not been paid yet, so their sum is still part of the balance; generateTask()
// subtracts it.
qint64 DevnetState::reservedPegout(int operatorId) const {
    qint64 sum = 0;
    for (const auto& t : m_tasks) {
        if (t.operatorId == operatorId && t.kind == kPegout) sum += t.amount;
    }
    return sum;
}

// ---- persistence ----

QJsonObject DevnetState::toJson() const {
    // The result serves both as the saved file and as the answer to admin_state, so a renamed
    // member affects both.
    QJsonArray invitations;
    for (const auto& inv : m_invitations) {
        invitations.append(QJsonObject{{QStringLiteral("code"), inv.code},
                                       {QStringLiteral("revoked"), inv.revoked},
                                       {QStringLiteral("operator_id"), inv.operatorId}});
    }
    QJsonArray operators;
    for (const auto& op : m_operators) {
        QJsonObject o{{QStringLiteral("operator_id"), op.id},
                      {QStringLiteral("invitation_code"), op.invitationCode},
                      {QStringLiteral("auth_address"), op.authAddress},
                      {QStringLiteral("pegin_address"), op.peginAddress},
                      {QStringLiteral("pegout_address"), op.pegoutAddress},
                      {QStringLiteral("public_key"), op.publicKey},
                      {QStringLiteral("minSupportAmount"), op.minSupport},
                      {QStringLiteral("maxSupportAmount"), op.maxSupport},
                      {QStringLiteral("active"), op.active},
                      {QStringLiteral("slashed"), op.slashed},
                      {QStringLiteral("quit"), op.quit}};
        // The member is left out when there is no stake, and loadJson() takes its absence to mean
        // just that.
        if (op.stake) {
            o.insert(
                QStringLiteral("stake"),
                QJsonObject{{QStringLiteral("stake_tx_id"), op.stake->txid},
                            {QStringLiteral("stake_status"), stakeStatusName(op.stake->status)},
                            {QStringLiteral("amount"), op.stake->amount}});
        }
        operators.append(o);
    }
    QJsonArray tasks;
    for (const auto& t : m_tasks) {
        tasks.append(QJsonObject{{QStringLiteral("task_id"), t.id},
                                 {QStringLiteral("operator_id"), t.operatorId},
                                 {QStringLiteral("kind"), t.kind},
                                 {QStringLiteral("amount"), t.amount},
                                 {QStringLiteral("tx_hash"), t.txHash},
                                 {QStringLiteral("created_at"), t.createdAt}});
    }
    QJsonArray transactions;
    // Written in hash order, which may differ between runs. loadJson() rebuilds the hash by id, so
    // the order carries no meaning.
    for (const auto& tx : m_transactions) {
        transactions.append(QJsonObject{{QStringLiteral("txid"), tx.txid},
                                        {QStringLiteral("kind"), tx.kind},
                                        {QStringLiteral("amount"), tx.amount},
                                        {QStringLiteral("operator_id"), tx.operatorId}});
    }
    QJsonObject balances;
    for (auto it = m_balances.cbegin(); it != m_balances.cend(); ++it)
        balances.insert(it.key(), it.value());
    QJsonObject txCounts;
    for (auto it = m_txCounts.cbegin(); it != m_txCounts.cend(); ++it)
        txCounts.insert(it.key(), it.value());
    QJsonArray completed;
    QStringList completedIds = m_completedTasks.keys();
    // Sorted because the hash has no fixed order. The sort is by text, so "task-10" comes before
    // "task-2".
    completedIds.sort();
    for (const QString& id : completedIds) {
        const CompletedTask task = m_completedTasks.value(id);
        completed.append(QJsonObject{{QStringLiteral("task_id"), id},
                                     {QStringLiteral("operator_id"), task.operatorId},
                                     {QStringLiteral("amount"), task.amount},
                                     {QStringLiteral("fee"), task.fee}});
    }
    QJsonArray ledger;
    for (const auto& entry : m_ledger) {
        ledger.append(QJsonObject{{QStringLiteral("kind"), entry.kind},
                                  {QStringLiteral("ref"), entry.ref},
                                  {QStringLiteral("operator_id"), entry.operatorId},
                                  {QStringLiteral("address"), entry.address},
                                  {QStringLiteral("delta"), entry.delta}});
    }

    // The stake amount is written but loadJson() does not read it: the value given to the
    // constructor stays in force. The random generator's position is not saved either, so a seeded
    // run does not continue its sequence after a restart.
    return QJsonObject{{QStringLiteral("stake_amount"), m_stakeAmount},
                       {QStringLiteral("step"), m_step},
                       {QStringLiteral("next_operator_id"), m_nextOperatorId},
                       {QStringLiteral("next_task_id"), m_nextTaskId},
                       {QStringLiteral("limits"), bridgeLimits()},
                       {QStringLiteral("invitations"), invitations},
                       {QStringLiteral("operators"), operators},
                       {QStringLiteral("tasks"), tasks},
                       {QStringLiteral("transactions"), transactions},
                       {QStringLiteral("balances"), balances},
                       {QStringLiteral("tx_counts"), txCounts},
                       {QStringLiteral("completed_tasks"), completed},
                       {QStringLiteral("ledger"), ledger}};
}

// All or nothing: everything is read into locals, and the members are replaced only if no read
// failed. After false the state is as it was, and error, if given, names the first bad member.
bool DevnetState::loadJson(const QJsonObject& json, QString* error) {
    Reader rd(error);
    const int step = static_cast<int>(rd.integer(json, "step"));
    const int nextOperatorId = static_cast<int>(rd.integer(json, "next_operator_id"));
    const int nextTaskId = static_cast<int>(rd.integer(json, "next_task_id"));

    // A missing object is read as empty, and the reads below then fail as well; the message still
    // names "limits".
    const QJsonObject limitsJson = rd.object(json.value(QStringLiteral("limits")), "limits");
    BridgeLimits limits{
        rd.integer(limitsJson, "min_pegin_amount"), rd.integer(limitsJson, "max_pegin_amount"),
        rd.integer(limitsJson, "min_pegout_amount"), rd.integer(limitsJson, "max_pegout_amount")};

    QList<Invitation> invitations;
    for (const auto& v : rd.array(json, "invitations")) {
        const QJsonObject o = rd.object(v, "invitations");
        invitations.append(Invitation{rd.text(o, "code"), rd.boolean(o, "revoked"),
                                      static_cast<int>(rd.integer(o, "operator_id"))});
    }

    QList<Operator> operators;
    for (const auto& v : rd.array(json, "operators")) {
        const QJsonObject o = rd.object(v, "operators");
        Operator op;
        op.id = static_cast<int>(rd.integer(o, "operator_id"));
        op.invitationCode = rd.text(o, "invitation_code");
        op.authAddress = rd.text(o, "auth_address");
        op.peginAddress = rd.text(o, "pegin_address");
        op.pegoutAddress = rd.text(o, "pegout_address");
        op.publicKey = rd.text(o, "public_key");
        op.minSupport = rd.integer(o, "minSupportAmount");
        op.maxSupport = rd.integer(o, "maxSupportAmount");
        op.active = rd.boolean(o, "active");
        op.slashed = rd.boolean(o, "slashed");
        op.quit = rd.boolean(o, "quit");
        // Absence is fine here, but a "stake" that is there must be complete.
        if (o.contains(QStringLiteral("stake"))) {
            const QJsonObject s = rd.object(o.value(QStringLiteral("stake")), "stake");
            const auto status = stakeStatusFromName(rd.text(s, "stake_status"));
            if (!status) rd.fail("stake_status");
            // The fallback only fills the field; the failure noted above keeps this stake from
            // ever being used.
            op.stake = Stake{rd.text(s, "stake_tx_id"), status.value_or(StakeStatus::Unstaked),
                             rd.integer(s, "amount")};
        }
        operators.append(op);
    }

    QList<Task> tasks;
    for (const auto& v : rd.array(json, "tasks")) {
        const QJsonObject o = rd.object(v, "tasks");
        Task t{rd.text(o, "task_id"), static_cast<int>(rd.integer(o, "operator_id")),
               rd.text(o, "kind"),    rd.integer(o, "amount"),
               rd.text(o, "tx_hash"), rd.text(o, "created_at")};
        if (t.kind != kPegin && t.kind != kPegout) rd.fail("kind");
        tasks.append(t);
    }

    QHash<QString, Transaction> transactions;
    for (const auto& v : rd.array(json, "transactions")) {
        const QJsonObject o = rd.object(v, "transactions");
        Transaction tx{rd.text(o, "txid"), rd.text(o, "kind"), rd.integer(o, "amount"),
                       static_cast<int>(rd.integer(o, "operator_id"))};
        transactions.insert(tx.txid, tx);
    }

    QHash<QString, qint64> balances;
    const QJsonObject balancesJson = rd.object(json.value(QStringLiteral("balances")), "balances");
    // Balances must be whole and not negative, so a file with an overdrawn address is refused.
    for (auto it = balancesJson.begin(); it != balancesJson.end(); ++it)
        balances.insert(it.key(), rd.integer(it.value(), "balances"));
    QHash<QString, int> txCounts;
    const QJsonObject countsJson = rd.object(json.value(QStringLiteral("tx_counts")), "tx_counts");
    for (auto it = countsJson.begin(); it != countsJson.end(); ++it) {
        txCounts.insert(it.key(), static_cast<int>(rd.integer(it.value(), "tx_counts")));
    }

    // Both came later: a state saved before them has neither.
    QHash<QString, CompletedTask> completed;
    if (json.contains(QStringLiteral("completed_tasks"))) {
        for (const auto& v : rd.array(json, "completed_tasks")) {
            const QJsonObject o = rd.object(v, "completed_tasks");
            completed.insert(rd.text(o, "task_id"),
                             CompletedTask{static_cast<int>(rd.integer(o, "operator_id")),
                                           rd.integer(o, "amount"), rd.integer(o, "fee")});
        }
    }
    QList<LedgerEntry> ledger;
    if (json.contains(QStringLiteral("ledger"))) {
        for (const auto& v : rd.array(json, "ledger")) {
            const QJsonObject o = rd.object(v, "ledger");
            const QJsonValue delta = o.value(QStringLiteral("delta"));
            // Checked by hand because debits are negative, for example -5000 for a withdrawal, and
            // Reader::integer() would refuse them.
            if (!delta.isDouble() || delta.toDouble() != std::floor(delta.toDouble()))
                rd.fail("delta");
            ledger.append(LedgerEntry{rd.text(o, "kind"), rd.text(o, "ref"),
                                      static_cast<int>(rd.integer(o, "operator_id")),
                                      rd.text(o, "address"), delta.toInteger()});
        }
    }

    // The single point where all reads above are judged; no member may be assigned before it.
    if (rd.failed()) return false;
    m_step = step;
    m_nextOperatorId = nextOperatorId;
    m_nextTaskId = nextTaskId;
    m_limits = limits;
    m_invitations = invitations;
    m_operators = operators;
    m_tasks = tasks;
    m_transactions = transactions;
    m_balances = balances;
    m_txCounts = txCounts;
    m_completedTasks = completed;
    m_ledger = ledger;
    // Loading counts as a change. A server created afterwards takes this revision as its starting
    // point, so the file is not written back at once.
    touch();
    return true;
}

} // namespace devnet
