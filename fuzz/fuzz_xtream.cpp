// SPDX-License-Identifier: GPL-3.0-or-later
// The Xtream readers: the account check, the category list and the entry list. The first line
// of the input is the category reply, the rest the entry list (and the account check reply).
//
// The entry list is read in one streaming pass. Here it is also read the plain way, as a whole
// tree, straight from the mapping rules; both readings must agree on every input: the same
// entries, or the same kind of refusal.
#include "catalogue/reply_json.h"
#include "catalogue/xtream.h"
#include "fuzz_input.h"
#include "model/errors.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

using namespace talvo;
namespace dom = simdjson::dom;

enum class Outcome { Entries, NotJson, Refused };

// The entry list read from a whole tree of the reply.
Outcome referenceEntries(QByteArrayView body, const QString &kind, const xtream::CategoryMap &categories,
                         MediaList &out)
{
    dom::parser parser;
    dom::element root;
    if (body.isEmpty() || parser.parse(body.data(), size_t(body.size())).get(root))
        return Outcome::NotJson;
    dom::array list;
    if (root.get_array().get(list))
        return Outcome::Refused;
    for (const dom::element item : list) {
        if (!item.is_object())
            return Outcome::Refused;
    }
    for (const dom::element item : list) {
        std::optional<dom::element> streamId, seriesId, name, category, icon, cover, extension;
        for (const dom::key_value_pair field : dom::object(item)) {
            const std::string_view key = field.key;
            std::optional<dom::element> *slot = key == "stream_id"             ? &streamId
                                                : key == "series_id"           ? &seriesId
                                                : key == "name"                ? &name
                                                : key == "category_id"         ? &category
                                                : key == "stream_icon"         ? &icon
                                                : key == "cover"               ? &cover
                                                : key == "container_extension" ? &extension
                                                                               : nullptr;
            if (slot)
                *slot = field.value; // the last of a repeated key counts
        }
        if (!streamId && !seriesId)
            continue;
        const auto text = [](const std::optional<dom::element> &value) {
            return value && value->is_string() ? std::optional(detail::valueText(*value)) : std::nullopt;
        };
        Media media;
        media.id = detail::valueText(streamId ? *streamId : *seriesId);
        media.name = text(name).value_or(QStringLiteral("Untitled"));
        media.kind = kind;
        std::string key;
        if (category)
            detail::appendValueText(key, *category);
        const auto group = categories.find(key);
        media.group = group != categories.end() ? group->second : QStringLiteral("Other");
        media.image = icon ? text(icon).value_or(QString()) : text(cover).value_or(QString());
        media.ext = text(extension).value_or(QStringLiteral("mp4"));
        out.append(media);
    }
    return Outcome::Entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
    Outcome outcome = Outcome::Entries;
    try {
        reader.appendEntries(fuzz::body(parts.rest), kind, categories, out);
    } catch (const PlayerIssue &) {
        outcome = Outcome::Refused;
    } catch (const JsonError &) {
        outcome = Outcome::NotJson;
    }
    if (outcome != Outcome::Entries && out.size() != 1)
        std::abort(); // a refused list leaves the earlier entries as they were

    MediaList expected{earlier};
    if (referenceEntries(parts.rest, kind, categories, expected) != outcome)
        std::abort();
    const auto same = [](const Media &a, const Media &b) {
        return a.id == b.id && a.name == b.name && a.kind == b.kind && a.group == b.group && a.image == b.image &&
               a.url == b.url && a.ext == b.ext && a.season == b.season;
    };
    if (outcome == Outcome::Entries && !std::equal(out.begin(), out.end(), expected.begin(), expected.end(), same))
        std::abort();
    return 0;
}
