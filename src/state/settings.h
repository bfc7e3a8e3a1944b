// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

namespace talvo {

// What the app is configured with. The app fills it from its build settings; tests make their own.
struct Settings
{
    QString keychainService;
    QUrl portalBase;   // the portal's player API base, ending in "/api-player/v1/"
    QString portalToken;
    QString cacheDir;  // where the sealed library file lives

    // The values this build was configured with, and the user's cache folder.
    static Settings fromBuild();
};

} // namespace talvo
