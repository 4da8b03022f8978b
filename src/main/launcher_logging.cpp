/*
 * Defines the category object behind the launcher's log lines.
 */
#include "main/launcher_logging.h"

Q_LOGGING_CATEGORY(lcLaunch, "ombrix.ui")
