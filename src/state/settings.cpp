// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/settings.h"

#include <QStandardPaths>

namespace talvo {

// The TALVO_ macros are fixed by the build; writableLocation returns an empty string when no cache
// folder can be determined.
Settings Settings::fromBuild()
{
    return Settings{
        .keychainService = QStringLiteral(TALVO_KEYCHAIN_SERVICE),
        .portalBase = QUrl(QStringLiteral(TALVO_PORTAL_BASE)),
        .portalToken = QStringLiteral(TALVO_PORTAL_TOKEN),
        .cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
    };
}

} // namespace talvo
