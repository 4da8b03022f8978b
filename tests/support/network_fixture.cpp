#include "network_fixture.h"

#include "network/http/http_util.h"

#include <QCoreApplication>
#include <QTcpServer>

void NetworkFixture::SetUp() {
    CoreFixture::SetUp();
    HttpUtil::resetForTests();
}

void NetworkFixture::TearDown() {
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    m_saved.clear();
    HttpUtil::resetForTests();
    CoreFixture::TearDown();
}

void NetworkFixture::setEnv(const char* name, const QByteArray& value) {
    if (!m_saved.contains(name))
        m_saved.insert(name, qEnvironmentVariableIsSet(name)
                                 ? std::optional<QByteArray>(qgetenv(name))
                                 : std::nullopt);
    qputenv(name, value);
}

void NetworkFixture::useBridge(const QUrl& url) {
    setEnv("OMBRIX_BRIDGE_URL", url.toString().toUtf8());
    setEnv("OMBRIX_BRIDGE_TOKEN", token);
    HttpUtil::resetForTests();
}

quint16 NetworkFixture::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void NetworkFixture::settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}
