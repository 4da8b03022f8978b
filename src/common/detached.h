#pragma once

#include <qcoro/qcorotask.h>

// Starts work that nobody waits for; it runs to its end on the event loop and
// anything it throws is logged rather than lost silently.
void startDetached(QCoro::Task<> task);
