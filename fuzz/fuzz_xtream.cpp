// SPDX-License-Identifier: GPL-3.0-or-later
// The Xtream readers: the account check, the category list and the entry list. The first line
// of the input is the category reply, the rest the entry list (and the account check reply).
#include "catalogue/xtream.h"
#include "fuzz_input.h"
#include "model/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    const fuzz::Split parts = fuzz::splitFirstLine(fuzz::bytes(data, size));
    static const QString kinds[] = {QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series")};
    const QString &kind = kinds[size % 3];

    xtream::ReplyReader reader;
    try {
        (void)reader.accountIsActive(fuzz::body(parts.rest));
    } catch (const JsonError &) {
    }
    xtream::CategoryMap categories;
    try {
        categories = reader.categories(fuzz::body(parts.first));
    } catch (const JsonError &) {
    }
    MediaList out;
    Media earlier;
    earlier.id = QStringLiteral("kept");
    out.append(earlier);
    try {
        reader.appendEntries(fuzz::body(parts.rest), kind, categories, out);
    } catch (const PlayerIssue &) {
        if (out.size() != 1) // a refused list leaves the earlier entries as they were
            std::abort();
    } catch (const JsonError &) {
        if (out.size() != 1)
            std::abort();
    }
    for (const Media &media : out) {
        if (media.group.isEmpty() && media.id != u"kept")
            std::abort(); // every entry has a category name, "Other" at least
    }
    return 0;
}
