#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

// Reading of decoded block-explorer and price replies, apart from the transport. A reply
// that cannot be read throws ExplorerReply::Error.
class ExplorerReply {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Satoshis from an address reply's "balance", a decimal integer inside a JSON string, never
    // negative. which names the address in the error text.
    static qint64 balance(const QVariant& reply, const QString& which);
    // The sum of the three balances, refused when it does not fit.
    static qint64 total(qint64 main, qint64 deposit, qint64 withdraw);
    // The price reply, which must be an object.
    static QVariantMap prices(const QVariant& reply);
};
