#pragma once

#include <QString>
#include <QUrl>

// What the requests of one client may take: the time to stand a connection up, a deadline
// from the start of the request to its last byte (arriving data does not extend it), and the
// size of a reply.
struct HttpLimits {
    int connectTimeoutMs = 0;
    // From the request's start to the reply's last byte; with deadlineFromConnection, from the
    // moment the connection stands (a receive time-out that the connect time-out does not eat).
    int deadlineMs = 0;
    qint64 maxReplyBytes = 0;
    bool deadlineFromConnection = false;
};

// Deployment settings: QSettings (INI in the XDG config folder) with environment overrides.
// The bridge token is a secret: never log or show it.
class AppSettings {
public:
    // The bridge's JSON-RPC endpoint, or an empty URL when the configured one is not allowed
    // (plain http to anything but loopback would send the token in the clear).
    static QUrl bridgeUrl();
    static QString bridgeToken();
    static QUrl explorerApiUrl();
    static QUrl priceApiUrl();
    static QUrl explorerWebUrl();
    static QString telegramChannel();
    static QString twitterAccount();
    static QUrl codeHostingUrl();
    static QUrl communityChatUrl();
    static int operatorPort();
    // Network limits of the bridge, daemon, explorer and price clients.
    static HttpLimits bridgeHttpLimits();
    static HttpLimits operatorHttpLimits();
    static HttpLimits explorerHttpLimits();
    static HttpLimits priceHttpLimits();

    // https, or http to a loopback host.
    static bool isAllowedBridgeUrl(const QUrl& url);
    // The text behind a setting: environment variable first, then the INI file, then fallback.
    static QString value(const char* envName, const QString& key, const QString& fallback);
};
