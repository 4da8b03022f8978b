/*
 * Runs as one of two programs, chosen by the first argument: a one-shot admin client or the devnet
 * server. The server path checks its options, settles two tokens, builds a state that is fresh or
 * loaded from a file, tops up its invitations and then opens the port. Each start-up check comes
 * before the DEVNET LISTENING line, so whoever reads stdout can wait for that line and then pick
 * up the codes and tokens printed after it. Errors go to stderr, which keeps stdout to those
 * lines.
 */
#include "admin_client.h"
#include "devnet_server.h"
#include "devnet_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

void printLine(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // A piped stdout is block-buffered, so without the flush a waiting parent process would not
    // see the line while the event loop runs.
    std::fflush(stdout);
}

// Returns the exit code instead of exiting, so main can write "return fail(...)" and its locals
// are still destroyed.
int fail(const QString& message) {
    std::fprintf(stderr, "ombrix-devnet: %s\n", qPrintable(message));
    return 2;
}

QByteArray randomToken() {
    // The bytes may start uninitialized because the loop writes each of them; 24 bytes give a
    // token of 48 hex characters.
    QByteArray raw(24, Qt::Uninitialized);
    for (auto& b : raw)
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrix-devnet"));

    const QStringList args = QCoreApplication::arguments();
    // Must come before the parser, which does not know --url and would end the process on it.
    // mid(2) drops the program name and "admin", so "admin m --url u" hands over "m --url u".
    if (args.size() > 1 && args.at(1) == QLatin1String("admin"))
        return devnet::runAdminClient(args.mid(2));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the bridge service, the explorer and the price "
                       "service.\nAdmin client: ombrix-devnet admin <method> [json params] "
                       "--url <base> --token <t>"));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
         QStringLiteral("port"), QStringLiteral("38080")},
        {QStringLiteral("token"),
         QStringLiteral("Bearer token (default: $OMBRIX_BRIDGE_TOKEN, else a random one, "
                        "printed)."),
         QStringLiteral("token")},
        {QStringLiteral("pace"),
         QStringLiteral("Seconds per step of the stake walks and task rounds (0: only "
                        "admin_advance)."),
         QStringLiteral("seconds"), QStringLiteral("5")},
        {QStringLiteral("stake-amount"), QStringLiteral("Stake amount in satoshis."),
         QStringLiteral("sats"), QString::number(devnet::DevnetState::kDefaultStakeAmount)},
        {QStringLiteral("invitations"), QStringLiteral("Unused invitation codes to have at start."),
         QStringLiteral("n"), QStringLiteral("3")},
        {QStringLiteral("state"),
         QStringLiteral("JSON file to load the state from and save it to."),
         QStringLiteral("file")},
        {QStringLiteral("stakes-confirm-at-once"),
         QStringLiteral("A new stake is committee-signed at once, not one step per pace.")},
        {QStringLiteral("request-log"),
         QStringLiteral("File to append every request to (method, path, body; no headers)."),
         QStringLiteral("file")},
    });
    // Answers --help and refuses unknown options by ending the process itself; the values are
    // still unchecked text afterwards.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().at(0)));

    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    // toUInt already refuses negative and non-numeric text, so only the upper bound is left to
    // test. It also keeps the later cast to quint16 exact.
    if (!ok || port > 65535) return fail(QStringLiteral("--port must be 0..65535"));
    const double pace = parser.value(QStringLiteral("pace")).toDouble(&ok);
    if (!ok || !std::isfinite(pace) || pace < 0 || pace > 86400)
        return fail(QStringLiteral("--pace must be 0..86400 seconds"));
    const qint64 stakeAmount = parser.value(QStringLiteral("stake-amount")).toLongLong(&ok);
    if (!ok || stakeAmount < 1 || stakeAmount > devnet::DevnetState::kMaxSupply)
        return fail(QStringLiteral("--stake-amount must be a positive number of satoshis"));
    const int invitations = parser.value(QStringLiteral("invitations")).toInt(&ok);
    if (!ok || invitations < 0 || invitations > 1000)
        return fail(QStringLiteral("--invitations must be 0..1000"));

    // The option wins over the environment, and a random token is the last resort. An empty
    // --token counts as not given.
    QByteArray token = parser.value(QStringLiteral("token")).toUtf8();
    if (token.isEmpty()) token = qgetenv("OMBRIX_BRIDGE_TOKEN");
    // Noted before the token is filled in, since afterwards a generated token looks like a
    // supplied one.
    const bool generatedToken = token.isEmpty();
    if (generatedToken) token = randomToken();
    // The scenario controls have a token of their own, from the environment only.
    QByteArray adminToken = qgetenv("OMBRIX_DEVNET_ADMIN_TOKEN");
    const bool generatedAdminToken = adminToken.isEmpty();
    if (generatedAdminToken) adminToken = randomToken();

    devnet::DevnetState state(stakeAmount);
    state.setStakesConfirmAtOnce(parser.isSet(QStringLiteral("stakes-confirm-at-once")));
    const QString statePath = parser.value(QStringLiteral("state"));
    // A path with no file yet is no error: the fresh state is kept, so a first run can name a new
    // file.
    if (!statePath.isEmpty() && QFile::exists(statePath)) {
        QFile file(statePath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(statePath, file.errorString()));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        QString error = parseError.errorString();
        // The order matters: loadJson is reached only with a parsed JSON object. Until then error
        // holds the parser's text, which loadJson can replace with its own reason.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
            !state.loadJson(doc.object(), &error))
            return fail(QStringLiteral("cannot load %1: %2").arg(statePath, error));
    }
    // Counts unused codes instead of creating a fixed number: with --invitations 3, a loaded state
    // with 2 unused codes gets one more, and one with 5 gets none.
    while (state.unusedInvitations().size() < invitations)
        state.createInvitation();

    // Declared after state, so it is destroyed first and state outlives it.
    devnet::DevnetServer server(state, token, adminToken);
    server.setStatePath(statePath);
    QString saveError;
    // Saving once before listening makes a path that cannot be written fail at start, not in the
    // middle of a run.
    if (!server.saveState(&saveError))
        return fail(QStringLiteral("cannot write %1: %2").arg(statePath, saveError));
    const QString requestLog = parser.value(QStringLiteral("request-log"));
    if (!requestLog.isEmpty() && !server.setRequestLog(requestLog))
        return fail(QStringLiteral("cannot write %1").arg(requestLog));
    // With port 0 the system picks the port, so the returned number is the one to print. A return
    // of 0 means failure.
    const quint16 listening = server.listen(static_cast<quint16>(port));
    if (listening == 0) return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));

    printLine(QStringLiteral("DEVNET LISTENING %1").arg(listening));
    for (const auto& code : state.unusedInvitations())
        printLine(QStringLiteral("INVITATION CODE %1").arg(code));
    // Only generated tokens are printed; whoever supplied one knows it already, and it stays out
    // of the output.
    if (generatedToken)
        printLine(QStringLiteral("DEVNET TOKEN %1").arg(QString::fromLatin1(token)));
    if (generatedAdminToken)
        printLine(QStringLiteral("DEVNET ADMIN TOKEN %1").arg(QString::fromLatin1(adminToken)));
    // Codes created while the server runs are printed in the same form as those at start.
    QObject::connect(&server, &devnet::DevnetServer::invitationCreated, [](const QString& code) {
        printLine(QStringLiteral("INVITATION CODE %1").arg(code));
    });

    server.setPace(pace);
    return app.exec();
}
