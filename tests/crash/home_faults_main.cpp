// The full and read-only home: scripts/home-faults runs it in a private mount namespace, the
// home on a tmpfs of its own, under Xvfb with a private keyring and the daemon lock.
//   home_faults_run --mount DIR --folder DIR
#include "home_faults.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption mount(QStringLiteral("mount"), QStringLiteral("the home's tmpfs"),
                                   QStringLiteral("dir"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("where the devnet's files go"),
                                    QStringLiteral("dir"));
    parser.addOptions({mount, folder});
    parser.process(application);
    if (!parser.isSet(mount) || !parser.isSet(folder)) {
        std::fprintf(stderr, "usage: home_faults_run --mount DIR --folder DIR\n");
        return 2;
    }
    HomeFaults::Options options{QDir(parser.value(mount)).absolutePath(),
                                QDir(parser.value(folder)).absolutePath()};
    return HomeFaults(options).run() == 0 ? 0 : 1;
}
