#pragma once

#include <QString>
#include <QUrl>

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
    static int httpConnectTimeoutMs();
    static int httpReceiveTimeoutMs();

    // https, or http to a loopback host.
    static bool isAllowedBridgeUrl(const QUrl& url);
    // The text behind a setting: environment variable first, then the INI file, then fallback.
    static QString value(const char* envName, const QString& key, const QString& fallback);
};
