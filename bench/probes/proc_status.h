#pragma once

#include <QtGlobal>

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
qint64 procStatusKb(const char* field);
