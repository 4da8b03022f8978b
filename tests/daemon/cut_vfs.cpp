/*
 * Puts a wrapper around each file SQLite opens, with a method table that forwards to the system's
 * own layer. Writes, truncations and syncs also pass through countCall, which may end the process,
 * and note, which appends a record to the undo log. All wrappers share one global state, which
 * install must fill before a database is opened. As a cut ends the process at once,
 * rollBackUnsynced is for a later process, which reads the log whole and then works through it
 * backwards. Numbers are logged in the machine's own byte order, so note and rollBackUnsynced must
 * agree on the layout.
 */
#include "cut_vfs.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// cutAt 0 never matches, because calls is raised to at least 1 before the two are compared.
struct State {
    sqlite3_vfs* real = nullptr;
    int log = -1;
    int cutAt = 0;
    int calls = 0;
};
State state;

// SQLite allocates szOsFile raw bytes and treats them as an sqlite3_file, so base has to come
// first. No constructor runs on that memory, hence the plain pointers: xOpen creates what they
// point to and xClose releases it.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* name;
};

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

void put(std::string& out, const void* data, size_t size) {
    out.append(static_cast<const char*>(data), size);
}

// One record: kind ('W' write, 'T' truncation, 'S' sync), the file, where, what was there.
void note(char kind, const std::string& name, int64_t offset, const std::string& old,
          int64_t oldSize) {
    // The layout is kind, name length, name, offset, old size, count of old bytes, old bytes.
    // Overwriting 4096 bytes in a file with a 10-character name takes 1 + 4 + 10 + 8 + 8 + 4 +
    // 4096 = 4131 bytes.
    std::string record(1, kind);
    const uint32_t nameSize = uint32_t(name.size());
    const uint32_t oldBytes = uint32_t(old.size());
    put(record, &nameSize, sizeof nameSize);
    record += name;
    put(record, &offset, sizeof offset);
    put(record, &oldSize, sizeof oldSize);
    put(record, &oldBytes, sizeof oldBytes);
    record += old;
    // The record goes out in one unbuffered call, so a later _exit cannot lose it. Without it the
    // rollback would be wrong, so a failure ends the process, with status 4 to tell it from the
    // cut's 3.
    if (::write(state.log, record.data(), record.size()) != ssize_t(record.size())) ::_exit(4);
}

void countCall() {
    // The call that reaches cutAt is neither logged nor carried out: with cutAt 3, two calls go
    // through and the third ends the process. _exit runs no destructors or exit handlers, so
    // SQLite gets no chance to tidy up.
    if (++state.calls == state.cutAt) ::_exit(3); // the power goes: nothing more reaches the disk
}

sqlite3_int64 sizeOf(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    real(file)->pMethods->xFileSize(real(file), &size);
    return size;
}

// The real file is closed before its memory is freed. The File itself belongs to SQLite and is not
// freed here.
int xClose(sqlite3_file* file) {
    File* f = reinterpret_cast<File*>(file);
    const int rc = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->real);
    delete f->name;
    return rc;
}
int xRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}
int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    countCall();
    // The size must be taken before the write, as it is what lets the rollback cut off any growth.
    const sqlite3_int64 size = sizeOf(file);
    std::string old;
    // Only bytes that exist can be saved. Writing 4096 bytes at 6144 into a file of 8192 saves
    // 2048; a write at or past the end saves none and is undone by size alone.
    if (offset < size) {
        old.resize(size_t(std::min<sqlite3_int64>(amount, size - offset)));
        real(file)->pMethods->xRead(real(file), old.data(), int(old.size()), offset);
    }
    // Logged before the write: should the process end in between, the undo merely puts back bytes
    // that never changed. The other order could lose the old content.
    note('W', *reinterpret_cast<File*>(file)->name, offset, old, size);
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
    countCall();
    const sqlite3_int64 before = sizeOf(file);
    std::string old;
    // Saves the tail about to be dropped: cutting 12288 bytes down to 4096 keeps 8192 bytes,
    // logged at offset 4096, where they have to go back.
    if (size < before) {
        old.resize(size_t(before - size));
        real(file)->pMethods->xRead(real(file), old.data(), int(old.size()), size);
    }
    note('T', *reinterpret_cast<File*>(file)->name, size, old, before);
    return real(file)->pMethods->xTruncate(real(file), size);
}
int xSync(sqlite3_file* file, int flags) {
    countCall();
    const int rc = real(file)->pMethods->xSync(real(file), flags);
    // Here the record comes after the real call, and only on success, because it exempts all
    // earlier changes of this file from being undone.
    if (rc == SQLITE_OK) note('S', *reinterpret_cast<File*>(file)->name, 0, {}, 0);
    return rc;
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}
int xLock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xLock(real(file), lock);
}
int xUnlock(sqlite3_file* file, int lock) {
    return real(file)->pMethods->xUnlock(real(file), lock);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int xSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}
int xDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
// The shared-memory calls are neither counted nor logged: they serve the index of the write-ahead
// log, which SQLite can rebuild from that log.
int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) {
    real(file)->pMethods->xShmBarrier(real(file));
}
int xShmUnmap(sqlite3_file* file, int deleteFlag) {
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

// Version 2 covers the shared-memory methods but not the last two entries, which belong to version
// 3, so SQLite does not call those nulls.
const sqlite3_io_methods methods = {2,
                                    xClose,
                                    xRead,
                                    xWrite,
                                    xTruncate,
                                    xSync,
                                    xFileSize,
                                    xLock,
                                    xUnlock,
                                    xCheckReservedLock,
                                    xFileControl,
                                    xSectorSize,
                                    xDeviceCharacteristics,
                                    xShmMap,
                                    xShmLock,
                                    xShmBarrier,
                                    xShmUnmap,
                                    nullptr,
                                    nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    File* f = reinterpret_cast<File*>(file);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until
    // everything xClose touches exists.
    f->base.pMethods = nullptr;
    f->real = static_cast<sqlite3_file*>(sqlite3_malloc(state.real->szOsFile));
    if (!f->real) return SQLITE_NOMEM;
    // Zeroed so that a null pMethods after the open reliably shows that no file was set up.
    std::memset(f->real, 0, size_t(state.real->szOsFile));
    const int rc = state.real->xOpen(state.real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        sqlite3_free(f->real);
        return rc == SQLITE_OK ? SQLITE_CANTOPEN : rc;
    }
    // SQLite passes a null name for a temporary file. It is logged as an empty name, which the
    // rollback cannot open and so skips.
    f->name = new std::string(name ? name : "");
    f->base.pMethods = &methods;
    return SQLITE_OK;
}
// Deletions are not counted as calls and leave no record.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return state.real->xDelete(state.real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return state.real->xAccess(state.real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return state.real->xFullPathname(state.real, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
    return state.real->xDlOpen(state.real, name);
}
void xDlError(sqlite3_vfs*, int size, char* out) {
    state.real->xDlError(state.real, size, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return state.real->xDlSym(state.real, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) {
    state.real->xDlClose(state.real, handle);
}
int xRandomness(sqlite3_vfs*, int size, char* out) {
    return state.real->xRandomness(state.real, size, out);
}
int xSleep(sqlite3_vfs*, int micro) {
    return state.real->xSleep(state.real, micro);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return state.real->xCurrentTime(state.real, out);
}
int xGetLastError(sqlite3_vfs*, int size, char* out) {
    return state.real->xGetLastError ? state.real->xGetLastError(state.real, size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return state.real->xCurrentTimeInt64(state.real, out);
}

// SQLite keeps the pointer it is given at registration, so this must live as long as the process.
sqlite3_vfs vfs;

template <typename T> bool take(std::ifstream& in, T& value) {
    return bool(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

} // namespace

void CutVfs::install(const std::string& undoLog, int cutAt) {
    sqlite3_initialize();
    // Has to come before our own registration; afterwards the default would be this layer, and it
    // would forward to itself.
    state.real = sqlite3_vfs_find(nullptr);
    state.cutAt = cutAt;
    state.log = ::open(undoLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    // The copy keeps fields not set below, such as the longest path name.
    vfs = *state.real;
    vfs.iVersion = 2;
    // Tells SQLite how much memory to hand to xOpen for each file.
    vfs.szOsFile = int(sizeof(File));
    vfs.zName = "cut";
    vfs.pNext = nullptr;
    vfs.pAppData = nullptr;
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 1);
}

bool CutVfs::rollBackUnsynced(const std::string& undoLog) {
    struct Undo {
        char kind;
        std::string name;
        int64_t offset;
        int64_t oldSize;
        std::string old;
    };
    std::ifstream in(undoLog, std::ios::binary);
    if (!in) return false;
    std::vector<Undo> records;
    // The log may end only between records. One broken off inside a record returns false before
    // any file has been touched.
    for (char kind; in.get(kind);) {
        Undo undo{kind, {}, 0, 0, {}};
        uint32_t nameSize = 0, oldBytes = 0;
        if (!take(in, nameSize)) return false;
        undo.name.resize(nameSize);
        if (!in.read(undo.name.data(), nameSize) || !take(in, undo.offset) ||
            !take(in, undo.oldSize) || !take(in, oldBytes))
            return false;
        undo.old.resize(oldBytes);
        if (!in.read(undo.old.data(), oldBytes)) return false;
        records.push_back(std::move(undo));
    }
    // What a sync covered stays; everything after a file's last sync is undone, newest first.
    std::map<std::string, size_t> lastSync;
    // Stores the index after the sync, so 0, the map's default, means never synced. For the
    // records W, W, S, W of one file the value is 3: the first two writes stay and the last is
    // undone.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].kind == 'S') lastSync[records[i].name] = i + 1;
    // Order matters when one place was written twice: the newer record holds the first write's
    // data, the older one the original, which must be put back last.
    for (size_t i = records.size(); i-- > 0;) {
        const Undo& undo = records[i];
        if (undo.kind == 'S' || i < lastSync[undo.name]) continue;
        const int fd = ::open(undo.name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue; // deleted since: nothing of it to keep
        if (!undo.old.empty() && ::pwrite(fd, undo.old.data(), undo.old.size(),
                                          off_t(undo.offset)) != ssize_t(undo.old.size())) {
            ::close(fd);
            return false;
        }
        // Comes after the old bytes are back and removes what was added: appending 4096 bytes to a
        // file of 8192 is undone by this call alone.
        const bool truncated = ::ftruncate(fd, off_t(undo.oldSize)) == 0;
        ::close(fd);
        if (!truncated) return false;
    }
    return true;
}
