/*
 * Compares three views of the same run after a new start: what the application shows and stores,
 * what the daemon's SQLite file says and what the devnet holds. afterStart() judges the start
 * screen first, and whether that screen is home decides what the later checks expect. The
 * comparisons join on the operator's main address, because the devnet's tasks name operators by
 * number and the database by address. Findings gather in m_findings, which a new call clears. The
 * walk's counters of taps and accepted results set the bounds for what the ledger may hold.
 */
#include "invariant_check.h"

#include "child_app.h"
#include "devnet_peer.h"
#include "lifecycle_walk.h"
#include "own_processes.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

namespace {

// The order matters: keyring() reads index 0 as the operator id, 1 as the invitation code and 2 as
// the main address. The other three are covered by the count of six entries.
const QStringList sessionKeys{QStringLiteral("operator_user_uuid_key_SIGNET"),
                              QStringLiteral("operator_invitation_code_key_SIGNET"),
                              QStringLiteral("operator_address_main_key_SIGNET"),
                              QStringLiteral("operator_address_deposit_key_SIGNET"),
                              QStringLiteral("operator_address_withdraw_key_SIGNET"),
                              QStringLiteral("operator_mnemonic_key_SIGNET")};

// One task's fee and the operator's main address, in the same form for the devnet's tasks and the
// daemon's records so that the two can be compared field by field.
struct Paid {
    QString operatorAddress;
    qint64 fee = 0;
};

// The devnet's completed tasks by task id, with whom they paid.
QHash<QString, Paid> paidTasks(const QJsonObject& state) {
    // Completed tasks carry the operator's number, so the numbers are turned into addresses first.
    // A task of an unknown number gets an empty address, which then matches no stored operator.
    QHash<int, QString> addresses;
    for (const QJsonValue& value : state.value(QStringLiteral("operators")).toArray()) {
        const QJsonObject op = value.toObject();
        addresses.insert(op.value(QStringLiteral("operator_id")).toInt(),
                         op.value(QStringLiteral("auth_address")).toString());
    }
    QHash<QString, Paid> paid;
    for (const QJsonValue& value : state.value(QStringLiteral("completed_tasks")).toArray()) {
        const QJsonObject task = value.toObject();
        paid.insert(task.value(QStringLiteral("task_id")).toString(),
                    {addresses.value(task.value(QStringLiteral("operator_id")).toInt()),
                     task.value(QStringLiteral("fee")).toInteger()});
    }
    return paid;
}

// With opened false, error tells the two cases apart: it stays empty when the file was missing and
// holds the driver's text when opening failed.
struct Records {
    bool opened = false;
    QString integrity;
    QHash<QString, Paid> processed; // "address task" -> fee
    QSet<QString> completing;       // "address task"
    QHash<QString, qint64> summaryEarnings;
    QHash<QString, qint64> summaryCount;
    QString error;
};

// The address comes first and a single space ends it. database() relies on both: it cuts the task
// id off after the first space and finds an operator's marks by the prefix.
QString key(const QString& address, const QString& task) {
    return address + QLatin1Char(' ') + task;
}

// Read while the daemon may be writing: a reader of a WAL database sees one commit whole.
Records readDatabase(const QString& path) {
    Records records;
    if (!QFileInfo::exists(path)) return records;
    // Qt keeps connections in a registry by name, and database() may read many times in a row, so
    // each read takes a fresh name.
    const QString name = QUuid::createUuid().toString();
    {
        // The connection object and its queries live in this inner block so that they are gone
        // before removeDatabase(), which must not run while one of them still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so the check cannot change what it judges. A lock held by the daemon is
        // waited for up to 5 s instead of failing the read at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            records.error = db.lastError().text();
        } else {
            records.opened = true;
            QSqlQuery check(QStringLiteral("PRAGMA integrity_check"), db);
            QStringList lines;
            // A sound database answers with the single row "ok"; otherwise there is a row per
            // problem, joined here into one text.
            while (check.next())
                lines << check.value(0).toString();
            records.integrity = lines.join(QLatin1String("; "));
            // One transaction gives the three selects the same snapshot. Without it a commit in
            // between could move a task out of the marks after the processed tasks were read, and
            // it would show in neither set, or the daily sums would not fit the tasks.
            db.transaction();
            QSqlQuery done(
                QStringLiteral("SELECT operator_addr, task_id, fee FROM processed_tasks"), db);
            while (done.next())
                records.processed.insert(key(done.value(0).toString(), done.value(1).toString()),
                                         {done.value(0).toString(), done.value(2).toLongLong()});
            QSqlQuery marks(QStringLiteral("SELECT operator_addr, task_id FROM completing_tasks"),
                            db);
            while (marks.next())
                records.completing.insert(
                    key(marks.value(0).toString(), marks.value(1).toString()));
            // The days are added up per operator, so the result can be held against the sum and
            // the number of that operator's processed tasks.
            QSqlQuery summary(QStringLiteral("SELECT operator_addr, SUM(earnings), "
                                             "SUM(pegin_count + pegout_count) FROM daily_summary "
                                             "GROUP BY operator_addr"),
                              db);
            while (summary.next()) {
                records.summaryEarnings.insert(summary.value(0).toString(),
                                               summary.value(1).toLongLong());
                records.summaryCount.insert(summary.value(0).toString(),
                                            summary.value(2).toLongLong());
            }
            db.commit();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return records;
}

// A refused connection and one not made within 300 ms both count as a free port. The socket is
// dropped at once, nothing is sent.
bool portAccepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool connected = socket.waitForConnected(300);
    socket.abort();
    return connected;
}

} // namespace

// The devnet is kept by reference and must outlive the check.
InvariantCheck::InvariantCheck(QString home, quint16 operatorPort, DevnetPeer& devnet)
    : m_home(std::move(home)), m_operatorPort(operatorPort), m_devnet(devnet) {}

// Call it once the start has settled, because the routes are taken from walk.lastState() and not
// asked for again here. The findings are returned as a copy, empty when everything held.
QList<InvariantCheck::Finding> InvariantCheck::afterStart(ChildApp& app, LifecycleWalk& walk,
                                                          bool errorScreenSeen) {
    m_findings.clear();
    const QJsonObject state = walk.lastState();
    QStringList routes;
    for (const QJsonValue& route : state.value(QStringLiteral("routes")).toArray())
        routes << route.toString();
    QStringList visited;
    for (const QJsonValue& route : state.value(QStringLiteral("visited")).toArray())
        visited << route.toString();
    // Home is looked for at the bottom of the route stack, since dialogs may lie above it, while
    // the login screen must stand alone. An empty route list is neither and becomes a finding.
    const bool atHome = routes.value(0) == QLatin1String("Home");
    if (!atHome && routes != QStringList{QStringLiteral("Login")})
        add(QStringLiteral("start screen"),
            QStringLiteral("neither home nor login: ") + routes.join(QLatin1String(" > ")));
    // The visited routes also show an error screen that has gone again. A caller that already
    // knows of one passes errorScreenSeen to keep it from being reported.
    if (visited.contains(QStringLiteral("errorLogs")) && !errorScreenSeen)
        add(QStringLiteral("start screen"), QStringLiteral("the error screen showed on the way"));

    keyring(app, walk, atHome);
    database(walk, atHome);
    ledger(m_devnet.state(), walk);
    leftovers(atHome);
    return m_findings;
}

// At home the stored entries must match the running session and the devnet's record. On the login
// screen the question is the reverse: whether a session known to be saved should have been
// restored.
void InvariantCheck::keyring(ChildApp& app, LifecycleWalk& walk, bool atHome) {
    const QJsonObject stored =
        app.call(QJsonArray{QStringLiteral("stored")}).value(QStringLiteral("value")).toObject();
    const QJsonObject session = walk.session();
    // A missing entry reads as an empty string, so it fails the comparisons below like a wrong one
    // does.
    auto entry = [&](int index) { return stored.value(sessionKeys.at(index)).toString(); };
    if (atHome) {
        // The phrase decrypted (the keys were derived from it) and gave the stored addresses.
        QStringList wrong;
        if (stored.size() != 6) wrong << QStringLiteral("%1 of 6 entries").arg(stored.size());
        if (entry(0) != session.value(QStringLiteral("operatorUuid")).toString())
            wrong << QStringLiteral("operator id");
        if (entry(2) != session.value(QStringLiteral("mainAddress")).toString())
            wrong << QStringLiteral("main address differs from the phrase's");
        if (entry(1) != session.value(QStringLiteral("invitationCode")).toString())
            wrong << QStringLiteral("invitation code");
        // The devnet knows this operator by that id, code and address.
        bool registered = false;
        // Id, code and address must all match within one record; matches spread over several
        // operators do not count. The devnet holds the id as a number and the keyring as text, so
        // 7 is compared as "7".
        for (const QJsonValue& value :
             m_devnet.state().value(QStringLiteral("operators")).toArray()) {
            const QJsonObject op = value.toObject();
            registered =
                registered ||
                (op.value(QStringLiteral("auth_address")).toString() == entry(2) &&
                 QString::number(op.value(QStringLiteral("operator_id")).toInt()) == entry(0) &&
                 op.value(QStringLiteral("invitation_code")).toString() == entry(1));
        }
        if (!registered) wrong << QStringLiteral("not the operator the bridge registered");
        // All mismatches go into one finding, so a half-restored session is reported once with its
        // full list.
        if (!wrong.isEmpty())
            add(QStringLiteral("keyring"),
                QStringLiteral("home opened from a half-restored session: ") +
                    wrong.join(QLatin1String(", ")));
        return;
    }
    // sessionSaved means the walk saw all six entries stored. Landing on the login screen is then
    // wrong, unless a logout had begun, which may have removed entries before the kill.
    for (const auto& op : walk.operators()) {
        if (op.sessionSaved && !walk.logoutStarted())
            add(QStringLiteral("keyring"),
                QStringLiteral("the stored session of %1 was not restored (%2 entries stored)")
                    .arg(op.mainAddress)
                    .arg(stored.size()));
    }
    // Entries left in the keyring while the login screen shows are counted for partialSessions()
    // and are no finding by themselves.
    if (!stored.isEmpty()) ++m_partialSessions;
}

// Compares in both directions: paid tasks must have a record or a mark, and recorded tasks must
// have been paid to the same operator with the same fee. Then the daily sums are checked against
// the tasks and open marks are given time to clear.
void InvariantCheck::database(LifecycleWalk& walk, bool atHome) {
    const QString path = m_home + QStringLiteral("/operator_for_mac/data/operator.db");
    // The devnet first for "paid, so recorded or marked", the database first for "recorded, so
    // paid": each order holds whatever the daemon does in between.
    const QHash<QString, Paid> paidBefore = paidTasks(m_devnet.state());
    Records records = readDatabase(path);
    // Without a database file there is nothing to compare, so this case ends before the test of
    // opened, which is false here as well.
    if (!QFileInfo::exists(path)) return;
    if (!records.opened) {
        add(QStringLiteral("database"), QStringLiteral("does not open: ") + records.error);
        return;
    }
    if (records.integrity != QLatin1String("ok"))
        add(QStringLiteral("database"), QStringLiteral("integrity_check: ") + records.integrity);
    // Fetched again after the database was read. A task paid and recorded since the first fetch is
    // in the records but not in paidBefore, and would otherwise look unpaid.
    const QHash<QString, Paid> paidAfter = paidTasks(m_devnet.state());
    for (auto it = paidBefore.cbegin(); it != paidBefore.cend(); ++it) {
        const QString k = key(it->operatorAddress, it.key());
        // A mark is enough: it shows the daemon knew of the completion when it was cut off, and
        // the wait at the end covers the rest.
        if (!records.processed.contains(k) && !records.completing.contains(k))
            add(QStringLiteral("database"),
                QStringLiteral("the bridge paid task %1 but the daemon has no trace of it")
                    .arg(it.key()));
    }
    QHash<QString, qint64> fees;
    QHash<QString, qint64> counts;
    for (auto it = records.processed.cbegin(); it != records.processed.cend(); ++it) {
        // Takes everything after the first space, so the key "addr t42" gives "t42".
        const QString task = it.key().section(QLatin1Char(' '), 1);
        const auto paid = paidAfter.constFind(task);
        if (paid == paidAfter.cend() || paid->operatorAddress != it->operatorAddress)
            add(QStringLiteral("database"),
                QStringLiteral("task %1 recorded but never paid by the bridge").arg(task));
        else if (paid->fee != it->fee)
            add(QStringLiteral("database"), QStringLiteral("task %1 recorded with fee %2, paid %3")
                                                .arg(task)
                                                .arg(it->fee)
                                                .arg(paid->fee));
        // Tasks reported just above are added too, because the daily figures have to agree with
        // the daemon's own records, whether or not those agree with the bridge.
        fees[it->operatorAddress] += it->fee;
        ++counts[it->operatorAddress];
    }
    for (auto it = fees.cbegin(); it != fees.cend(); ++it) {
        // Two tasks with fees 300 and 500 need a summary of 800 earned and a count of 2. An
        // operator without summary rows reads as 0 and so disagrees as soon as it has a recorded
        // fee.
        if (records.summaryEarnings.value(it.key()) != it.value() ||
            records.summaryCount.value(it.key()) != counts.value(it.key()))
            add(QStringLiteral("database"),
                QStringLiteral("the daily figures of %1 disagree with its tasks (%2 vs %3 earned)")
                    .arg(it.key())
                    .arg(records.summaryEarnings.value(it.key()))
                    .arg(it.value()));
    }
    // With the keys back, the daemon asks again for what it never recorded.
    const QString main = walk.session().value(QStringLiteral("mainAddress")).toString();
    if (!atHome || main.isEmpty()) return;
    // 100 rounds of 150 ms make the 15 s of the message, the reading time on top. The database is
    // read anew after each pause, and the wait ends as soon as no mark of this operator is left.
    for (int i = 0; i < 100; ++i) {
        bool open = false;
        // Marks of other operators do not hold up the check, since only this one's keys are back.
        // The space after the address keeps it from matching a longer address with the same
        // beginning.
        for (const QString& mark : std::as_const(records.completing))
            open = open || mark.startsWith(main + QLatin1Char(' '));
        if (!open) return;
        QThread::msleep(150);
        records = readDatabase(path);
    }
    add(QStringLiteral("database"),
        QStringLiteral("completions of %1 still unrecorded 15 s after the keys came back")
            .arg(main));
}

// Goes through the movements once to build sums and sets of references, then holds the sums
// against the balances and the sets against what the walk did and saw.
void InvariantCheck::ledger(const QJsonObject& state, LifecycleWalk& walk) {
    QHash<QString, qint64> sums;
    QSet<QString> seen;
    QHash<int, QSet<QString>> stakes;
    QHash<int, QSet<QString>> withdrawals;
    for (const QJsonValue& value : state.value(QStringLiteral("ledger")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        const QString ref = entry.value(QStringLiteral("ref")).toString();
        const QString address = entry.value(QStringLiteral("address")).toString();
        const qint64 delta = entry.value(QStringLiteral("delta")).toInteger();
        const int op = entry.value(QStringLiteral("operator_id")).toInt();
        sums[address] += delta;
        // The address is part of the identity because one transaction may move several addresses
        // under the same reference. The same kind, reference and address a second time means the
        // effect was applied twice.
        const QString id = kind + QLatin1Char(' ') + ref + QLatin1Char(' ') + address;
        if (seen.contains(id))
            add(QStringLiteral("no double effect"),
                QStringLiteral("%1 %2 moved %3 twice").arg(kind, ref, address));
        seen.insert(id);
        if (kind == QLatin1String("stake")) stakes[op].insert(ref);
        // Only the side that loses money is counted, and as a set of references, so a withdrawal
        // drawn from several addresses under one reference counts once.
        if (kind == QLatin1String("withdraw") && delta < 0) withdrawals[op].insert(ref);
    }
    const QJsonObject balances = state.value(QStringLiteral("balances")).toObject();
    for (auto it = balances.begin(); it != balances.end(); ++it) {
        // Movements of +250000000 and -100000000 must leave a balance of 150000000. An address
        // without movements adds up to 0.
        if (sums.value(it.key()) != it.value().toInteger())
            add(QStringLiteral("no double effect"),
                QStringLiteral("%1 holds %2, its movements add up to %3")
                    .arg(it.key())
                    .arg(it.value().toInteger())
                    .arg(sums.value(it.key())));
    }
    for (const QJsonValue& value : state.value(QStringLiteral("operators")).toArray()) {
        const QJsonObject record = value.toObject();
        const int id = record.value(QStringLiteral("operator_id")).toInt();
        const LifecycleWalk::Operator* op =
            walk.byMainAddress(record.value(QStringLiteral("auth_address")).toString());
        // The limits below come from the walk's counters, so an operator the walk does not know is
        // passed over.
        if (!op) continue;
        // Attempts are counted before the tap, so a stake whose answer was lost in the kill is
        // allowed for. After two taps one or two stakes are fine, three are not.
        if (stakes.value(id).size() > op->stakeAttempts)
            add(QStringLiteral("no double effect"), QStringLiteral("%1 stakes for %2 taps on Stake")
                                                        .arg(stakes.value(id).size())
                                                        .arg(op->stakeAttempts));
        for (const QString& txid : op->stakesSeen)
            if (!stakes.value(id).contains(txid))
                add(QStringLiteral("nothing accepted is missing"),
                    QStringLiteral("the stake %1 the user saw accepted is not in the ledger")
                        .arg(txid));
        if (withdrawals.value(id).size() > op->withdrawAttempts)
            add(QStringLiteral("no double effect"),
                QStringLiteral("%1 withdrawals for %2 taps on Withdraw")
                    .arg(withdrawals.value(id).size())
                    .arg(op->withdrawAttempts));
        // Together with the check above, this bounds the ledger on both sides: with 3 taps and 2
        // withdrawals seen accepted, it must hold 2 or 3.
        if (withdrawals.value(id).size() < op->withdrawsSeen)
            add(QStringLiteral("nothing accepted is missing"),
                QStringLiteral("%1 withdrawals seen accepted, %2 in the ledger")
                    .arg(op->withdrawsSeen)
                    .arg(withdrawals.value(id).size()));
        if (op->unstakesSeen > 0 && !record.contains(QStringLiteral("stake")))
            add(QStringLiteral("nothing accepted is missing"),
                QStringLiteral("an unstake was seen accepted, the bridge holds no stake"));
    }
}

void InvariantCheck::leftovers(bool atHome) {
    const OwnProcesses own(m_home);
    // At home exactly one daemon and one run script belong to the running application. On the
    // login screen there must be none.
    const int expected = atHome ? 1 : 0;
    const QList<qint64> daemons = own.daemons();
    const QList<qint64> scripts = own.runScripts();
    if (daemons.size() != expected || scripts.size() != expected)
        add(QStringLiteral("nothing left in the way"),
            QStringLiteral("%1 daemons and %2 run scripts running, %3 expected")
                .arg(daemons.size())
                .arg(scripts.size())
                .arg(expected));
    // The daemons and scripts were judged above, so they are taken off the total to leave just the
    // other processes.
    const int others = int(own.everything().size() - daemons.size() - scripts.size());
    if (others > 0)
        add(QStringLiteral("nothing left in the way"),
            QStringLiteral("%1 other processes still use the installed folder").arg(others));
    // Tested on the login screen alone, because at home the daemon itself is expected to hold the
    // port.
    if (!atHome && portAccepts(m_operatorPort))
        add(QStringLiteral("nothing left in the way"),
            QStringLiteral("something holds the daemon's port on the login screen"));
    // The digits at the end are the writer's process id: "a.json.tmp.4321" gives 4321. A file
    // whose process still runs may be in the middle of a write and is not reported.
    static const QRegularExpression temporary(QStringLiteral("\\.tmp\\.(\\d+)$"));
    // Hidden files are asked for explicitly, as the iterator would otherwise pass over names that
    // begin with a dot.
    QDirIterator files(m_home + QStringLiteral("/operator_for_mac"), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const auto match = temporary.match(file);
        if (match.hasMatch() && !OwnProcesses::isAlive(match.captured(1).toLongLong()))
            add(QStringLiteral("nothing left in the way"),
                QStringLiteral("a killed writer's file is left: ") + file);
    }
}
