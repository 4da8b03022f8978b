#include "ui/screens/alert/stake/show_stake_alert.h"

#include "ui/screens/alert/stake/show_stake_processing_widget.h"
#include "ui/screens/alert/stake/show_stake_widget.h"
#include "ui/widgets/open_dialog.h"

void ShowStakeAlert::showStakeAlert(std::function<void()> onStaked) {
    openDialog(new ShowStakeWidget(std::move(onStaked)), stakeRoute);
}

void ShowStakeAlert::showStakeProcessingAlert(std::function<void()> onDone, const QString& hash) {
    openDialog(new ShowStakeProcessingWidget(hash, std::move(onDone)), processingRoute);
}
