// SPDX-License-Identifier: GPL-3.0-or-later
// The pure readers of player_api.php replies. They do no I/O and may run on any thread; the
// loader runs them on a worker while the window goes on drawing.
#pragma once

#include "model/records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace talvo::xtream {

struct TextHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Category id (its value text, UTF-8) -> category name, for one section of the catalogue.
using CategoryMap = std::unordered_map<std::string, QString, TextHash, std::equal_to<>>;

// Reads replies one after another with parsers whose buffers are kept between replies. Every
// reply is taken by value and released as soon as it has been read. The small replies (account,
// categories, episodes) are parsed into a tree; an entry list, the large one, is read in one
// pass straight from its body, so that reading it costs little memory beside the body and the
// entries. A body that is not JSON, anywhere, throws JsonError.
class ReplyReader
{
public:
    ReplyReader();
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;

    // The account check: an object whose "user_info" object has "auth" 1 and "status" active
    // (in any letter case).
    bool accountIsActive(QByteArray body);
    // A category list; anything but an array of objects gives an empty map.
    CategoryMap categories(QByteArray body);
    // Appends the entries of an entry list as `kind`. Throws PlayerIssue when the reply is not
    // an array of objects (then `out` is left as it was).
    void appendEntries(QByteArray body, const QString &kind, const CategoryMap &categories, MediaList &out);
    // The episodes of a get_series_info reply, season by season in ascending numeric order.
    // Throws PlayerIssue when the reply has no structured "episodes".
    MediaList episodes(QByteArray body, const Media &series);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

// The value text of one JSON value given as JSON text (throws JsonError when it is not JSON).
QString valueTextOfJson(QByteArrayView json);

// The numeric value a season key sorts by: a whole decimal number with an optional sign that
// fits 64 bits, otherwise 0.
qint64 seasonOrder(std::string_view key);

} // namespace talvo::xtream
