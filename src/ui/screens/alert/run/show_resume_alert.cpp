/*
 * Wraps the callback in a new resume dialog and opens it under its route.
 */
#include "ui/screens/alert/run/show_resume_alert.h"

#include "ui/screens/alert/run/show_resume_widget.h"
#include "ui/widgets/open_dialog.h"

QWidget* ShowResumeAlert::showResumeAlert(std::function<void()> onResume) {
    return openDialog(new ShowResumeWidget(std::move(onResume)), route);
}
