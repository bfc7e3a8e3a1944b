// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/device_id.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace talvo {

// The identifier is SHA-256 over a fixed prefix and the machine id, written as 64 lowercase
// hexadecimal characters.
QString deviceIdentifier()
{
    QByteArray machine = QSysInfo::machineUniqueId();
    // Without a platform machine id the host name is hashed instead, so renaming the host changes
    // the identifier.
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    const QByteArray digest =
        QCryptographicHash::hash("talvo-player-device:" + machine, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

} // namespace talvo
