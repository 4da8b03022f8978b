#pragma once

#include "platform/durable/file_system_ops.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace ombrix::platform {

// Replaces a file so that a crash or a power cut at any moment leaves either its old content
// or its new one, never a mix, a short file or none; once replace() has returned, the new
// content survives a power cut.
class DurableFile {
public:
    // Writes a temporary file beside the target (mode `mode`, never following a link), syncs
    // it, renames it over the target and syncs the folder. Throws std::system_error naming the
    // step and the path; the temporary file is removed then.
    static void replace(const std::string& path, std::string_view bytes, mode_t mode,
                        FileSystemOps& ops = FileSystemOps::system());
    // The temporary name a replacement by this process uses.
    static std::string temporaryPath(const std::string& path);
    // Removes what killed writers left beside the target (temporary files of processes that
    // no longer run); returns how many.
    static int removeLeftovers(const std::string& path);
};

} // namespace ombrix::platform
