/*
 * Exercises FileTail on real files in a temporary directory. A first read takes the last lines
 * within a line limit and a byte limit, and later reads return what was added since. The restart
 * flag of a Chunk tells the two apart: true when the text replaces what was shown before, false
 * when it continues it. A FileTail remembers its position between reads, so the order of writes,
 * renames and reads is what each test is about.
 */
#include "platform/file_tail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FileTailTest : public ::testing::Test {
protected:
    QString path(const char* name = "operator.log") const { return dir.filePath(name); }
    // Appends unless told otherwise and creates a missing file. The file is closed when the helper
    // returns, so the next read() sees all the bytes. A failed open leaves this helper but not the
    // calling test.
    void write(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Append,
               const char* name = "operator.log") {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(FileTailTest, FirstReadTakesTheLastLinesFromTheEnd) {
    struct Case {
        const char* name;
        QByteArray content;
        int maxLines;
        qint64 maxBytes;
        QString shown;
    };
    // In the first byte bound case the file has 17 bytes and the last 9 are "bbbbb\ncc\n", of
    // which only "cc\n" is a whole line. Where the last 4 bytes hold no line break, "6789" is
    // shown as it is, so one very long line does not come out empty.
    const Case cases[] = {
        {"more lines than kept", "a\nb\nc\n", 2, 1000, "b\nc\n"},
        {"the last line still open", "a\nb\nc", 2, 1000, "b\nc"},
        {"fewer lines than kept", "a\nb\n", 5, 1000, "a\nb\n"},
        {"empty lines count", "x\n\n\n", 2, 1000, "\n\n"},
        {"an empty file", "", 5, 1000, ""},
        // The byte bound falls inside "bbbbbbbb": the cut line is left out.
        {"lines too long for the byte bound", "aaaa\nbbbbbbbb\ncc\n", 5, 9, "cc\n"},
        {"no line break within the byte bound", "0123456789", 5, 4, "6789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.content, QIODevice::Truncate);
        // A new tail for each case: its first read is a restart, even when the file is empty.
        FileTail tail(path(), c.maxLines, c.maxBytes);
        const FileTail::Chunk chunk = tail.read();
        EXPECT_TRUE(chunk.restart);
        EXPECT_EQ(chunk.text, c.shown);
        EXPECT_TRUE(tail.exists());
    }
}

TEST_F(FileTailTest, LinesAcrossManyBlocksAreCountedExactly) {
    QByteArray content;
    for (int i = 1; i <= 30000; ++i)
        content += "line " + QByteArray::number(i) + " of the log\n";
    write(content);
    FileTail tail(path());
    const QStringList lines = tail.read().text.split('\n', Qt::SkipEmptyParts);
    // With 10000 of 30000 lines kept, the first one is 30000 - 10000 + 1 = 20001. The kept lines
    // take 22 bytes each, 220000 in all, so the default byte limit must be larger than that.
    ASSERT_EQ(lines.size(), FileTail::defaultMaxLines);
    EXPECT_EQ(lines.first(), "line 20001 of the log");
    EXPECT_EQ(lines.last(), "line 30000 of the log");
}

TEST_F(FileTailTest, LaterReadsTakeWhatWasAppended) {
    write("one\n");
    FileTail tail(path());
    EXPECT_EQ(tail.read().text, "one\n");

    const FileTail::Chunk nothing = tail.read();
    EXPECT_FALSE(nothing.restart);
    EXPECT_EQ(nothing.text, "");

    write("two\nthr");
    FileTail::Chunk chunk = tail.read();
    EXPECT_FALSE(chunk.restart);
    EXPECT_EQ(chunk.text, "two\nthr");

    // A character split between two writes is not garbled.
    write("ee caf\xC3");
    // 0xC3 opens a two-byte UTF-8 sequence, so it is held back and comes out together with 0xA9 in
    // the next read.
    EXPECT_EQ(tail.read().text, "ee caf");
    write("\xA9\n");
    EXPECT_EQ(tail.read().text, QString::fromUtf8("\xC3\xA9\n"));
}

TEST_F(FileTailTest, AFileCutShortReplacedOrGrownTooMuchIsReadFromItsEndAgain) {
    write("a\nb\nc\n");
    FileTail tail(path(), 2, 16);
    tail.read();

    // The file now has 2 bytes although 6 were already read.
    write("d\n", QIODevice::Truncate);
    FileTail::Chunk chunk = tail.read();
    EXPECT_TRUE(chunk.restart);
    EXPECT_EQ(chunk.text, "d\n");

    // Replaced by a longer file: its size alone would look like growth.
    write("1\n2\n3\n4\n", QIODevice::Truncate, "new.log");
    // QFile::rename() does not overwrite an existing target, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::rename(path("new.log"), path()));
    chunk = tail.read();
    EXPECT_TRUE(chunk.restart);
    EXPECT_EQ(chunk.text, "3\n4\n");

    // More appended than a first read would take.
    write("5\n6\n7\n8\n9\n10\n11\n12\n");
    // 19 bytes were appended against a limit of 16, so the read starts over from the end and keeps
    // two lines.
    chunk = tail.read();
    EXPECT_TRUE(chunk.restart);
    EXPECT_EQ(chunk.text, "11\n12\n");
}

// The daemon rotates its log by renaming it to operator.log.1 and starting a new one: every
// line shows once, in order, whether or not the new file is there when the tail looks.
TEST_F(FileTailTest, ARotatedLogIsFollowedIntoItsNewFileWithNothingLostOrTwice) {
    for (const bool newFileAtOnce : {true, false}) {
        SCOPED_TRACE(newFileAtOnce ? "new file already there" : "new file made later");
        // Empties the directory between the passes: an operator.log.1 left by the first would make
        // the rename below fail.
        ASSERT_TRUE(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
        write("one\n");
        FileTail tail(path());
        EXPECT_EQ(tail.read().text, "one\n");

        write("two\n"); // written to the old file, not read before the rename
        ASSERT_TRUE(QFile::rename(path(), path("operator.log.1")));
        QString shown;
        if (newFileAtOnce) write("three\n");
        // "two" is now in the renamed file alone, so the tail has to finish that file before it
        // moves on to the new one.
        FileTail::Chunk chunk = tail.read();
        EXPECT_FALSE(chunk.restart);
        shown += chunk.text;
        if (!newFileAtOnce) {
            // exists() speaks of the path, not of the renamed file.
            EXPECT_FALSE(tail.exists());
            write("three\n");
            chunk = tail.read();
            EXPECT_FALSE(chunk.restart);
            shown += chunk.text;
        }
        EXPECT_EQ(shown, "two\nthree\n");
        EXPECT_TRUE(tail.exists());

        write("four\n");
        chunk = tail.read();
        EXPECT_FALSE(chunk.restart);
        EXPECT_EQ(chunk.text, "four\n");
    }
}

TEST_F(FileTailTest, AMissingFileGivesNothingUntilItAppears) {
    FileTail tail(path());
    FileTail::Chunk chunk = tail.read();
    EXPECT_FALSE(tail.exists());
    EXPECT_FALSE(chunk.restart);
    EXPECT_EQ(chunk.text, "");

    write("started\n");
    chunk = tail.read();
    EXPECT_TRUE(tail.exists());
    // A file that appears for the first time is a restart, unlike the new file after a rotation.
    EXPECT_TRUE(chunk.restart);
    EXPECT_EQ(chunk.text, "started\n");
}

} // namespace
