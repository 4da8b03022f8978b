#pragma once

#include <QString>

namespace ombrix::daemon {

// The daemon's folders and files belong to its user alone, whatever the umask it inherits.

// Creates the folder (and missing parents) with mode 0700, or closes an existing one of ours
// to 0700. Throws DaemonError when it cannot, or when the path is not a folder of this user.
void ensurePrivateFolder(const QString& path);
// Closes an existing file to mode 0600; a missing file is left missing.
void restrictFile(const QString& path);

} // namespace ombrix::daemon
