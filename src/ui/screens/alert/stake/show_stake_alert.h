#pragma once

#include <QString>
#include <functional>

class QWidget;

// Opens the stake dialog and the stake-processing dialog over whatever shows.
class ShowStakeAlert {
public:
    static inline const QString stakeRoute = QStringLiteral("stakeAlert");
    static inline const QString processingRoute = QStringLiteral("stakeProcessingAlert");

    // onStaked runs once the daemon has taken a stake and the dialog has closed.
    static QWidget* showStakeAlert(std::function<void()> onStaked);
    // onDone runs when "Done" closes the dialog after the stake has reached STAKE_ED.
    static QWidget* showStakeProcessingAlert(std::function<void()> onDone, const QString& hash);
};
