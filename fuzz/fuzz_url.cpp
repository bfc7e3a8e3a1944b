// SPDX-License-Identifier: GPL-3.0-or-later
// Transport::url over arbitrary typed text.
#include "catalogue/transport.h"
#include "fuzz_input.h"
#include "model/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    const QString typed = QString::fromUtf8(fuzz::bytes(data, size));
    try {
        const QUrl address = Transport::url(typed);
        // What is accepted is absolute http(s) with a host, and names no user and no password.
        // (An empty user-information part, as in "http://:@host/", names neither and passes.)
        const QString scheme = address.scheme().toLower();
        if ((scheme != u"http" && scheme != u"https") || address.host().isEmpty() ||
            !address.userName().isEmpty() || !address.password().isEmpty() || !address.isValid())
            std::abort();
    } catch (const PlayerIssue &) {
    }
    return 0;
}
