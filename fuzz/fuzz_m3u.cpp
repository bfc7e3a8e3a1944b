// SPDX-License-Identifier: GPL-3.0-or-later
// The M3U reader over arbitrary text. The first line of the input is the playlist's address,
// the rest is the playlist (decoded from UTF-8 as the loader does).
#include "catalogue/catalogue.h"
#include "catalogue/m3u_reader.h"
#include "fuzz_input.h"
#include "model/errors.h"

#include <QUrl>

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    const fuzz::Split parts = fuzz::splitFirstLine(fuzz::bytes(data, size));
    const QUrl base(QString::fromUtf8(parts.first));
    const QString text = QString::fromUtf8(parts.rest);
    try {
        const MediaList items = Catalogue::m3u(text, base);
        // The loader only ever passes an address Transport::url accepted.
        const bool webBase = base.isValid() && (base.scheme() == u"http" || base.scheme() == u"https");
        for (const Media &media : items) {
            // Every entry the reader keeps has an http(s) address. (Only the scheme is checked
            // here: a host-less "https:/path" line is kept, and refused by Transport::url before
            // playback.)
            if (webBase && media.url && !media.url->startsWith(u"http:") && !media.url->startsWith(u"https:"))
                std::abort();
        }
    } catch (const PlayerIssue &) {
    }

    // The fast attribute scan must agree with the regular expression wherever it decides.
    const QStringView line(text);
    const QStringView head = line.first(std::min<qsizetype>(line.size(), 4096));
    if (const auto scanned = m3u::attributesByScan(head); scanned && !(*scanned == m3u::attributesByPattern(head)))
        std::abort();
    return 0;
}
