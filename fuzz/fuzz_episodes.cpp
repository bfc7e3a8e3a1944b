// SPDX-License-Identifier: GPL-3.0-or-later
// The get_series_info reader over arbitrary bytes.
#include "catalogue/xtream.h"
#include "fuzz_input.h"
#include "model/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    // A fixed parent series, which episodes() reads alongside the body.
    Media series;
    series.id = QStringLiteral("77");
    series.name = QStringLiteral("Show");
    series.kind = QStringLiteral("series");
    series.group = QStringLiteral("Drama");
    series.image = QStringLiteral("http://c/s.jpg");
    xtream::ReplyReader reader;
    // PlayerIssue and JsonError are the expected refusals, and any other exception reaches the
    // fuzzer; each episode returned must have the kind "episode".
    try {
        const MediaList episodes = reader.episodes(fuzz::body(fuzz::bytes(data, size)), series);
        for (const Media &episode : episodes) {
            if (episode.kind != u"episode") // (an "id" of "" is an id: such an episode is kept)
                std::abort();
        }
    } catch (const PlayerIssue &) {
    } catch (const JsonError &) {
    }
    // At most the first 64 input bytes are used as a season key, and the result is discarded.
    const std::string_view key(reinterpret_cast<const char *>(data), std::min<size_t>(size, 64));
    (void)xtream::seasonOrder(key);
    return 0;
}
