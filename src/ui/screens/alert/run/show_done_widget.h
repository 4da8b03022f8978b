#pragma once

#include "ui/ui_utils/card.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

class QLabel;

// The completion dialog: the daemon's earnings since the last resume, in "rEZE".
class ShowDoneWidget : public Card {
public:
    static inline const QString earnedUnit = QStringLiteral("rEZE");

    ShowDoneWidget();

    // Coins earned in the last operator period; 0 until the earnings have arrived.
    double earned() const { return m_earned; }

private:
    static QCoro::Task<> readEarnings(QPointer<ShowDoneWidget> self);
    void setEarned(double earned);

    double m_earned = 0;
    QLabel* m_amount;
};
