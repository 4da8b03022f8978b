#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <string>

namespace ombrix::daemon {

// Requests refused before any handler (no token, unknown path, too large, too slow) are
// counted, not logged one by one: whoever sends them cannot flood the log. Thread-safe.
class RefusalTally {
public:
    // reason: a fixed text of the daemon's own, never outside text.
    void note(int status, const char* reason);
    // "" when nothing was refused since the last call; else one line with every count, and
    // the counts start again.
    QString take();

private:
    std::mutex m_mutex;
    std::map<std::pair<int, std::string>, qint64> m_counts;
};

} // namespace ombrix::daemon
