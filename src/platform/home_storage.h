#pragma once

#include <QString>

// Whether files can still be written in the home folder, where the daemon, its database and
// (on most desktops) the keyring keep what they must not lose.
class HomeStorage {
public:
    enum class State { Writable, Full, ReadOnly };

    virtual ~HomeStorage() = default;
    virtual State state() = 0;

    static HomeStorage& instance();
    // Replaces the process-wide one (tests); nullptr restores the real one.
    static void setInstance(HomeStorage* storage);
};

// statvfs of $HOME: read-only as mounted, full with less than a mebibyte left to this user.
class FileSystemHomeStorage : public HomeStorage {
public:
    static constexpr qint64 fullBelowBytes = 1024 * 1024;

    State state() override;
};
