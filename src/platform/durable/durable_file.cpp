/*
 * Replaces files through a temporary neighbour and clears away such neighbours left by dead
 * processes. The order in replace() is what makes it durable: write, sync, close, rename, sync the
 * folder. Both operations depend on the same name pattern, target plus infix plus pid, so
 * temporaryPath and removeLeftovers must change together.
 */
#include "platform/durable/durable_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ombrix::platform {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp.";

// Reads errno, so any cleanup before the call has to save and restore it.
[[noreturn]] void fail(const char* step, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), std::string(step) + " " + path);
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string DurableFile::temporaryPath(const std::string& path) {
    return path + std::string(kTemporaryInfix) + std::to_string(::getpid());
}

void DurableFile::replace(const std::string& path, std::string_view bytes, mode_t mode,
                          FileSystemOps& ops) {
    const std::string temporary = temporaryPath(path);
    // Left by a run that had our pid and was killed mid-write.
    ops.unlink(temporary);
    // O_EXCL makes the open fail if the name exists again after the unlink, so no other file is
    // overwritten.
    const int fd = ops.open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) fail("cannot create", temporary);
    // close and unlink may change errno; the saved value keeps the original cause in the
    // exception.
    auto abandon = [&](const char* step) {
        const int saved = errno;
        ops.close(fd);
        ops.unlink(temporary);
        errno = saved;
        fail(step, path);
    };
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t n = ops.write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, and retrying could loop forever, so it is
            // reported as an I/O error.
            if (n == 0) errno = EIO;
            abandon("cannot write");
        }
        written += size_t(n);
    }
    // The data must be on the disk before the name points at it: renamed first, a power cut
    // could leave the target empty.
    if (ops.fsync(fd) != 0) abandon("cannot sync");
    // The descriptor is not closed a second time on failure, as its number may already be reused;
    // hence no abandon() here.
    if (ops.close(fd) != 0) {
        const int saved = errno;
        ops.unlink(temporary);
        errno = saved;
        fail("cannot close", path);
    }
    if (ops.rename(temporary, path) != 0) {
        const int saved = errno;
        ops.unlink(temporary);
        errno = saved;
        fail("cannot replace", path);
    }
    // Until the folder is synced the rename itself may be lost.
    const std::string folder = folderOf(path);
    // The rename has happened by now: a failure from here on throws although the target already
    // shows the new content.
    const int dirFd = ops.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) fail("cannot open the folder", folder);
    const bool synced = ops.fsync(dirFd) == 0;
    const int saved = errno;
    ops.close(dirFd);
    errno = saved;
    if (!synced) fail("cannot sync the folder", folder);
}

int DurableFile::removeLeftovers(const std::string& path) {
    const std::string folder = folderOf(path);
    const auto slash = path.rfind('/');
    // For "/var/x.conf" the prefix is "x.conf.tmp.", and "x.conf.tmp.812" belongs to pid 812.
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTemporaryInfix);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        // Skips names whose ending is not entirely a positive number; kill() would take 0 or a
        // negative pid as a process group.
        if (!end || *end != '\0' || pid <= 0) continue;
        // A writer that still runs owns its file.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (::unlink((folder + "/" + name).c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace ombrix::platform
