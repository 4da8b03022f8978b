#pragma once

#include <string>

// An SQLite file layer over the system's own that notes, before every write or truncation,
// what it overwrites (in an undo log outside the database), notes every sync, and ends the
// process at a chosen call as a power cut would. rollBackUnsynced then takes the files back to
// what a disk that keeps only synced data would hold.
class CutVfs {
public:
    // Registers the layer as the process's default; `cutAt` counts writes, truncations and
    // syncs from 1 (0: never cut).
    static void install(const std::string& undoLog, int cutAt);
    // Undoes every write and truncation that no later sync of its file covered. False when the
    // log cannot be read.
    static bool rollBackUnsynced(const std::string& undoLog);
};
