#include "platform/file_tail.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A daemon log of about 100 MB, made once.
const QString& hundredMegabyteLog() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("operator.log"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) std::abort();
        QByteArray block;
        for (int i = 0; i < 10000; ++i)
            block += "2026-12-15T14:02:11.482Z info operator.http: /operator/processing_stats ok, "
                     "request " +
                     QByteArray::number(i).rightJustified(8, '0') + '\n';
        while (out.size() < 100LL * 1024 * 1024)
            out.write(block);
        return file;
    }();
    return path;
}

// What the log window does when it opens: the last 10,000 lines, read from the end.
void OpenTail(benchmark::State& state) {
    const QString path = hundredMegabyteLog();
    for (auto _ : state) {
        FileTail tail(path);
        benchmark::DoNotOptimize(tail.read());
    }
}
BENCHMARK(OpenTail)->Unit(benchmark::kMillisecond);

// What it avoids: the whole file read and decoded.
void ReadWhole(benchmark::State& state) {
    const QString path = hundredMegabyteLog();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(QString::fromUtf8(file.readAll()));
    }
}
BENCHMARK(ReadWhole)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
