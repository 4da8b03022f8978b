// One application per user: a second start shows the first one's window and ends, touching
// nothing of it; a start with another runtime folder (another session, another test) is a first
// start of its own.
#include "main/single_instance.h"
#include "wait_until.h"

#include "scoped_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(SingleInstance, TheSocketLivesInAFolderOfTheUsersOwn) {
    QTemporaryDir root;
    const QString mine = root.filePath(QStringLiteral("mine"));
    const QString open = root.filePath(QStringLiteral("open"));
    const QString link = root.filePath(QStringLiteral("link"));
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(mine) && QDir().mkpath(open) && QDir().mkpath(home));
    ASSERT_EQ(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(mine, link));
    // Never a shared folder such as /tmp: another account could make it first.
    const QString fallback = home + QStringLiteral("/.cache/ombrix");

    struct Case {
        const char* name;
        std::optional<QString> runtime;
        QString folder;
    };
    const Case cases[] = {
        {"a runtime folder of the user's alone", mine, mine},
        {"a runtime folder others may enter", open, fallback},
        {"a runtime folder that is a link", link, fallback},
        {"no runtime folder", std::nullopt, fallback},
    };
    ScopedEnv env;
    env.set("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtime)
            env.set("XDG_RUNTIME_DIR", *c.runtime);
        else
            env.unset("XDG_RUNTIME_DIR");
        EXPECT_EQ(SingleInstance::privateFolder(), c.folder);
    }
    EXPECT_EQ(modeOf(fallback), mode_t(0700));

    // A ~/.cache that links elsewhere (a shared folder, say) is passed by: the home holds it.
    const QString linkedHome = root.filePath(QStringLiteral("linked-home"));
    ASSERT_TRUE(QDir().mkpath(linkedHome));
    ASSERT_EQ(::chmod(QFile::encodeName(linkedHome).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(open, linkedHome + QStringLiteral("/.cache")));
    env.set("HOME", linkedHome);
    env.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::privateFolder(), linkedHome + QStringLiteral("/.ombrix"));
    EXPECT_FALSE(QFileInfo::exists(open + QStringLiteral("/ombrix")));
}

// Another account that made /tmp/ombrix-<uid> first switched the guard off: both starts ran
// side by side, and the second ended the first one's daemon.
TEST(SingleInstance, AnotherAccountsFolderInTmpDoesNotSwitchTheGuardOff) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another account";
    const QByteArray decoy = "/tmp/ombrix-" + QByteArray::number(::geteuid());
    struct stat before {};
    const bool existed = ::lstat(decoy.constData(), &before) == 0;
    ASSERT_TRUE(existed || ::mkdir(decoy.constData(), 0755) == 0);
    ASSERT_EQ(::lchown(decoy.constData(), 65534, 65534), 0);
    const auto restore = qScopeGuard([&] {
        if (existed)
            ::lchown(decoy.constData(), before.st_uid, before.st_gid);
        else
            ::rmdir(decoy.constData());
    });
    QTemporaryDir home;
    ScopedEnv env;
    env.set("HOME", home.path());
    env.unset("XDG_RUNTIME_DIR");

    SingleInstance first;
    EXPECT_TRUE(first.claim());
    SingleInstance second;
    EXPECT_FALSE(second.claim()) << "both starts would run side by side";
    EXPECT_EQ(SingleInstance::privateFolder(), home.path() + QStringLiteral("/.cache/ombrix"));
}

class AppProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"home", "run", "other-run", "config", "data", "cache"}) {
            ASSERT_TRUE(QDir().mkpath(root.filePath(QLatin1String(folder))));
            ::chmod(QFile::encodeName(root.filePath(QLatin1String(folder))).constData(), 0700);
        }
    }
    void TearDown() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    QString home() const { return root.filePath(QStringLiteral("home")); }

    // The application with its own home and runtime folder, offscreen, without a session bus:
    // its start stops on the welcome screen, which cannot read a stored session.
    QProcess* start(const QString& runtime,
                    const QString& program = QStringLiteral(OMBRIX_TEST_APP_BINARY)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        processes.push_back(std::make_unique<QProcess>());
        QProcess* process = processes.back().get();
        process->setProcessEnvironment(env);
        process->start(program, QStringList());
        return process;
    }

    static bool listening(const QString& runtime) {
        return QFile::exists(runtime + QStringLiteral("/ombrix.socket"));
    }

    QTemporaryDir root;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(AppProcess, ASecondStartShowsTheFirstAndEndsTouchingNothing) {
    const QString runtime = root.filePath(QStringLiteral("run"));
    QProcess* first = start(runtime);
    ASSERT_TRUE(waitUntil([&] { return listening(runtime); }))
        << first->readAllStandardError().constData();
    // The first start's daemon, as its kill would see it.
    processes.push_back(std::make_unique<QProcess>());
    QProcess* daemon = processes.back().get();
    daemon->start(
        QStringLiteral("/bin/bash"),
        {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep 600"),
         home() + QStringLiteral("/operator_for_mac/ombrix-") + QStringLiteral("operator")});
    ASSERT_TRUE(daemon->waitForStarted());

    QProcess* second = start(runtime);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();

    QByteArray firstSaid;
    EXPECT_TRUE(waitUntil(
        [&] {
            firstSaid += first->readAllStandardError();
            return firstSaid.contains("a second start brought the window to the front");
        },
        5000))
        << firstSaid.constData();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(daemon->state(), QProcess::Running)
        << "the second start ended the first one's daemon";
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/operator_for_mac/run.sh")))
        << "the second start installed the daemon";

    // Another runtime folder is another session: that start is a first one of its own.
    const QString other = root.filePath(QStringLiteral("other-run"));
    QProcess* elsewhere = start(other);
    EXPECT_TRUE(waitUntil([&] { return listening(other); }));
    EXPECT_EQ(elsewhere->state(), QProcess::Running);
}

// The executable alone, without the application library beside it: the window stays and says
// why, rather than showing the logo for ever or ending without a word.
TEST_F(AppProcess, WithoutItsLibraryTheWindowSaysWhy) {
    const QString bin = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/ombrix");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OMBRIX_TEST_APP_BINARY), program));
    const QString runtime = root.filePath(QStringLiteral("run"));
    QProcess* app = start(runtime, program);
    QByteArray said;
    EXPECT_TRUE(waitUntil([&] {
        said += app->readAllStandardError();
        return said.contains("the application library did not load");
    })) << said.constData();
    EXPECT_EQ(app->state(), QProcess::Running);
}

} // namespace
