/*
 * Drives the application through an operator's whole life as a user would, one screen at a time,
 * and moves the devnet on where progress depends on it. bringUp() takes a fresh start to the home
 * or login screen; after that each step() picks its action from the top route, and on the home
 * screen from the devnet's stake status. Because nothing depends on the previous step, the walk
 * can resume after a kill wherever the application comes up. Answers that carry routes are cached
 * in m_last, and the Operator records count what was tried and what was seen accepted. A failed
 * action returns false, mostly through stuck(), which puts the reason into m_problem.
 */
#include "lifecycle_walk.h"

#include "child_app.h"
#include "devnet_peer.h"

#include <QJsonArray>
#include <QThread>

namespace {

const QString homeRoute = QStringLiteral("Home");
const QString loginRoute = QStringLiteral("Login");
const QString initWallet = QStringLiteral("initWallet");
const QString initOperator = QStringLiteral("initOperator");
const QString errorLogs = QStringLiteral("errorLogs");
// The text of the loading toast that marks the daemon's start. bringUp() compares it whole and the
// wallet steps wait for it, so it must match the application's text to the dot.
const QString openOperator = QStringLiteral("Open Operator....");
// A signet address outside every operator's three (the BIP-173 example).
const QString receiver = QStringLiteral("tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx");
// The stake, resume and quit-progress dialogs ask once per 360 s: a wait is one of their periods.
constexpr int waitingPeriodMs = 360000;
// home() wants one and a half of these, 150000000, before it stakes.
constexpr qint64 coin = 100000000;

// True while an unstake is under way. "Unstaked" has the same beginning but is the end state, so
// it is taken out.
bool quitting(const QString& status) {
    return status.startsWith(QLatin1String("Peg")) ||
           (status.startsWith(QLatin1String("Unstake")) && status != QLatin1String("Unstaked"));
}

} // namespace

// The place is shared with the caller, who can read at any moment what the walk is doing. All
// three references must outlive the walk.
LifecycleWalk::LifecycleWalk(DevnetPeer& devnet, std::atomic<int>& place, QRandomGenerator& random)
    : m_devnet(devnet), m_place(place), m_random(random) {}

// An answer without routes leaves m_last as it was, so topRoute() goes on giving the last known
// screen. Without an application, or without an "ok" in the answer, the result is false.
bool LifecycleWalk::call(const QJsonArray& command, int timeoutMs) {
    if (!m_app) return false;
    const QJsonObject answer = m_app->call(command, timeoutMs);
    if (answer.contains(QStringLiteral("routes"))) m_last = answer;
    return answer.value(QStringLiteral("ok")).toBool();
}

bool LifecycleWalk::appDied() const {
    return !m_app || !m_app->isRunning();
}

// The last route in the list is the one on top; no routes give an empty string, which step()
// treats as an unexpected screen.
QString LifecycleWalk::topRoute() const {
    const QJsonArray routes = m_last.value(QStringLiteral("routes")).toArray();
    return routes.isEmpty() ? QString() : routes.last().toString();
}

bool LifecycleWalk::waitRoute(const QString& route, int timeoutMs) {
    // The application does the waiting itself. The call gets 30 s more, 50000 ms for a wait of
    // 20000, so that its own "no" arrives before the call gives up.
    return call(QJsonArray{QStringLiteral("waitRoute"), route, timeoutMs}, timeoutMs + 30000);
}

bool LifecycleWalk::waitShown(const QString& name, int timeoutMs) {
    return call(QJsonArray{QStringLiteral("waitShown"), name, timeoutMs}, timeoutMs + 30000);
}

// Asks about this moment without waiting, unlike waitShown(). A failed call also reads as not
// shown.
bool LifecycleWalk::shown(const QString& name) {
    return call(QJsonArray{QStringLiteral("shown"), name});
}

// Goes past call(), so it leaves m_last alone. An empty string can mean an empty text, no such
// item or no application.
QString LifecycleWalk::text(const QString& name) {
    if (!m_app) return {};
    return m_app->call(QJsonArray{QStringLiteral("text"), name})
        .value(QStringLiteral("value"))
        .toString();
}

// Returns false in every case, so that callers can end with "return stuck(...)". A dead
// application can no longer be asked for its screen, so its end is reported instead of routes and
// toasts.
bool LifecycleWalk::stuck(const QString& why) {
    if (appDied()) {
        m_problem = why + QStringLiteral(" (the application ended: ") +
                    (m_app ? m_app->howItEnded() : QStringLiteral("gone")) + QLatin1Char(')');
        return false;
    }
    refresh();
    const QJsonArray toasts = m_last.value(QStringLiteral("toasts")).toArray();
    QStringList last;
    // Takes the last four toasts: with 6 it starts at index 2. With 3 the difference is -1, which
    // is why it is clamped to 0 in a signed type.
    for (qsizetype i = std::max<qsizetype>(0, toasts.size() - 4); i < toasts.size(); ++i)
        last << toasts.at(i).toString();
    QStringList routes;
    for (const QJsonValue& route : m_last.value(QStringLiteral("routes")).toArray())
        routes << route.toString();
    m_problem = why + QStringLiteral(" (routes: ") + routes.join(QLatin1String(" > ")) +
                QStringLiteral("; last toasts: ") + last.join(QLatin1String(" | ")) +
                QLatin1Char(')');
    return false;
}

// An empty address finds nothing, because operators that have not finished registering still have
// an empty one and would match. The pointer leads into m_operators, so do not keep it across an
// insertion.
LifecycleWalk::Operator* LifecycleWalk::byMainAddress(const QString& mainAddress) {
    for (Operator& op : m_operators)
        if (!mainAddress.isEmpty() && op.mainAddress == mainAddress) return &op;
    return nullptr;
}

// Call it after each start of the application and before the first step(). It ends on the home
// screen when a stored session was restored and on the login screen otherwise.
bool LifecycleWalk::bringUp() {
    m_problem.clear();
    at(CrashPlace::StartUp);
    if (!call(QJsonArray{QStringLiteral("start")}) ||
        !call(QJsonArray{QStringLiteral("leaveWelcome")}))
        return stuck(QStringLiteral("the welcome screen did not move on"));
    if (!call(QJsonArray{QStringLiteral("finishSetUp")}, 120000))
        return stuck(QStringLiteral("the set-up did not end"));
    refresh();
    // The set-up can end without success, and then the retry link or the error screen is the sign
    // of it.
    if (shown(QStringLiteral("reloadLink")) || topRoute() == errorLogs)
        return stuck(QStringLiteral("the set-up failed"));
    // This toast means the application found a session and is starting the daemon with it. Without
    // it the way leads to the login screen.
    if (m_last.value(QStringLiteral("toastText")).toString() == openOperator) {
        if (!throughHandOver()) return false;
        // The arrival's own work: the pause, the stake query and what it opens.
        call(QJsonArray{QStringLiteral("advance"), 2000});
        call(QJsonArray{QStringLiteral("advance"), 100});
        return true;
    }
    call(QJsonArray{QStringLiteral("advance"), 2000});
    if (!waitRoute(loginRoute))
        return stuck(QStringLiteral("neither the home nor the login screen"));
    return true;
}

// Shared by a restored start, a new wallet and an import. The daemon's start must already be under
// way when it is called, and success means the home screen is up.
bool LifecycleWalk::throughHandOver() {
    at(CrashPlace::KeyHandOver);
    if (!call(QJsonArray{QStringLiteral("throughOpenHome")}, 90000))
        return stuck(QStringLiteral("the daemon's start and key hand-over did not end"));
    if (!waitRoute(homeRoute, 20000)) return stuck(QStringLiteral("the key hand-over failed"));
    return true;
}

// Does one stage of the lifecycle, though some stages run on into the next dialog. The state is
// refreshed first so that the choice rests on the present screen; if that fails, the result is
// false with no problem text.
bool LifecycleWalk::step() {
    m_problem.clear();
    if (!refresh()) return false;
    const QString top = topRoute();
    if (top == errorLogs) return stuck(QStringLiteral("the error screen shows"));
    if (top == loginRoute) return login();
    if (top == initWallet) {
        // Creating and importing share one route, so the widget on it decides which of the two the
        // application offers for this code.
        if (shown(QStringLiteral("createWalletWidget"))) return create();
        return importWallet();
    }
    if (top == QLatin1String("newHelpAlert") || top == QLatin1String("depositAddressAlert"))
        return call(QJsonArray{QStringLiteral("tap"), QStringLiteral("alertClose")});
    if (top == QLatin1String("stakeAlert")) return stake();
    if (top == QLatin1String("stakeProcessingAlert")) return processing();
    if (top == QLatin1String("setRangeAlert")) return range();
    // Both dialogs belong to the pause: pause() waits out the first if it shows and closes the
    // second.
    if (top == QLatin1String("resumeAlert") || top == QLatin1String("doneAlert")) return pause();
    if (top == QLatin1String("quitProcessingAlert")) return unstakeProgress();
    if (top == QLatin1String("unstakedSuccessAlert"))
        return call(QJsonArray{QStringLiteral("tap"), QStringLiteral("unstakedDone")});
    if (top == QLatin1String("withdrawAlert")) return withdraw();
    if (top == QLatin1String("quitAlert")) return quit();
    if (top == QLatin1String("logoutAlert")) return logout();
    if (top == homeRoute) return home();
    return stuck(QStringLiteral("an unexpected screen"));
}

bool LifecycleWalk::login() {
    at(CrashPlace::Login);
    // A registered code whose phrase nobody wrote down cannot be used again: a new one.
    const Operator known = m_operators.value(m_code);
    const QString status =
        m_code.isEmpty()
            ? QString()
            : m_devnet.call(QStringLiteral("bridge_operatorInvitationStatus"), QJsonArray{m_code})
                  .toObject()
                  .value(QStringLiteral("status"))
                  .toString();
    // A code is also replaced when logout() asked for a new one or the devnet calls it invalid. A
    // registered code with a known phrase is kept, and the application then offers the import.
    if (m_code.isEmpty() || m_newCodeNext || status == QLatin1String("invalid") ||
        (status == QLatin1String("registered") && known.phrase.isEmpty())) {
        m_code = m_devnet.newInvitation();
        m_operators[m_code].code = m_code;
        m_newCodeNext = false;
    }
    if (!call(QJsonArray{QStringLiteral("type"), QStringLiteral("codeInput"), m_code}))
        return stuck(QStringLiteral("no code field"));
    call(QJsonArray{QStringLiteral("advance"), 300});
    if (!waitRoute(initWallet)) return stuck(QStringLiteral("the code was not taken"));
    return true;
}

// Registers a new operator. The phrase must be read while its dialog is open, since a later import
// depends on it.
bool LifecycleWalk::create() {
    at(CrashPlace::CreateWallet);
    Operator& op = m_operators[m_code];
    op.code = m_code;
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("riskCheckBox")}) ||
        !call(QJsonArray{QStringLiteral("tap"), QStringLiteral("exportKeysButton")}) ||
        !waitRoute(QStringLiteral("mnemonicAlert")))
        return stuck(QStringLiteral("the phrase dialog did not open"));
    // Written down before the copy, as a careful user keeps the backup.
    QStringList words;
    for (int i = 1; i <= 12; ++i) {
        // A cell reads like "3.word", and the part after the dot is kept. Without a dot indexOf
        // gives -1, so the cut starts at 0 and takes the whole text.
        const QString cell = text(QStringLiteral("mnemonicWord%1").arg(i));
        words << cell.mid(cell.indexOf(QLatin1Char('.')) + 1);
    }
    // Joined without separators, so the text is empty only if all twelve cells were.
    if (words.join(QString()).isEmpty()) return stuck(QStringLiteral("no phrase shown"));
    // Kept from here on, so a kill during the registration still leaves a phrase to import with. A
    // kill before this line leaves it empty, and login() then drops the code if it is registered.
    op.phrase = words.join(QLatin1Char(' '));
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("mnemonicCopy")}))
        return stuck(QStringLiteral("no copy button"));
    if (!call(QJsonArray{QStringLiteral("waitToast"), QStringLiteral("loading:") + openOperator,
                         20000},
              60000))
        return stuck(QStringLiteral("the registration did not lead to the daemon's start"));
    if (!throughHandOver()) return false;
    // The address is known once the hand-over is done. From here on byMainAddress() finds this
    // operator, and its actions can be counted.
    op.mainAddress = session().value(QStringLiteral("mainAddress")).toString();
    call(QJsonArray{QStringLiteral("advance"), 1000});
    // The help dialog may or may not come, so its absence within 3 s is no failure.
    if (waitRoute(QStringLiteral("newHelpAlert"), 3000))
        call(QJsonArray{QStringLiteral("tap"), QStringLiteral("alertClose")});
    return true;
}

// Brings a registered operator back with the phrase noted in create(). The clipboard has to be
// filled before the paste into the grid.
bool LifecycleWalk::importWallet() {
    at(CrashPlace::ImportWallet);
    Operator& op = m_operators[m_code];
    if (op.phrase.isEmpty()) return stuck(QStringLiteral("an import without a known phrase"));
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("importMnemonicButton")}) ||
        !waitRoute(QStringLiteral("importMnemonicAlert")))
        return stuck(QStringLiteral("the import dialog did not open"));
    call(QJsonArray{QStringLiteral("clipboard"), op.phrase});
    if (!call(QJsonArray{QStringLiteral("paste"), QStringLiteral("importGrid")}) ||
        !call(QJsonArray{QStringLiteral("tap"), QStringLiteral("importConfirm")}))
        return stuck(QStringLiteral("the phrase could not be pasted"));
    if (!call(QJsonArray{QStringLiteral("waitToast"), QStringLiteral("loading:") + openOperator,
                         20000},
              60000))
        return stuck(QStringLiteral("the import did not lead to the daemon's start"));
    if (!throughHandOver()) return false;
    op.mainAddress = session().value(QStringLiteral("mainAddress")).toString();
    // The save runs beside the start; the user has no sign of its end but the home screen.
    for (int i = 0; i < 50 && !appDied(); ++i) {
        const QJsonObject stored = m_app->call(QJsonArray{QStringLiteral("stored")})
                                       .value(QStringLiteral("value"))
                                       .toObject();
        // All six entries and a filled operator id are needed before the session counts as saved,
        // because from then on InvariantCheck demands that a restart restores it. If they do not
        // come within about 5 s of polling, the flag is left as it was and the walk goes on.
        if (stored.size() == 6 &&
            !stored.value(QStringLiteral("operator_user_uuid_key_SIGNET")).toString().isEmpty()) {
            op.sessionSaved = true;
            break;
        }
        QThread::msleep(100);
    }
    return !appDied();
}

// The tasks name the operator by number, so the number is looked up by address first. It stays 0
// for an address the devnet does not know.
int LifecycleWalk::devnetCompleted(const QString& mainAddress) {
    const QJsonObject state = m_devnet.state();
    int id = 0;
    for (const QJsonValue& value : state.value(QStringLiteral("operators")).toArray())
        if (value.toObject().value(QStringLiteral("auth_address")).toString() == mainAddress)
            id = value.toObject().value(QStringLiteral("operator_id")).toInt();
    int count = 0;
    for (const QJsonValue& value : state.value(QStringLiteral("completed_tasks")).toArray())
        count += value.toObject().value(QStringLiteral("operator_id")).toInt() == id ? 1 : 0;
    return count;
}

// Chooses the next stage from the devnet's stake status, which survives a kill, and not from what
// the walk did before. One cycle runs from funding through stake, range, tasks, pause and unstake
// to withdrawal and logout.
bool LifecycleWalk::home() {
    const QString main = session().value(QStringLiteral("mainAddress")).toString();
    Operator* op = byMainAddress(main);
    if (!op) {
        // Restored from the store before this run knew the operator (cannot happen in a
        // fresh run, but a restore is a restore).
        Operator& added = m_operators[session().value(QStringLiteral("invitationCode")).toString()];
        added.code = session().value(QStringLiteral("invitationCode")).toString();
        added.mainAddress = main;
        op = &added;
    }
    // Sets the code to this operator's own, so a login after a kill or a logout starts from it.
    m_code = op->code;
    const QString status = m_devnet.stakeStatus(main);
    const bool running = session()
                             .value(QStringLiteral("runStatus"))
                             .toString()
                             .endsWith(QLatin1String("OPERATOR_RUN"));
    // No status means no stake yet. "Unstaked" leads to a new stake only for an operator that came
    // back and was funded again: its pauses are back at 0. In the cycle just finished pauses is at
    // least 1, so the way goes on to the withdrawal.
    if (status.isEmpty() || (status == QLatin1String("Unstaked") && !op->cycleDone &&
                             m_devnet.balance(main) >= coin * 3 / 2 && op->pauses == 0)) {
        // Funding is a step of its own. A balance of 0 is raised by 250000000, and the next step
        // finds more than 150000000 and stakes.
        if (m_devnet.balance(main) < coin * 3 / 2) {
            at(CrashPlace::Funding);
            m_devnet.fund(main, 250000000);
            return true;
        }
        at(CrashPlace::Stake);
        if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("runButton")}) ||
            !waitRoute(QStringLiteral("stakeAlert")))
            return stuck(QStringLiteral("Start Operator did not offer the stake"));
        return stake();
    }
    if (status == QLatin1String("StakeSubmitted") || status == QLatin1String("StakeConfirmed")) {
        at(CrashPlace::StakeProcessing);
        if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("runButton")}) ||
            !waitRoute(QStringLiteral("stakeProcessingAlert")))
            return stuck(QStringLiteral("Start Operator did not follow the stake"));
        return processing();
    }
    if (status == QLatin1String("CommitteeSigned")) {
        // While the operator is not running, the range dialog starts it. Once it runs, it
        // completes at least two tasks, pauses if it has not paused yet, and otherwise quits.
        // After a pause that stopped it, it therefore goes through the range and two more tasks
        // before the quit.
        if (!running) {
            at(CrashPlace::Range);
            if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("runButton")}) ||
                !waitRoute(QStringLiteral("setRangeAlert")))
                return stuck(QStringLiteral("Start Operator did not open the range"));
            return range();
        }
        if (op->tasksThisRun < 2) return tasks();
        if (op->pauses == 0) return pause();
        return quit();
    }
    if (quitting(status)) {
        at(CrashPlace::UnstakeProgress);
        // The progress dialog should open by itself for an unstake under way, so nothing is tapped
        // here. If it is not there in 3 s, the application gets 2 s of its time and a second
        // chance.
        if (!waitRoute(QStringLiteral("quitProcessingAlert"), 3000)) {
            call(QJsonArray{QStringLiteral("advance"), 2000});
            if (!waitRoute(QStringLiteral("quitProcessingAlert"), 5000))
                return stuck(QStringLiteral("a quit under way without its progress dialog"));
        }
        return unstakeProgress();
    }
    // Unstaked: the funds go out, then the operator logs out.
    const QJsonObject state = m_devnet.state();
    qint64 held = 0;
    for (const QJsonValue& value : state.value(QStringLiteral("operators")).toArray()) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("auth_address")).toString() != main) continue;
        const QJsonObject balances = state.value(QStringLiteral("balances")).toObject();
        // Money can lie on each of the operator's three addresses, and the logout has to wait
        // until all of them are empty.
        for (const char* key : {"auth_address", "pegin_address", "pegout_address"})
            held += balances.value(record.value(QLatin1String(key)).toString()).toInteger();
    }
    // As long as anything is left, each step makes another withdrawal.
    if (held > 0) return withdraw();
    // The first time the addresses are empty the operator logs out, and logout() sets cycleDone.
    // When it comes back with the flag set, the lines below clear flag and pauses and fund it,
    // which meets the condition for a new stake above.
    if (!op->cycleDone) return logout();
    // Back after its whole cycle: the same operator funds and stakes again.
    op->cycleDone = false;
    op->pauses = 0;
    at(CrashPlace::Funding);
    m_devnet.fund(main, 250000000);
    return true;
}

// Expects the stake dialog to be open, either from home() or found by step() after an earlier one
// was cut short.
bool LifecycleWalk::stake() {
    at(CrashPlace::Stake);
    Operator* op = byMainAddress(session().value(QStringLiteral("mainAddress")).toString());
    // Counted before the tap: if the kill comes during the call, the stake may still reach the
    // ledger, and the check must allow for it.
    if (op) ++op->stakeAttempts;
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("stakeButton")}))
        return stuck(QStringLiteral("no stake button"));
    // The dialog closes once the daemon has accepted the stake.
    for (int i = 0; i < 150 && !appDied(); ++i) {
        refresh();
        // Looks through the whole stack, since another dialog may lie above the stake dialog while
        // it is still open.
        if (!m_last.value(QStringLiteral("routes"))
                 .toArray()
                 .contains(QStringLiteral("stakeAlert")))
            break;
        QThread::msleep(100);
    }
    if (appDied()) return false;
    if (m_last.value(QStringLiteral("routes")).toArray().contains(QStringLiteral("stakeAlert")))
        return stuck(QStringLiteral("the stake was not accepted"));
    // Noted only after the dialog has closed. From here on InvariantCheck requires this
    // transaction in the ledger.
    if (op) op->stakesSeen << session().value(QStringLiteral("stakeTxId")).toString();
    // The processing dialog follows a moment later.
    call(QJsonArray{QStringLiteral("advance"), 1});
    if (!waitRoute(QStringLiteral("stakeProcessingAlert")))
        return stuck(QStringLiteral("no processing dialog after the stake"));
    return true;
}

bool LifecycleWalk::processing() {
    at(CrashPlace::StakeProcessing);
    // The devnet moves first and then one period of the dialog passes, so its next query can see
    // the change. Up to six rounds are tried, and the title tells when the stake is confirmed.
    for (int i = 0; i < 6; ++i) {
        m_devnet.advance();
        call(QJsonArray{QStringLiteral("advance"), waitingPeriodMs});
        if (text(QStringLiteral("processingTitle")) == QLatin1String("Success")) break;
        if (appDied()) return false;
    }
    // Asked again because the loop also ends when its rounds are used up.
    if (text(QStringLiteral("processingTitle")) != QLatin1String("Success"))
        return stuck(QStringLiteral("the stake never showed as confirmed"));
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("doneButton")}) ||
        !waitRoute(QStringLiteral("setRangeAlert")))
        return stuck(QStringLiteral("Done did not lead to the range"));
    return range();
}

// Fills in the range that starts the operator, then polls for the running status for about 15 s.
bool LifecycleWalk::range() {
    at(CrashPlace::Range);
    if (!call(QJsonArray{QStringLiteral("type"), QStringLiteral("minField"),
                         QStringLiteral("0.001")}) ||
        !call(
            QJsonArray{QStringLiteral("type"), QStringLiteral("maxField"), QStringLiteral("1")}) ||
        !call(QJsonArray{QStringLiteral("tap"), QStringLiteral("confirmButton")}))
        return stuck(QStringLiteral("the range dialog could not be filled"));
    for (int i = 0; i < 150 && !appDied(); ++i) {
        refresh();
        if (session()
                .value(QStringLiteral("runStatus"))
                .toString()
                .endsWith(QLatin1String("OPERATOR_RUN"))) {
            // A new run starts its count at 0, so home() asks for two more tasks however many
            // earlier runs completed.
            if (Operator* op =
                    byMainAddress(session().value(QStringLiteral("mainAddress")).toString()))
                op->tasksThisRun = 0;
            return true;
        }
        QThread::msleep(100);
    }
    return stuck(QStringLiteral("the operator did not start"));
}

// Waits in real time, because the daemon works in a process of its own and does not follow the
// application's advanced clock.
bool LifecycleWalk::tasks() {
    at(CrashPlace::Tasks);
    const QString main = session().value(QStringLiteral("mainAddress")).toString();
    Operator* op = byMainAddress(main);
    const int before = devnetCompleted(main);
    int now = before;
    // Counts from what was completed before: with 5 done it waits for 7. 40 rounds of half a
    // second give it about 20 s.
    for (int i = 0; i < 40 && now < before + 2; ++i) {
        m_devnet.advance();
        QThread::msleep(500);
        if (appDied() || !refresh()) return false;
        // The daemon has ended (the error screen says so): nothing more gets done.
        if (topRoute() == errorLogs) break;
        now = devnetCompleted(main);
    }
    // Added before the failure test, so a single completed task still counts for this run.
    if (op) op->tasksThisRun += now - before;
    if (now < before + 2) {
        // The daemon may have stopped by its fault plan: the error screen tells.
        refresh();
        return stuck(QStringLiteral("no tasks were completed"));
    }
    // The dashboard's statistics at their period.
    call(QJsonArray{QStringLiteral("advance"), 360000});
    return true;
}

// May be entered from the home screen or with one of its dialogs already open, so the button is
// tapped only in the first case.
bool LifecycleWalk::pause() {
    at(CrashPlace::Pause);
    if (topRoute() == homeRoute) {
        if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("runButton")}) ||
            !waitRoute(QStringLiteral("resumeAlert")))
            return stuck(QStringLiteral("the pause did not open the resume dialog"));
    }
    // One waiting period per round lets the dialog ask again, and the 200 ms of real time let the
    // daemon finish work in between. The loop ends when another route is on top or after 40
    // rounds.
    for (int i = 0; i < 40 && topRoute() == QLatin1String("resumeAlert"); ++i) {
        if (!call(QJsonArray{QStringLiteral("advance"), waitingPeriodMs})) return false;
        QThread::msleep(200);
        refresh();
    }
    // The completion dialog may follow the closed one after a short delay, hence the extra half
    // second before it is waited for.
    if (topRoute() != QLatin1String("doneAlert")) {
        call(QJsonArray{QStringLiteral("advance"), 500});
        if (!waitRoute(QStringLiteral("doneAlert")))
            return stuck(QStringLiteral("the drain did not end in the completion dialog"));
    }
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("doneButton")}))
        return stuck(QStringLiteral("no Done in the completion dialog"));
    // Counted after Done was tapped. A pause cut off before that does not count, and home() will
    // ask for one again.
    if (Operator* op = byMainAddress(session().value(QStringLiteral("mainAddress")).toString()))
        ++op->pauses;
    return true;
}

// Starts the unstake from the settings, or goes straight to the confirmation if the dialog is
// already open.
bool LifecycleWalk::quit() {
    at(CrashPlace::Quit);
    Operator* op = byMainAddress(session().value(QStringLiteral("mainAddress")).toString());
    if (topRoute() != QLatin1String("quitAlert")) {
        if (!shown(QStringLiteral("settingQuit"))) {
            call(QJsonArray{QStringLiteral("advance"), 100});
            if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("statusSetting")}))
                return stuck(QStringLiteral("no settings"));
        }
        if (!waitShown(QStringLiteral("settingQuit")) ||
            !call(QJsonArray{QStringLiteral("tap"), QStringLiteral("settingQuit")}) ||
            !waitRoute(QStringLiteral("quitAlert")))
            return stuck(QStringLiteral("Quit Operator did not open its dialog"));
    }
    if (op) ++op->unstakeAttempts;
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("quitConfirm")}) ||
        !waitRoute(QStringLiteral("quitProcessingAlert")))
        return stuck(QStringLiteral("the unstake was not accepted"));
    // Set once the progress dialog shows the unstake was accepted. From then on the devnet's
    // record of this operator must contain a stake.
    if (op) ++op->unstakesSeen;
    return unstakeProgress();
}

// Used right after the quit and also for an unstake found under way after a restart. Each of up to
// ten rounds moves the devnet and then one period of the dialog, until the dialog is no longer on
// top.
bool LifecycleWalk::unstakeProgress() {
    at(CrashPlace::UnstakeProgress);
    for (int i = 0; i < 10; ++i) {
        m_devnet.advance();
        if (!call(QJsonArray{QStringLiteral("advance"), waitingPeriodMs})) return false;
        QThread::msleep(100);
        refresh();
        if (topRoute() != QLatin1String("quitProcessingAlert")) break;
    }
    call(QJsonArray{QStringLiteral("advance"), 500});
    if (!waitRoute(QStringLiteral("unstakedSuccessAlert")))
        return stuck(QStringLiteral("the quit progress did not reach the unstaked dialog"));
    return call(QJsonArray{QStringLiteral("tap"), QStringLiteral("unstakedDone")});
}

// Makes one withdrawal to the fixed receiver, which belongs to no operator, so the money leaves
// their three addresses.
bool LifecycleWalk::withdraw() {
    at(CrashPlace::Withdraw);
    Operator* op = byMainAddress(session().value(QStringLiteral("mainAddress")).toString());
    if (topRoute() != QLatin1String("withdrawAlert")) {
        // The icon may appear only after the application's time has moved on, so a first miss is
        // followed by 2 s of it and a second wait.
        if (!waitShown(QStringLiteral("image_reduction"), 3000)) {
            call(QJsonArray{QStringLiteral("advance"), 2000});
            if (!waitShown(QStringLiteral("image_reduction")))
                return stuck(QStringLiteral("no withdraw icon after the unstake"));
        }
        if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("image_reduction")}) ||
            !waitRoute(QStringLiteral("withdrawAlert")))
            return stuck(QStringLiteral("the withdraw dialog did not open"));
    }
    if (!call(QJsonArray{QStringLiteral("type"), QStringLiteral("withdrawAddress"), receiver}))
        return stuck(QStringLiteral("no withdraw address field"));
    // Raised before the tap, and withdrawsSeen only after the dialog has closed, so the true
    // number lies between the two even when a kill falls in the middle.
    if (op) ++op->withdrawAttempts;
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("withdrawConfirm")}))
        return stuck(QStringLiteral("no Withdraw button"));
    // The closed dialog is the sign that the withdrawal was accepted. It is looked for about every
    // 100 ms, for 10 s at least.
    for (int i = 0; i < 100 && !appDied(); ++i) {
        refresh();
        if (!m_last.value(QStringLiteral("routes"))
                 .toArray()
                 .contains(QStringLiteral("withdrawAlert"))) {
            if (op) ++op->withdrawsSeen;
            return true;
        }
        QThread::msleep(100);
    }
    return stuck(QStringLiteral("the withdrawal was not accepted"));
}

bool LifecycleWalk::logout() {
    at(CrashPlace::Logout);
    if (topRoute() != QLatin1String("logoutAlert")) {
        if (!shown(QStringLiteral("settingLogOut")) &&
            !call(QJsonArray{QStringLiteral("tap"), QStringLiteral("statusSetting")}))
            return stuck(QStringLiteral("no settings"));
        if (!waitShown(QStringLiteral("settingLogOut")) ||
            !call(QJsonArray{QStringLiteral("tap"), QStringLiteral("settingLogOut")}) ||
            !waitRoute(QStringLiteral("logoutAlert")))
            return stuck(QStringLiteral("Log Out did not open its dialog"));
    }
    // Set before the confirming tap. If the kill falls in the middle of the logout, InvariantCheck
    // then accepts the login screen although the session had been saved.
    m_logoutStarted = true;
    if (Operator* op = byMainAddress(session().value(QStringLiteral("mainAddress")).toString())) {
        op->sessionSaved = false;
        // Settled while the session still names the operator. The flag makes home() fund and stake
        // again if the same operator comes back with its phrase.
        op->cycleDone = m_devnet.stakeStatus(op->mainAddress) == QLatin1String("Unstaked");
    }
    // Half the time the same operator comes back with its phrase, else a new one registers.
    m_newCodeNext = m_random.bounded(2) == 0;
    if (!call(QJsonArray{QStringLiteral("tap"), QStringLiteral("logoutConfirm")}) ||
        !waitRoute(loginRoute))
        return stuck(QStringLiteral("the logout did not reach the login screen"));
    return true;
}
