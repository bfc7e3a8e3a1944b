// SPDX-License-Identifier: GPL-3.0-or-later
// The portal's account reply over arbitrary bytes.
#include "catalogue/catalogue.h"
#include "fuzz_input.h"
#include "model/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    // Refusals through PlayerIssue or JsonError are accepted; any account that is returned must
    // have the type "m3u" or "xtream".
    try {
        const QList<ManagedMediaAccount> accounts = parseManagedAccounts(fuzz::bytes(data, size));
        for (const ManagedMediaAccount &account : accounts) {
            if (account.source.type != u"m3u" && account.source.type != u"xtream")
                std::abort();
        }
    } catch (const PlayerIssue &) {
    } catch (const JsonError &) {
    }
    return 0;
}
