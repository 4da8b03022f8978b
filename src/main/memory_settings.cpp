#include "main/memory_settings.h"

#include <malloc.h>

void applyMemorySettings() {
    mallopt(M_ARENA_MAX, 1);
    // Setting either threshold turns off glibc's raising of both after a large free.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
