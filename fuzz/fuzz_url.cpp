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
        // What is accepted is absolute http(s) with a host, and has no user part at all (not even
        // an empty one, as in "http://:@host/").
        const QString scheme = address.scheme().toLower();
        if ((scheme != u"http" && scheme != u"https") || address.host().isEmpty() ||
            !address.userInfo().isEmpty() || address.authority().contains(u'@') || !address.isValid())
            std::abort();
    } catch (const PlayerIssue &) {
    }
    return 0;
}
