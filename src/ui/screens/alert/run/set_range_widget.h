#pragma once

#include "ui/ui_utils/card.h"
#include "ui/widgets/activation_guard.h"

#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

// The transaction range dialog: the smallest and largest amount (in coins) this operator
// takes, checked against the bridge's peg-in limits and sent to the daemon.
class SetRangeWidget : public Card {
public:
    explicit SetRangeWidget(std::function<void()> onConfirm);

    double min() const { return m_min; }
    double max() const { return m_max; }

    // What a field's text counts as: its decimal number, or 0 for anything else.
    static double parseAmount(const QString& text);
    // Both ends, as whole satoshis, inside the limits, and min not above max. An amount
    // without a whole number of satoshis (beyond the 64-bit range) is no valid end.
    static bool isValidRange(double min, double max, qint64 bridgeMin, qint64 bridgeMax);
    // "please set Min 0.001 and Max 1.0" for the session's limits.
    static QString rangeToast();

    // Submits a valid range, or refuses with the toast. One submission at a time.
    void confirm();

private:
    static QCoro::Task<> submit(QPointer<SetRangeWidget> self, double max, double min,
                                ActivationGuard::Hold hold);

    std::function<void()> m_onConfirm;
    double m_min;
    double m_max;
    ActivationGuard m_confirm{QStringLiteral("Confirm"), this};
};
