// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/xtream.h"

#include "catalogue/memory.h"
#include "catalogue/reply_json.h"
#include "model/errors.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace talvo::xtream {

namespace dom = simdjson::dom;

struct ReplyReader::Parser
{
    dom::parser json;
};

namespace {

struct Texts
{
    QString other = QStringLiteral("Other");
    QString untitled = QStringLiteral("Untitled");
    QString episode = QStringLiteral("Episode");
    QString episodeKind = QStringLiteral("episode");
    QString mp4 = QStringLiteral("mp4");
    QString seasonPrefix = QStringLiteral("Season ");
};

const Texts &texts()
{
    static const Texts t;
    return t;
}

// A key given twice counts once, with its last value, as in a dictionary.
std::optional<dom::element> lastField(dom::object object, std::string_view key)
{
    std::optional<dom::element> found;
    for (const dom::key_value_pair field : object) {
        if (field.key == key)
            found = field.value;
    }
    return found;
}

bool isArrayOfObjects(dom::array array)
{
    for (const dom::element item : array) {
        if (!item.is_object())
            return false;
    }
    return true;
}

std::string_view stringOf(dom::element value)
{
    return value.get_string().value_unsafe();
}

// Texts that repeat through a list (container extensions) are held once.
class Interner
{
public:
    const QString &operator()(std::string_view utf8)
    {
        if (m_last && m_lastKey == utf8)
            return *m_last;
        auto it = m_texts.find(utf8);
        if (it == m_texts.end())
            it = m_texts.emplace(std::string(utf8), detail::toQString(utf8)).first;
        m_lastKey = it->first;
        m_last = &it->second;
        return it->second;
    }

private:
    std::unordered_map<std::string, QString, TextHash, std::equal_to<>> m_texts;
    std::string_view m_lastKey;
    const QString *m_last = nullptr;
};

[[noreturn]] void invalidCatalogue()
{
    throw PlayerIssue(QStringLiteral("Invalid Provider Catalogue."));
}

[[noreturn]] void noStructuredEpisodes()
{
    throw PlayerIssue(QStringLiteral("This Source Has No Structured Episodes."));
}

} // namespace

ReplyReader::ReplyReader() : m_parser(std::make_unique<Parser>()) {}
ReplyReader::~ReplyReader() = default;

bool ReplyReader::accountIsActive(QByteArray body)
{
    const dom::element root = detail::parseReply(m_parser->json, body);
    body = QByteArray();
    dom::object top;
    dom::object user;
    if (root.get_object().get(top))
        return false;
    const std::optional<dom::element> info = lastField(top, "user_info");
    if (!info || info->get_object().get(user))
        return false;
    const std::optional<dom::element> auth = lastField(user, "auth");
    const std::optional<dom::element> status = lastField(user, "status");
    const QString authText = auth ? detail::valueText(*auth) : QString();
    const QString statusText = status ? detail::valueText(*status) : QString();
    return authText == u"1" && statusText.toLower() == u"active";
}

CategoryMap ReplyReader::categories(QByteArray body)
{
    const dom::element root = detail::parseReply(m_parser->json, body);
    body = QByteArray();
    dom::array list;
    if (root.get_array().get(list) || !isArrayOfObjects(list))
        return {};
    CategoryMap map;
    map.reserve(list.size());
    std::string id;
    for (const dom::element item : list) {
        std::optional<dom::element> idValue;
        std::optional<dom::element> nameValue;
        const dom::object category = item.get_object().value_unsafe();
        for (const dom::key_value_pair field : category) {
            if (field.key == "category_id")
                idValue = field.value;
            else if (field.key == "category_name")
                nameValue = field.value;
        }
        id.clear();
        if (idValue)
            detail::appendValueText(id, *idValue);
        if (map.find(id) != map.end())
            continue; // the first name of an id stays
        map.emplace(id, nameValue ? detail::valueText(*nameValue) : texts().other);
    }
    return map;
}

void ReplyReader::appendEntries(QByteArray body, const QString &kind, const CategoryMap &categories, MediaList &out)
{
    const dom::element root = detail::parseReply(m_parser->json, body);
    body = QByteArray();
    dom::array list;
    if (root.get_array().get(list) || !isArrayOfObjects(list))
        invalidCatalogue();

    const Texts &t = texts();
    out.reserve(out.size() + qsizetype(list.size()));
    detail::preferHugePages(out.constData(), size_t(out.capacity()) * sizeof(Media));
    Interner extensions;
    std::string categoryKey;
    for (const dom::element item : list) {
        dom::element streamId, seriesId, name, categoryId, icon, cover, extension;
        bool hasStreamId = false, hasSeriesId = false, hasName = false, hasCategory = false, hasIcon = false,
             hasCover = false, hasExtension = false;
        const dom::object entry = item.get_object().value_unsafe();
        for (const dom::key_value_pair field : entry) {
            const std::string_view key = field.key;
            switch (key.size()) {
            case 4:
                if (key == "name") {
                    name = field.value;
                    hasName = true;
                }
                break;
            case 5:
                if (key == "cover") {
                    cover = field.value;
                    hasCover = true;
                }
                break;
            case 9:
                if (key == "stream_id") {
                    streamId = field.value;
                    hasStreamId = true;
                } else if (key == "series_id") {
                    seriesId = field.value;
                    hasSeriesId = true;
                }
                break;
            case 11:
                if (key == "category_id") {
                    categoryId = field.value;
                    hasCategory = true;
                } else if (key == "stream_icon") {
                    icon = field.value;
                    hasIcon = true;
                }
                break;
            case 19:
                if (key == "container_extension") {
                    extension = field.value;
                    hasExtension = true;
                }
                break;
            default:
                break;
            }
        }
        if (!hasStreamId && !hasSeriesId)
            continue;

        Media &media = out.emplaceBack();
        media.id = detail::valueText(hasStreamId ? streamId : seriesId);
        media.name = hasName && name.is_string() ? detail::toQString(stringOf(name)) : t.untitled;
        media.kind = kind;

        std::string_view key;
        if (hasCategory && categoryId.is_string()) {
            key = stringOf(categoryId);
        } else {
            categoryKey.clear();
            if (hasCategory)
                detail::appendValueText(categoryKey, categoryId);
            key = categoryKey;
        }
        const auto group = categories.find(key);
        media.group = group != categories.end() ? group->second : t.other;

        // "cover" counts only when there is no "stream_icon" at all.
        if (hasIcon)
            media.image = icon.is_string() ? detail::toQString(stringOf(icon)) : QString();
        else if (hasCover && cover.is_string())
            media.image = detail::toQString(stringOf(cover));
        media.ext = hasExtension && extension.is_string() ? extensions(stringOf(extension)) : t.mp4;
    }
}

qint64 seasonOrder(std::string_view key)
{
    const char *begin = key.data();
    const char *const end = begin + key.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || !std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::uint64_t magnitude = 0;
    const auto [stop, error] = std::from_chars(begin, end, magnitude);
    if (error != std::errc() || stop != end)
        return 0;
    constexpr std::uint64_t largest = std::uint64_t(std::numeric_limits<qint64>::max());
    if (!negative)
        return magnitude <= largest ? qint64(magnitude) : 0;
    if (magnitude > largest + 1)
        return 0;
    return magnitude == largest + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
}

MediaList ReplyReader::episodes(QByteArray body, const Media &series)
{
    const dom::element root = detail::parseReply(m_parser->json, body);
    body = QByteArray();
    dom::object top;
    dom::object seasonMap;
    if (root.get_object().get(top))
        noStructuredEpisodes();
    const std::optional<dom::element> episodes = lastField(top, "episodes");
    if (!episodes || episodes->get_object().get(seasonMap))
        noStructuredEpisodes();

    struct Season
    {
        std::string_view key;
        dom::element episodes;
        qint64 order;
    };
    std::vector<Season> seasons;
    std::unordered_map<std::string_view, size_t> seen;
    for (const dom::key_value_pair field : seasonMap) {
        const auto [at, fresh] = seen.try_emplace(field.key, seasons.size());
        if (fresh)
            seasons.push_back({field.key, field.value, seasonOrder(field.key)});
        else
            seasons[at->second].episodes = field.value; // a repeated key keeps its last value
    }
    for (const Season &season : seasons) {
        dom::array list;
        if (season.episodes.get_array().get(list) || !isArrayOfObjects(list))
            noStructuredEpisodes();
    }
    std::stable_sort(seasons.begin(), seasons.end(),
                     [](const Season &a, const Season &b) { return a.order < b.order; });

    const Texts &t = texts();
    MediaList out;
    Interner extensions;
    for (const Season &season : seasons) {
        const QString key = detail::toQString(season.key);
        const QString group = t.seasonPrefix + key;
        const dom::array list = season.episodes.get_array().value_unsafe();
        for (const dom::element item : list) {
            std::optional<dom::element> id, title, extension;
            const dom::object episode = item.get_object().value_unsafe();
            for (const dom::key_value_pair field : episode) {
                if (field.key == "id")
                    id = field.value;
                else if (field.key == "title")
                    title = field.value;
                else if (field.key == "container_extension")
                    extension = field.value;
            }
            if (!id)
                continue;
            Media &media = out.emplaceBack();
            media.id = detail::valueText(*id);
            media.name = title && title->is_string() ? detail::toQString(stringOf(*title)) : t.episode;
            media.kind = t.episodeKind;
            media.group = group;
            media.image = series.image;
            media.ext = extension && extension->is_string() ? extensions(stringOf(*extension)) : t.mp4;
            media.season = key;
        }
    }
    return out;
}

QString valueTextOfJson(QByteArrayView json)
{
    dom::parser parser;
    return detail::valueText(detail::parseReply(parser, json, false));
}

} // namespace talvo::xtream
