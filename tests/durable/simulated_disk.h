#pragma once

#include "platform/durable/file_system_ops.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// One folder on a disk that loses power: file contents and the folder's entries reach the
// platter only when synced. A cut (at the n-th call, which then never happens) stops the
// writer; afterwards every image the disk may have been left with can be listed: each file's
// unsynced writes and the folder's unsynced entries each persisted up to any point, the two
// independently (as ext4 may keep a rename and lose the data behind it).
class SimulatedDisk : public ombrix::platform::FileSystemOps {
public:
    struct PowerCut : std::runtime_error {
        PowerCut() : std::runtime_error("power cut") {}
    };

    explicit SimulatedDisk(std::string folder);

    // A synced file, as it is before the writer starts.
    void put(const std::string& name, const std::string& content);
    // The call with this number (from 1) never happens: the power goes.
    void cutAt(int call) { m_cutAt = call; }
    // The call with this number fails with this errno instead.
    void failAt(int call, int error) {
        m_failAt = call;
        m_failError = error;
    }
    int calls() const { return m_calls; }

    // Every content the file may have after the cut (nullopt: no such file).
    std::set<std::optional<std::string>> images(const std::string& name) const;
    // What the writer would read now (no cut).
    std::optional<std::string> current(const std::string& name) const;
    std::vector<std::string> names() const;

    int open(const std::string& path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;

private:
    struct DataOp {
        bool truncate = false;
        size_t offset = 0;
        std::string bytes;
    };
    struct Inode {
        std::string synced;
        std::vector<DataOp> pending;
    };
    struct MetaOp {
        enum Kind { Link, Rename, Unlink } kind;
        std::string name;
        std::string target; // the new name of a rename
        int inode = -1;     // of a link
    };
    struct Handle {
        int inode = -1; // -1: the folder
        size_t offset = 0;
    };

    bool step(); // counts the call; throws at the cut; false when it is to fail
    std::optional<std::string> nameIn(const std::string& path) const;
    static std::string content(const Inode& inode, size_t persisted);
    static std::map<std::string, int> entries(const std::map<std::string, int>& synced,
                                              const std::vector<MetaOp>& ops, size_t persisted);

    std::string m_folder;
    std::vector<Inode> m_inodes;
    std::map<std::string, int> m_syncedEntries;
    std::vector<MetaOp> m_pendingMeta;
    std::map<int, Handle> m_handles;
    int m_nextFd = 10;
    int m_calls = 0;
    int m_cutAt = 0;
    int m_failAt = 0;
    int m_failError = 0;
};
