/*
 * Creates the two stake dialogs, each under its own route so that they can be told apart. Each
 * takes over its callback by move and decides itself when to run it.
 */
#include "ui/screens/alert/stake/show_stake_alert.h"

#include "ui/screens/alert/stake/show_stake_processing_widget.h"
#include "ui/screens/alert/stake/show_stake_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowStakeAlert::showStakeAlert(std::function<void()> onStaked) {
    return openDialog(new ShowStakeWidget(std::move(onStaked)), stakeRoute);
}

QWidget* ShowStakeAlert::showStakeProcessingAlert(std::function<void()> onDone,
                                                  const QString& hash) {
    return openDialog(new ShowStakeProcessingWidget(hash, std::move(onDone)), processingRoute);
}
