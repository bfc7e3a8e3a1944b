// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON forms of the records: the payload of the sealed library file and of the saved
// account. Writing is compact; reading is strict (a wrong type anywhere fails the whole read).
#pragma once

#include "model/records.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

namespace talvo {

QByteArray writeJson(const Media &media);
QByteArray writeJson(const Source &source);
QByteArray writeJson(const LibrarySnapshot &snapshot);

// Reads the records' JSON forms. Holds its parser buffers, so one reader reused for several
// reads allocates once.
class RecordReader
{
public:
    RecordReader();
    ~RecordReader();
    RecordReader(const RecordReader &) = delete;
    RecordReader &operator=(const RecordReader &) = delete;

    std::optional<Media> readMedia(QByteArrayView json);
    std::optional<Source> readSource(QByteArrayView json);
    // A text whose array has SIMDJSON_PADDING (64) spare bytes of capacity is read in place.
    std::optional<LibrarySnapshot> readSnapshot(const QByteArray &json);
    // Gives back the parser's buffers, which grow to the size of the largest text read.
    void releaseBuffers();

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

} // namespace talvo
