// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/errors.h"

namespace talvo {

QString messageForCurrentException()
{
    try {
        // Rethrows the exception being handled so the catch clauses below can sort it by type.
        throw;
    } catch (const PlayerIssue &issue) {
        return issue.text();
    } catch (...) {
        // AccessDenied, JsonError and any other exception all show the generic sentence.
        return kGenericFailure;
    }
}

} // namespace talvo
