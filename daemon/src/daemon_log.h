#pragma once

namespace ombrix::daemon {

// Log lines go to stdout, one per line, flushed at once (the run script tees them into the
// log file). Callers never pass secrets to the log.
void installLogHandler();

} // namespace ombrix::daemon
