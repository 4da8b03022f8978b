/*
 * Passes each file-system call straight to the operating system, leaving return values and errno
 * untouched for the caller to interpret.
 */
#include "platform/durable/file_system_ops.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ombrix::platform {
namespace {

class SystemOps final : public FileSystemOps {
public:
    int open(const std::string& path, int flags, mode_t mode) override {
        return ::open(path.c_str(), flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        return ::write(fd, data, size);
    }
    int fsync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int rename(const std::string& from, const std::string& to) override {
        // On POSIX this replaces an existing target atomically, which durable replacement relies
        // on.
        return std::rename(from.c_str(), to.c_str());
    }
    int unlink(const std::string& path) override { return ::unlink(path.c_str()); }
};

} // namespace

FileSystemOps& FileSystemOps::system() {
    // Built on first use and shared by all callers; it holds no state.
    static SystemOps ops;
    return ops;
}

} // namespace ombrix::platform
