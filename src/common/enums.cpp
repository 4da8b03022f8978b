/*
 * Turns the two enums into text made of the type name, a dot and the enumerator's name. The names
 * are written out by hand, so a renamed or added enumerator has to be followed here. Neither
 * switch has a default, which lets a compiler that checks enum switches point at a forgotten case.
 */
#include "common/enums.h"

QString toString(STAKE_STATUS status) {
    // Stays empty for a value that matches no case, such as one cast from an integer; the result
    // is then just "STAKE_STATUS.".
    const char* name = "";
    switch (status) {
    case STAKE_STATUS::STAKE_NON: name = "STAKE_NON"; break;
    case STAKE_STATUS::STAKE_TO_BE: name = "STAKE_TO_BE"; break;
    case STAKE_STATUS::STAKE_ING: name = "STAKE_ING"; break;
    case STAKE_STATUS::STAKE_ED: name = "STAKE_ED"; break;
    case STAKE_STATUS::PEGIN_TO_BE_FINISHED: name = "PEGIN_TO_BE_FINISHED"; break;
    case STAKE_STATUS::PEGOUT_TO_BE_FINISHED: name = "PEGOUT_TO_BE_FINISHED"; break;
    case STAKE_STATUS::UNSTAKE_TO_BE_SUBMITTED: name = "UNSTAKE_TO_BE_SUBMITTED"; break;
    case STAKE_STATUS::UNSTAKE_SUBMITTED: name = "UNSTAKE_SUBMITTED"; break;
    case STAKE_STATUS::UNSTAKE_SUBMITTED_FAILED: name = "UNSTAKE_SUBMITTED_FAILED"; break;
    case STAKE_STATUS::UNSTAKE_ED: name = "UNSTAKE_ED"; break;
    }
    return QStringLiteral("STAKE_STATUS.") + QLatin1String(name);
}

QString toString(OPERATOR_RUN_STATUE status) {
    const char* name = "";
    switch (status) {
    case OPERATOR_RUN_STATUE::OPERATOR_NON: name = "OPERATOR_NON"; break;
    case OPERATOR_RUN_STATUE::OPERATOR_RUN: name = "OPERATOR_RUN"; break;
    case OPERATOR_RUN_STATUE::OPERATOR_PAUSE: name = "OPERATOR_PAUSE"; break;
    }
    return QStringLiteral("OPERATOR_RUN_STATUE.") + QLatin1String(name);
}
