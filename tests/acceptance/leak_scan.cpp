/*
 * Searches byte buffers for exact copies of the secrets' values, with files read whole and passed
 * through the same text scan.
 */
#include "leak_scan.h"

#include <QDirIterator>
#include <QFile>

void LeakScan::scanText(const QString& place, const QByteArray& bytes) {
    ++m_places;
    m_bytes += bytes.size();
    // An empty value is skipped because it would match in every place.
    for (const Secret& secret : m_secrets)
        if (!secret.value.isEmpty() && bytes.contains(secret.value))
            m_findings << place + QStringLiteral(": ") + secret.name;
}

void LeakScan::scanFolder(const QString& place, const QString& folder) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file becomes a finding, so a caller expecting none fails; it adds nothing
        // to the place count.
        if (!file.open(QIODevice::ReadOnly)) {
            m_findings << place + QStringLiteral(": unreadable file ") + path;
            continue;
        }
        scanText(place + QLatin1Char('/') + QDir(folder).relativeFilePath(path), file.readAll());
    }
}
