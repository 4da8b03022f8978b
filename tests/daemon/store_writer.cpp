// Records tasks in the daemon's store through the cutting file layer, for the power-cut test:
//   store_writer <database> <undo log> <progress file> <cut at call> <tasks>
// After each record that returned, its task id goes to the progress file (outside the cut).
#include "cut_vfs.h"
#include "operator_store.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

using namespace ombrix::daemon;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 6) return 2;
    CutVfs::install(argv[2], std::atoi(argv[4]));
    const int progress = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    try {
        OperatorStore store(QFile::decodeName(argv[1]));
        for (int i = 0; i < std::atoi(argv[5]); ++i) {
            ProcessedTask task;
            task.operatorAddress = QStringLiteral("tb1pmain");
            task.taskId = QStringLiteral("task-%1").arg(i);
            task.amount = 100000 + i;
            task.fee = 1000;
            task.txHash = QString(64, QLatin1Char('b'));
            task.createdAt = QDateTime::currentDateTimeUtc();
            task.startedAt = task.createdAt;
            task.completedAt = task.createdAt;
            task.day = QDate(2024, 3, 5);
            store.markCompleting(task);
            store.record(task);
            const QByteArray line = task.taskId.toUtf8() + '\n';
            if (::write(progress, line.constData(), size_t(line.size())) != line.size()) return 4;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
