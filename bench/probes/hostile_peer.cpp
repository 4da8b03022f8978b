// A peer that answers every request with a 200 MB reply, written as fast as the client reads
// it. scripts/bench points the probe's bridge at it to measure what such a reply costs.
#include "raw_http_server.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RawHttpServer peer;
    peer.stream(200'000'000, false);
    std::printf("HOSTILE LISTENING %u\n", unsigned(peer.port()));
    std::fflush(stdout);
    return app.exec();
}
