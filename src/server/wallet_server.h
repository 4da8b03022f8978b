#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace ombrix::crypto {
struct ExtendedKey;
}

// Turns a phrase into the operator's three taproot keys and writes them into the session.
class WalletServer {
public:
    static WalletServer& instance();

    // Draws a new 12-word phrase and derives its key set.
    QCoro::Task<> generateWallet();
    // Takes the phrase exactly as given (any text yields keys); throws on a rejected key.
    void addressWithMnemonic(const QString& mnemonic);
    // Writes index 10000 (main), 10001 (deposit) and 10002 (withdraw), in that order.
    void deriveAddress(const ombrix::crypto::ExtendedKey& master);
};
