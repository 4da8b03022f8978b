#include "common/logging.h"

Q_LOGGING_CATEGORY(lcSession, "ombrix.session")
Q_LOGGING_CATEGORY(lcProcess, "ombrix.process")
Q_LOGGING_CATEGORY(lcNetwork, "ombrix.network")
Q_LOGGING_CATEGORY(lcUi, "ombrix.ui")
Q_LOGGING_CATEGORY(lcDesktop, "ombrix.desktop")
