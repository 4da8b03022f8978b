// Replacing a file so that a power cut at any moment leaves its old content or its new one,
// and the new one once the replacement has returned: tried at every call on a disk that keeps
// only what was synced, beside the ways of writing that fail it.
#include "simulated_disk.h"

#include "platform/durable/durable_file.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <system_error>

using ombrix::platform::DurableFile;
using ombrix::platform::FileSystemOps;

namespace {

const std::string folder = "/disk";
const std::string target = folder + "/operator.cookie";
const std::string oldContent = "old token, long enough to be torn\n";
const std::string newContent = "the new token that replaces it, also long\n";

using Writer = std::function<void(FileSystemOps&)>;

void writeAll(FileSystemOps& ops, int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::system_error(errno, std::generic_category(), "write");
        done += size_t(n);
    }
}

// Rewritten where it stands.
void inPlace(FileSystemOps& ops) {
    const int fd = ops.open(target, O_WRONLY | O_TRUNC, 0600);
    writeAll(ops, fd, newContent);
    ops.fsync(fd);
    ops.close(fd);
}

// A temporary file renamed over the target, never synced.
void renamedUnsynced(FileSystemOps& ops) {
    const std::string temporary = target + ".new";
    const int fd = ops.open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0600);
    writeAll(ops, fd, newContent);
    ops.close(fd);
    ops.rename(temporary, target);
}

// Synced and renamed, the folder never synced: how the cookie and the keys were written.
void folderUnsynced(FileSystemOps& ops) {
    const std::string temporary = target + ".new";
    const int fd = ops.open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0600);
    writeAll(ops, fd, newContent);
    ops.fsync(fd);
    ops.close(fd);
    ops.rename(temporary, target);
}

void durable(FileSystemOps& ops) {
    DurableFile::replace(target, newContent, 0600, ops);
}

std::string show(const std::optional<std::string>& image) {
    return image ? "\"" + *image + "\"" : std::string("(no file)");
}

// What a cut at each call (and one after the last) may leave; empty when it was always the
// old content or the new one, and the new one after the writer returned.
std::vector<std::string> problems(const Writer& writer) {
    SimulatedDisk probe(folder);
    probe.put("operator.cookie", oldContent);
    writer(probe);
    const int calls = probe.calls();
    std::vector<std::string> found;
    for (int cut = 1; cut <= calls + 1; ++cut) {
        SimulatedDisk disk(folder);
        disk.put("operator.cookie", oldContent);
        disk.cutAt(cut);
        bool returned = true;
        try {
            writer(disk);
        } catch (const SimulatedDisk::PowerCut&) {
            returned = false;
        }
        for (const auto& image : disk.images("operator.cookie")) {
            const bool whole = image == oldContent || image == newContent;
            if (!whole || (returned && image != newContent))
                found.push_back("cut at call " + std::to_string(cut) +
                                (returned ? " (after the "
                                            "return)"
                                          : "") +
                                ": " + show(image));
        }
    }
    return found;
}

} // namespace

TEST(DurableFileTest, APowerCutAtAnyCallLeavesTheOldContentOrTheNew) {
    struct Case {
        const char* name;
        Writer writer;
        bool durable;
    };
    const Case cases[] = {
        {"rewritten in place", inPlace, false},
        {"renamed without a sync", renamedUnsynced, false},
        {"synced and renamed, the folder not synced", folderUnsynced, false},
        {"DurableFile::replace", durable, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = problems(c.writer);
        std::string listed;
        for (const std::string& problem : found)
            listed += "\n  " + problem;
        if (c.durable)
            EXPECT_TRUE(found.empty()) << c.name << ":" << listed;
        else
            EXPECT_FALSE(found.empty()) << c.name << " should not survive every cut";
    }
}

TEST(DurableFileTest, AFailedStepSaysWhichAndLeavesTheOldFileAlone) {
    // Every call of a replacement failing in turn, as a full or read-only disk fails them.
    SimulatedDisk probe(folder);
    probe.put("operator.cookie", oldContent);
    DurableFile::replace(target, newContent, 0600, probe);
    const int calls = probe.calls();
    int failures = 0;
    // Call 1 clears a leftover, which may well fail; the last closes the synced folder, whose
    // failure changes nothing any more.
    for (int call = 2; call < calls; ++call) {
        SimulatedDisk disk(folder);
        disk.put("operator.cookie", oldContent);
        disk.failAt(call, ENOSPC);
        try {
            DurableFile::replace(target, newContent, 0600, disk);
        } catch (const std::system_error& error) {
            ++failures;
            EXPECT_EQ(error.code().value(), ENOSPC) << call;
            EXPECT_NE(std::string(error.what()).find("/disk"), std::string::npos) << error.what();
            const bool beforeRename = disk.current("operator.cookie") == oldContent;
            const bool afterRename = disk.current("operator.cookie") == newContent;
            EXPECT_TRUE(beforeRename || afterRename) << call;
            // Nothing of the attempt is left beside the file.
            EXPECT_EQ(disk.names(), std::vector<std::string>{"operator.cookie"}) << call;
        }
    }
    EXPECT_EQ(failures, calls - 2);
}

TEST(DurableFileTest, LeftoversOfKilledWritersGoAndLiveWritersKeepTheirs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("state.json")).toStdString();
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted(5000));
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));
    const std::string leftover = path + ".tmp." + std::to_string(gone);
    const std::string live = DurableFile::temporaryPath(path);
    const std::string other = path + ".tmp.notapid";
    for (const std::string& file : {leftover, live, other, path})
        std::ofstream(file) << "x";
    EXPECT_EQ(DurableFile::removeLeftovers(path), 1);
    EXPECT_FALSE(std::ifstream(leftover).good());
    EXPECT_TRUE(std::ifstream(live).good());
    EXPECT_TRUE(std::ifstream(other).good());
    EXPECT_TRUE(std::ifstream(path).good());
}
