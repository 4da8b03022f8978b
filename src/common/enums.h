#pragma once

#include <QString>

// The operator's stake as last reported by the bridge.
enum class STAKE_STATUS {
    STAKE_NON,
    STAKE_TO_BE,
    STAKE_ING,
    STAKE_ED,
    PEGIN_TO_BE_FINISHED,
    PEGOUT_TO_BE_FINISHED,
    UNSTAKE_TO_BE_SUBMITTED,
    UNSTAKE_SUBMITTED,
    UNSTAKE_SUBMITTED_FAILED,
    UNSTAKE_ED,
};

// Whether the local daemon takes new transactions in this run of the application.
enum class OPERATOR_RUN_STATUE {
    OPERATOR_NON,
    OPERATOR_RUN,
    OPERATOR_PAUSE,
};

// "STAKE_STATUS.STAKE_ED", "OPERATOR_RUN_STATUE.OPERATOR_RUN".
QString toString(STAKE_STATUS status);
QString toString(OPERATOR_RUN_STATUE status);
