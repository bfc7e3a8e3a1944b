// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON forms of the records: reading arbitrary text, and writing back what was read.
#include "fuzz_input.h"
#include "model/json.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace talvo;
    const QByteArrayView input = fuzz::bytes(data, size);
    RecordReader reader;

    if (const auto media = reader.readMedia(input)) {
        const QByteArray again = writeJson(*media);
        const auto reread = reader.readMedia(again);
        if (!reread || writeJson(*reread) != again)
            std::abort(); // what is written reads back the same
    }
    if (const auto source = reader.readSource(input)) {
        const QByteArray again = writeJson(*source);
        const auto reread = reader.readSource(again);
        if (!reread || writeJson(*reread) != again)
            std::abort();
    }
    // Once unpadded (the reader copies), once with spare capacity (read in place).
    QByteArray padded;
    padded.reserve(qsizetype(size) + 64);
    padded.append(input);
    if (const auto snapshot = reader.readSnapshot(padded)) {
        const QByteArray again = writeJson(*snapshot);
        const auto reread = reader.readSnapshot(again);
        if (!reread || writeJson(*reread) != again)
            std::abort();
    }
    (void)reader.readSnapshot(input.toByteArray());
    return 0;
}
