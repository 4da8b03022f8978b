// The start-up walk against the real assets: the set-up script installs the daemon into a
// clean HOME, then OpenHome starts it through its run script and hands it the keys.
#include "file_mode.h"
#include "integration_fixture.h"

#include "await_task.h"
#include "common/common_info_helper.h"
#include "common/open_home.h"
#include "common/result_map.h"
#include "network/apis/operator_api_service.h"
#include "server/binary_server.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace integration;

namespace {

// A missing or unreadable file gives the same empty array as an empty one, so two failed reads
// compare equal.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the table names sorted, so the result can be compared with an alphabetical list whatever
// order the driver reports. A database that cannot be opened gives an empty list, which fails the
// comparison with the schema.
QStringList tablesOf(const QString& databasePath) {
    QStringList tables;
    {
        // The handle lives only in this inner block. removeDatabase() needs every QSqlDatabase
        // object on the connection to be gone, otherwise Qt warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("integration-inspect"));
        db.setDatabaseName(databasePath);
        // Read-only mode keeps SQLite from creating a missing file, so the check cannot bring
        // about the database it looks for. The option only takes effect when set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) tables = db.tables();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("integration-inspect"));
    tables.sort();
    return tables;
}

} // namespace

TEST_F(IntegrationTest, SetUpInstallsTheDaemonIntoACleanHomeAndMayRunAgain) {
    const QVariantMap first = awaitTask(BinaryServer::instance().runScript());
    // The whole map is compared, so an extra entry beside the status fails the test too.
    EXPECT_EQ(first, (QVariantMap{{QStringLiteral("status"), true}}));
    EXPECT_TRUE(toasts.events.isEmpty()) << toasts.events.join(QLatin1Char('|')).toStdString();

    const QString dir = installedFolder();
    EXPECT_TRUE(QFileInfo(dir + QLatin1Char('/') + daemonFileName()).isExecutable());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/run.sh")).isFile());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/.logs/virad-operator")).isDir());
    const QString privateKey = dir + QStringLiteral("/keys/rsa_private.pem");
    EXPECT_EQ(fileMode(privateKey), mode_t(0600));
    const QByteArray key = readFile(privateKey);
    // This also guards the comparison after the second run: without it, two empty reads would pass
    // as an unchanged key.
    EXPECT_TRUE(key.startsWith("-----BEGIN")) << "no PEM private key";
    const QStringList schema{QStringLiteral("completing_tasks"), QStringLiteral("daily_summary"),
                             QStringLiteral("processed_tasks"), QStringLiteral("schema_version")};
    const QString database = dir + QStringLiteral("/data/operator.db");
    EXPECT_EQ(tablesOf(database), schema);

    // Every launch installs again: the copy and migration repeat, the key pair stays.
    const QVariantMap second = awaitTask(BinaryServer::instance().runScript());
    EXPECT_EQ(second, (QVariantMap{{QStringLiteral("status"), true}}));
    EXPECT_EQ(readFile(privateKey), key);
    EXPECT_EQ(fileMode(privateKey), mode_t(0600));
    EXPECT_EQ(tablesOf(database), schema);
    EXPECT_TRUE(toasts.events.isEmpty()) << toasts.events.join(QLatin1Char('|')).toStdString();
}

TEST_F(IntegrationTest, OpenHomeStartsTheInstalledDaemonAndHandsItTheKeys) {
    ASSERT_NO_FATAL_FAILURE(startDevnet());
    ASSERT_EQ(awaitTask(BinaryServer::instance().runScript()).value(QStringLiteral("status")),
              QVariant(true));
    deriveSessionKeys();
    const CommonInfoHelper& session = CommonInfoHelper::instance();

    // Empty means the callback has not run, which is different from having been told false. The
    // callback shares ownership, so a late call stays valid even when a failed assertion has
    // already left the test.
    auto told = std::make_shared<std::optional<bool>>();
    OpenHome::openHome([told](bool opened) { *told = opened; });
    EXPECT_EQ(toasts.events, QStringList{QStringLiteral("loading:Open Operator....")});
    // Real time passes here while virtual time stands still, so a process started too early would
    // have a chance to show up.
    settle(100);
    EXPECT_TRUE(homeProcesses().isEmpty()) << "the daemon started before the first delay";

    // Crosses the first delay only. The port must accept before time moves on, because the next
    // advance starts the hand-over, which needs a listening daemon.
    scheduler.advance(2000);
    ASSERT_TRUE(waitUntil([this] { return portAccepts(operatorPort); }))
        << "the run script did not bring the daemon up";
    // An open port does not tell who listens on it; the command line does.
    EXPECT_FALSE(processesMatching({installedFolder(), daemonFileName()}).isEmpty())
        << "the daemon on the port is not the installed one";
    // The mask keeps the group and other bits: 0700 & 0077 is 0 and passes, 0755 & 0077 is 0055
    // and fails.
    for (const QString& logs :
         {installedFolder() + "/.logs", installedFolder() + "/.logs/virad-operator"})
        EXPECT_EQ(fileMode(logs) & 0077, mode_t(0))
            << "log folder open to others: " << logs.toStdString();

    // Up, but the keys come only after the second delay: statistics are still refused.
    const QVariantMap beforeKeys = awaitTask(OperatorApiService().getEarnings());
    EXPECT_TRUE(isFailure(beforeKeys));
    ASSERT_FALSE(toasts.errors().isEmpty());
    EXPECT_TRUE(toasts.errors().last().endsWith(QStringLiteral(" - code (2001)")))
        << toasts.errors().last().toStdString();
    EXPECT_FALSE(told->has_value());
    // Drops what the refused call left behind, so the exact comparison below sees only the events
    // of the hand-over.
    toasts.events.clear();

    // Crosses the second delay. The key exchange itself runs against the real daemon, hence the
    // wait in real time.
    scheduler.advance(5000);
    ASSERT_TRUE(waitUntil([told] { return told->has_value(); }, 10000));
    EXPECT_TRUE(told->value());
    EXPECT_EQ(toasts.events, QStringList{QStringLiteral("dismiss:")});
    ASSERT_EQ(navigator.entries.size(), 1u);
    EXPECT_EQ(navigator.entries[0].op, QStringLiteral("replaceAll"));
    EXPECT_EQ(navigator.entries[0].route, QStringLiteral("Home"));
    // An invalid QVariant also converts to false, so the type check is what proves that a bool was
    // passed.
    EXPECT_EQ(navigator.entries[0].argument.metaType().id(), QMetaType::Bool);
    EXPECT_FALSE(navigator.entries[0].argument.toBool());

    // The daemon holds the keys now.
    const QVariantMap stats = awaitTask(OperatorApiService().getProcessingStats());
    EXPECT_FALSE(isFailure(stats)) << describe(stats);
    EXPECT_TRUE(stats.contains(QStringLiteral("accepting_tasks"))) << describe(stats);

    // The daemon derives from the handed-over keys the addresses the session derived.
    const QVariantMap addresses = handOverKeys();
    // The keys are handed over a second time here, because the addresses are read from the reply
    // to that call.
    EXPECT_EQ(addresses.value(QStringLiteral("main_address")).toString(), session.mainAddress);
    EXPECT_EQ(addresses.value(QStringLiteral("pegin_address")).toString(), session.depositAddress);
    EXPECT_EQ(addresses.value(QStringLiteral("pegout_address")).toString(),
              session.withdrawAddress);
}
