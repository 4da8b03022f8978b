/*
 * Sends one JSON-RPC call over HTTP to the devnet's bridge endpoint, waits for the answer and
 * prints it. runAdminClient checks the arguments, the token and the URL before anything goes out,
 * then unpacks the reply in layers: transport, HTTP status, JSON-RPC error, result. The return
 * value is meant as an exit code: 0 for success, 1 for an error the server reported in its
 * JSON-RPC answer, 2 for the other failures. A QCoreApplication must already exist, as the network
 * classes and the event loop need one.
 */
#include "admin_client.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdio>

namespace devnet {
namespace {

// Hands the code back so that a caller can report and leave in one return statement.
int fail(const QString& message, int code) {
    std::fprintf(stderr, "ombrix-devnet admin: %s\n", qPrintable(message));
    return code;
}

} // namespace

int runAdminClient(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends one JSON-RPC call to a running devnet and prints its result.\n"
                       "A method without a prefix is taken as admin_<method>."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("method"),
                                 QStringLiteral("e.g. admin_fund, fund, advance, state"));
    parser.addPositionalArgument(QStringLiteral("params"),
                                 QStringLiteral("JSON params, default []"),
                                 QStringLiteral("[params]"));
    parser.addOption({QStringLiteral("url"), QStringLiteral("Devnet base URL."),
                      QStringLiteral("base"), QStringLiteral("http://127.0.0.1:38080")});
    parser.addOption({QStringLiteral("token"),
                      QStringLiteral("Bearer token (default: $OMBRIX_DEVNET_ADMIN_TOKEN, which "
                                     "every method takes; else $OMBRIX_BRIDGE_TOKEN, which the "
                                     "bridge's methods take)."),
                      QStringLiteral("t")});
    // The parser expects the program name first.
    if (!parser.parse(QStringList{QStringLiteral("ombrix-devnet admin")} + arguments))
        return fail(parser.errorText(), 2);
    // parse, unlike process, neither prints the help nor exits, so this is done here, before the
    // check for a method, which --help alone would fail.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2)
        return fail(QStringLiteral("usage: ombrix-devnet admin <method> [json params] --url <base> "
                                   "--token <t>"),
                    2);
    QString method = positional.at(0);
    // An underscore marks a full name: fund becomes admin_fund, while a name such as
    // bridge_operatorFetchTasks is sent as it is.
    if (!method.contains(QLatin1Char('_'))) method.prepend(QStringLiteral("admin_"));

    QJsonValue params = QJsonArray();
    if (positional.size() == 2) {
        // Wrapped in an array so that any JSON value parses, then unwrapped.
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson("[" + positional.at(1).toUtf8() + "]", &error);
        // The size check refuses text that is valid only inside the brackets: 1,2 gives two
        // elements and an empty argument gives none.
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return fail(QStringLiteral("params are not valid JSON"), 2);
        params = doc.array().at(0);
    }

    // An empty --token counts as not given and falls through to the environment.
    QByteArray token = parser.value(QStringLiteral("token")).toUtf8();
    if (token.isEmpty()) token = qgetenv("OMBRIX_DEVNET_ADMIN_TOKEN");
    if (token.isEmpty()) token = qgetenv("OMBRIX_BRIDGE_TOKEN");
    if (token.isEmpty())
        return fail(QStringLiteral("no token: set OMBRIX_DEVNET_ADMIN_TOKEN (or "
                                   "OMBRIX_BRIDGE_TOKEN for the bridge's methods)"),
                    2);

    QUrl url(parser.value(QStringLiteral("url")));
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return fail(QStringLiteral("--url must be an http(s) URL"), 2);
    // The base URL may be given with or without the endpoint: an empty path becomes /bridge, /dev
    // becomes /dev/bridge, and a path that already ends in /bridge is kept.
    if (!url.path().endsWith(QLatin1String("/bridge"))) {
        QString path = url.path();
        if (!path.endsWith(QLatin1Char('/'))) path.append(QLatin1Char('/'));
        url.setPath(path + QStringLiteral("bridge"));
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("authorization", "Bearer " + token);
    // In milliseconds. A transfer that stalls this long is aborted, which also emits finished, so
    // the loop below cannot wait forever on a silent server.
    request.setTransferTimeout(15000);
    const QJsonObject envelope{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("method"), method},
                               {QStringLiteral("params"), params},
                               {QStringLiteral("id"), 1}};

    QNetworkAccessManager manager;
    QNetworkReply* reply =
        manager.post(request, QJsonDocument(envelope).toJson(QJsonDocument::Compact));
    // post returns at once; this local loop runs until the reply has finished, with success or
    // with an error.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is only scheduled, so the reply can still be read below; the manager, its parent,
    // deletes it at the latest when this function returns.
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // Without an HTTP response the attribute is unset and reads as 0; the reason is then in
    // errorString, not in the body.
    if (status == 0) return fail(reply->errorString(), 2);
    if (status != 200)
        return fail(QStringLiteral("HTTP %1: %2").arg(status).arg(QString::fromUtf8(body)), 2);

    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // A JSON-RPC error arrives with HTTP status 200, so it is looked for in the body. Its own exit
    // code lets a script tell a refused call from a failed connection.
    if (answer.contains(QStringLiteral("error"))) {
        const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
        return fail(QStringLiteral("error %1: %2")
                        .arg(error.value(QStringLiteral("code")).toInt())
                        .arg(error.value(QStringLiteral("message")).toString()),
                    1);
    }
    const QJsonValue result = answer.value(QStringLiteral("result"));
    // QJsonDocument cannot hold a bare value at the top, so a plain result is printed inside an
    // array: 5 appears as [5]. The compact form ends without a newline, the indented one brings
    // its own.
    QByteArray out;
    if (result.isObject())
        out = QJsonDocument(result.toObject()).toJson(QJsonDocument::Indented);
    else if (result.isArray())
        out = QJsonDocument(result.toArray()).toJson(QJsonDocument::Indented);
    else
        out = QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact) + "\n";
    std::fputs(out.constData(), stdout);
    return 0;
}

} // namespace devnet
