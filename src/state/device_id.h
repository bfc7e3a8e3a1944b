// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace talvo {

// This installation's device identifier: 64 lowercase hexadecimal characters, the same at every
// start. SHA-256 over the machine id and an app-specific salt, so the raw machine id never leaves.
QString deviceIdentifier();

} // namespace talvo
