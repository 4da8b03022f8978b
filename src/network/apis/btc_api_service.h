#pragma once

#include <QVariantMap>
#include <qcoro/qcorotask.h>

// Public chain data the daemon does not give: address balances from the block explorer and
// the bitcoin price. Holds nothing between calls.
class BTCApiService {
public:
    // {"balance": all three addresses, "main": the main address}, in bitcoin; {"error": text}
    // on any failure (no toast).
    QCoro::Task<QVariantMap> getBalances();
    // The price service's reply object. Throws HttpException when the request fails or the
    // reply is not an object.
    QCoro::Task<QVariantMap> getPrices();
};
