/*
 * Names the steps of the lifecycle in which a kill can land and gives each a label for the printed
 * report. The enum values also serve as indices, into the label array here and into the run's
 * tally of kills, so they must stay consecutive from 0.
 */
#pragma once

#include <QString>

// Where the lifecycle was when a kill landed.
enum class CrashPlace {
    StartUp,
    KeyHandOver,
    Login,
    CreateWallet,
    ImportWallet,
    Funding,
    Stake,
    StakeProcessing,
    Range,
    Tasks,
    Pause,
    Quit,
    UnstakeProgress,
    Withdraw,
    Logout,
    // Stops the daemon makes itself at a point of its own (its fault plan).
    CompletedNotRecorded,
    DatabaseWrite,
    // Stays last, since it gives the number of places, 17 now. A new place goes before it, with
    // its label at the same position in placeName().
    Count
};

inline QString placeName(CrashPlace place) {
    static const char* names[] = {"start-up and set-up",
                                  "key hand-over",
                                  "login",
                                  "create wallet",
                                  "import wallet",
                                  "funding",
                                  "stake",
                                  "stake processing",
                                  "range",
                                  "tasks processed",
                                  "pause and drain",
                                  "quit (unstake)",
                                  "unstake progress",
                                  "withdraw",
                                  "logout",
                                  "task paid, not recorded",
                                  "database write"};
    // Checked before indexing, so a value outside the places, Count included, gets the neutral
    // label.
    const int index = int(place);
    return index >= 0 && index < int(CrashPlace::Count) ? QLatin1String(names[index])
                                                        : QStringLiteral("(between steps)");
}
