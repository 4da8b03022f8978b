/*
 * Works out the folder the process loads its assets from, ending in "/": the override if one is
 * set, otherwise a place found relative to the running executable.
 */
#include "server/asset_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_override;

// Callers append names straight to the folder, so the "/" must be there; a path that already ends
// in one stays as it is.
QString withSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}
} // namespace

namespace AssetPaths {

QString linuxAssetFolder(const QString& executablePath) {
    const QDir binDir = QFileInfo(executablePath).absoluteDir();
    // cleanPath resolves the ".." and drops a trailing slash, so withSlash comes last:
    // /opt/x/bin/ombrix gives /opt/x/share/ombrix/assets/.
    return withSlash(
        QDir::cleanPath(binDir.absoluteFilePath(QStringLiteral("../share/ombrix/assets"))));
}

QString macBundleAssetFolder(const QString& executablePath, const QString& assetFolderName) {
    // executable → Contents/MacOS → Contents → the bundle
    const QString bundle =
        QDir::cleanPath(QFileInfo(executablePath).path() + QStringLiteral("/../.."));
    return bundle + QStringLiteral("/Contents/Frameworks/App.framework/Resources/") +
           assetFolderName + QLatin1Char('/');
}

QString assetFolder() {
    if (!g_override.isEmpty()) return withSlash(g_override);
#ifdef Q_OS_MACOS
    return macBundleAssetFolder(QCoreApplication::applicationFilePath(), QStringLiteral("assets"));
#else
    return linuxAssetFolder(QCoreApplication::applicationFilePath());
#endif
}

void setOverride(const QString& folder) {
    g_override = folder;
}

} // namespace AssetPaths
