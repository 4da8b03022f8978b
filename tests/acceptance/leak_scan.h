#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Looks for secrets in what a run left behind: streams held in memory and every file under
// a folder. Each stream and each file is one place.
class LeakScan {
public:
    struct Secret {
        QString name; // what it is, never its value
        QByteArray value;
    };
    explicit LeakScan(QList<Secret> secrets) : m_secrets(std::move(secrets)) {}

    void scanText(const QString& place, const QByteArray& bytes);
    // Every file below the folder, hidden ones included; symbolic links are not followed.
    void scanFolder(const QString& place, const QString& folder);

    int places() const { return m_places; }
    qint64 bytes() const { return m_bytes; }
    // "<place>: <secret name>" for every secret found.
    const QStringList& findings() const { return m_findings; }

private:
    QList<Secret> m_secrets;
    int m_places = 0;
    qint64 m_bytes = 0;
    QStringList m_findings;
};
