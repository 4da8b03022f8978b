/*
 * Models one folder as a list of inodes plus a map from names to inode numbers, each with a synced
 * base and a queue of pending operations. Any state is found by replaying a prefix of a queue over
 * its base: the whole queue gives what the writer sees, shorter prefixes give what a cut may
 * leave. Writes, truncations, links, renames and unlinks only join a queue; fsync folds a file's
 * queue, or the folder's, into its base. The file-system calls first pass step(), which numbers
 * them and can stop or fail one before it changes anything.
 */
#include "simulated_disk.h"

#include <cerrno>
#include <fcntl.h>

SimulatedDisk::SimulatedDisk(std::string folder) : m_folder(std::move(folder)) {}

void SimulatedDisk::put(const std::string& name, const std::string& content) {
    m_inodes.push_back({content, {}});
    // Entries hold indexes into m_inodes, which only grows, so an index stays valid. A second put
    // of the same name points it at a new inode.
    m_syncedEntries[name] = int(m_inodes.size() - 1);
}

bool SimulatedDisk::step() {
    ++m_calls;
    // Tested before the failure, so the cut wins if both have the same number. Counting starts at
    // 1, so the default 0 matches no call.
    if (m_calls == m_cutAt) throw PowerCut();
    if (m_calls == m_failAt) {
        errno = m_failError;
        return false;
    }
    return true;
}

std::optional<std::string> SimulatedDisk::nameIn(const std::string& path) const {
    const std::string prefix = m_folder + "/";
    // With folder "/d", "/d/a" gives "a", while "/d" itself lacks the slash and gives nullopt.
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return path.substr(prefix.size());
}

std::string SimulatedDisk::content(const Inode& inode, size_t persisted) {
    std::string bytes = inode.synced;
    for (size_t i = 0; i < persisted && i < inode.pending.size(); ++i) {
        const DataOp& op = inode.pending[i];
        if (op.truncate) {
            bytes.resize(op.offset);
            continue;
        }
        // A write past the end first fills the gap with zero bytes: 2 bytes at offset 4 of "ab"
        // make 6 bytes. Without the resize, replace would throw for an offset beyond the end.
        if (bytes.size() < op.offset + op.bytes.size()) bytes.resize(op.offset + op.bytes.size());
        bytes.replace(op.offset, op.bytes.size(), op.bytes);
    }
    return bytes;
}

std::map<std::string, int> SimulatedDisk::entries(const std::map<std::string, int>& synced,
                                                  const std::vector<MetaOp>& ops,
                                                  size_t persisted) {
    std::map<std::string, int> result = synced;
    for (size_t i = 0; i < persisted && i < ops.size(); ++i) {
        const MetaOp& op = ops[i];
        switch (op.kind) {
        case MetaOp::Link: result[op.name] = op.inode; break;
        case MetaOp::Unlink: result.erase(op.name); break;
        case MetaOp::Rename: {
            const auto it = result.find(op.name);
            if (it == result.end()) break;
            const int inode = it->second;
            // Erased before the target is set, so that renaming a name to itself keeps its entry.
            result.erase(it);
            result[op.target] = inode;
            break;
        }
        }
    }
    return result;
}

std::optional<std::string> SimulatedDisk::current(const std::string& name) const {
    const auto now = entries(m_syncedEntries, m_pendingMeta, m_pendingMeta.size());
    const auto it = now.find(name);
    if (it == now.end()) return std::nullopt;
    const Inode& inode = m_inodes[size_t(it->second)];
    return content(inode, inode.pending.size());
}

std::vector<std::string> SimulatedDisk::names() const {
    std::vector<std::string> result;
    for (const auto& [name, inode] : entries(m_syncedEntries, m_pendingMeta, m_pendingMeta.size()))
        result.push_back(name);
    return result;
}

std::set<std::optional<std::string>> SimulatedDisk::images(const std::string& name) const {
    std::set<std::optional<std::string>> found;
    for (size_t meta = 0; meta <= m_pendingMeta.size(); ++meta) {
        const auto after = entries(m_syncedEntries, m_pendingMeta, meta);
        const auto it = after.find(name);
        if (it == after.end()) {
            found.insert(std::nullopt);
            continue;
        }
        const Inode& inode = m_inodes[size_t(it->second)];
        // Both loops include the full length. With one pending rename onto the name and two
        // pending writes in the renamed file, meta 0 gives the old file's contents and meta 1
        // gives three more; the set drops duplicates.
        for (size_t data = 0; data <= inode.pending.size(); ++data)
            found.insert(content(inode, data));
    }
    return found;
}

int SimulatedDisk::open(const std::string& path, int flags, mode_t) {
    if (!step()) return -1;
    if (path == m_folder && (flags & O_DIRECTORY)) {
        m_handles[m_nextFd] = Handle{-1, 0};
        return m_nextFd++;
    }
    const auto name = nameIn(path);
    if (!name) {
        errno = ENOENT;
        return -1;
    }
    const auto now = entries(m_syncedEntries, m_pendingMeta, m_pendingMeta.size());
    const auto it = now.find(*name);
    int inode = -1;
    if (it != now.end()) {
        if ((flags & O_CREAT) && (flags & O_EXCL)) {
            errno = EEXIST;
            return -1;
        }
        inode = it->second;
        // Queued like a write, so a cut may still leave the old content.
        if (flags & O_TRUNC) m_inodes[size_t(inode)].pending.push_back({true, 0, {}});
    } else {
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        m_inodes.push_back({});
        inode = int(m_inodes.size() - 1);
        m_pendingMeta.push_back({MetaOp::Link, *name, {}, inode});
    }
    m_handles[m_nextFd] = Handle{inode, 0};
    return m_nextFd++;
}

ssize_t SimulatedDisk::write(int fd, const void* data, size_t size) {
    if (!step()) return -1;
    Handle& handle = m_handles.at(fd);
    // Two pieces at most per call, so that a write itself can be torn.
    const size_t first = size > 1 ? size / 2 : size;
    // A 5-byte write takes 2 bytes and returns 2; a caller that loops needs four calls (2, 1, 1,
    // 1), each counted by step().
    m_inodes[size_t(handle.inode)].pending.push_back(
        {false, handle.offset, std::string(static_cast<const char*>(data), first)});
    handle.offset += first;
    return ssize_t(first);
}

int SimulatedDisk::fsync(int fd) {
    if (!step()) return -1;
    const Handle& handle = m_handles.at(fd);
    if (handle.inode < 0) {
        // Makes only the names durable: data pending in the files they point to stays pending.
        m_syncedEntries = entries(m_syncedEntries, m_pendingMeta, m_pendingMeta.size());
        m_pendingMeta.clear();
        return 0;
    }
    Inode& inode = m_inodes[size_t(handle.inode)];
    inode.synced = content(inode, inode.pending.size());
    inode.pending.clear();
    return 0;
}

int SimulatedDisk::close(int fd) {
    if (!step()) return -1;
    m_handles.erase(fd);
    return 0;
}

int SimulatedDisk::rename(const std::string& from, const std::string& to) {
    if (!step()) return -1;
    const auto source = nameIn(from);
    const auto target = nameIn(to);
    const auto now = entries(m_syncedEntries, m_pendingMeta, m_pendingMeta.size());
    if (!source || !target || !now.count(*source)) {
        errno = ENOENT;
        return -1;
    }
    // A target that exists loses its entry, but its inode stays in m_inodes, so images() can still
    // show the old content for a shorter prefix.
    m_pendingMeta.push_back({MetaOp::Rename, *source, *target, -1});
    return 0;
}

int SimulatedDisk::unlink(const std::string& path) {
    if (!step()) return -1;
    const auto name = nameIn(path);
    const auto now = entries(m_syncedEntries, m_pendingMeta, m_pendingMeta.size());
    if (!name || !now.count(*name)) {
        errno = ENOENT;
        return -1;
    }
    m_pendingMeta.push_back({MetaOp::Unlink, *name, {}, -1});
    return 0;
}
