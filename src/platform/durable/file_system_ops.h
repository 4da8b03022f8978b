#pragma once

#include <string>
#include <sys/types.h>

namespace ombrix::platform {

// The file-system calls a durable replacement makes, as a seam: the system's own, or in tests
// a disk that forgets what was never synced. Each returns what the POSIX call returns and
// leaves errno set on failure.
class FileSystemOps {
public:
    virtual ~FileSystemOps() = default;

    virtual int open(const std::string& path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void* data, size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;

    static FileSystemOps& system();
};

} // namespace ombrix::platform
