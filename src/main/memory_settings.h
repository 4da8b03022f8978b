#pragma once

// glibc's allocator set for a window that runs for days: one arena for the few threads Qt
// starts (each would get a 64 MB arena of its own, some of it kept resident), and fixed
// mapping and trimming thresholds, so a large buffer (a picture, a long reply) goes back to
// the system when it is freed instead of raising the threshold and staying in the heap.
// Called first thing in the process, before any thread starts.
void applyMemorySettings();
