#pragma once

#include <QString>

// Where the application's assets (images, fonts, the bundled daemon) live.
namespace AssetPaths {

// Linux: <prefix>/bin/ombrix → <prefix>/share/ombrix/assets/ (the build tree mirrors it).
QString linuxAssetFolder(const QString& executablePath);
// macOS: three levels up from the executable is the bundle; the assets sit in its framework.
QString macBundleAssetFolder(const QString& executablePath, const QString& assetFolderName);
// The folder for this process (with a trailing "/"), or the override when one is set.
QString assetFolder();
// Tests point the application at a fixture folder; an empty text removes the override.
void setOverride(const QString& folder);

} // namespace AssetPaths
