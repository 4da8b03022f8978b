#pragma once

#include <QLoggingCategory>

// The launcher's log lines, under the screens' "ombrix.ui": the launcher links none of the
// application's libraries, so it has a category object of its own.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
