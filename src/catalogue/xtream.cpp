// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/xtream.h"

#include "catalogue/reply_json.h"
#include "catalogue/transport.h"
#include "model/errors.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace talvo::xtream {

namespace dom = simdjson::dom;
namespace od = simdjson::ondemand;

struct ReplyReader::Parser
{
    dom::parser json; // small replies, read as a tree
    simdjson::ondemand::parser stream; // entry lists, read in one pass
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

namespace {

[[noreturn]] void notJson(simdjson::error_code error)
{
    throw JsonError(std::string("The reply is not JSON: ") + simdjson::error_message(error));
}

template <typename T>
T take(simdjson::simdjson_result<T> result)
{
    T value;
    if (const simdjson::error_code error = std::move(result).get(value))
        notJson(error);
    return value;
}

// The characters of a string that starts after its opening quote, when it has no escapes:
// then they are its text as they stand (the parser has already checked that the whole body is
// UTF-8 without raw control characters).
std::optional<std::string_view> plainText(const char *afterQuote)
{
    for (const char *c = afterQuote;; ++c) {
        if (*c == '"')
            return std::string_view(afterQuote, size_t(c - afterQuote));
        if (*c == '\\')
            return std::nullopt;
    }
}

// The text of a string value. Escaped strings are decoded (and checked) into the parser's
// string buffer; the others are read where they lie, so the buffer only grows by the few
// strings that need it.
std::string_view stringText(od::value value)
{
    const std::string_view token = value.raw_json_token(); // looks without moving on
    if (const std::optional<std::string_view> plain = plainText(token.data() + 1)) {
        (void)take(value.get_raw_json_string()); // moves past it
        return *plain;
    }
    return take(value.get_string());
}

// The key of a field, decoded only when it has escapes.
std::string_view keyText(od::field &field)
{
    if (const std::optional<std::string_view> plain = plainText(field.key().raw()))
        return *plain;
    return take(field.unescaped_key());
}

// Containers nest at most this deep in a reply, the whole reply counted (as the tree parser
// counts them for the small replies).
constexpr size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

void readNumber(od::value &value, std::string *text);

// Walks a value the entries do not use, so that a reply that is not JSON anywhere is refused
// like an unreadable one, whatever part of it the entries read. `depth` is the number of
// containers around the value.
void checkValue(od::value value, size_t depth)
{
    switch (take(value.type())) {
    case od::json_type::array:
        if (depth + 1 > kMaxDepth)
            notJson(simdjson::DEPTH_ERROR);
        for (auto item : take(value.get_array()))
            checkValue(take(std::move(item)), depth + 1);
        return;
    case od::json_type::object:
        if (depth + 1 > kMaxDepth)
            notJson(simdjson::DEPTH_ERROR);
        for (auto result : take(value.get_object())) {
            od::field field = take(std::move(result));
            (void)keyText(field);
            checkValue(field.value(), depth + 1);
        }
        return;
    case od::json_type::string:
        (void)stringText(value);
        return;
    case od::json_type::number:
        readNumber(value, nullptr);
        return;
    case od::json_type::boolean:
        (void)take(value.get_bool());
        return;
    case od::json_type::null:
        if (!take(value.is_null()))
            notJson(simdjson::N_ATOM_ERROR);
        return;
    }
}

// The value text of a value given as its JSON text, `depth` containers deep, read (and checked)
// by the tree parser that reads the category lists, so that an id reads the same in both. Used
// for the ids no service sends: arrays, objects and long fractions.
void appendTreeText(std::string &out, std::string_view json, size_t depth)
{
    const simdjson::padded_string copy(json);
    dom::parser tree;
    if (const simdjson::error_code error = tree.allocate(copy.size(), kMaxDepth - depth))
        notJson(error);
    detail::appendValueText(out, detail::parseReply(tree, QByteArrayView(copy.data(), qsizetype(copy.size())), true));
}

// Whether a number token surely reads as a finite number: JSON's number grammar with at most 18
// digits before any fraction or exponent, at most 19 digits in all and an exponent of at most
// two digits. `integer` tells whether it is a plain integer. Anything else is left to the tree
// parser to judge.
bool isOrdinaryNumber(std::string_view token, bool &integer)
{
    const auto digits = [&](size_t &at) {
        const size_t start = at;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9')
            ++at;
        return at - start;
    };
    size_t at = token.starts_with('-') ? 1 : 0;
    const size_t whole = digits(at);
    if (whole == 0 || whole > 18 || (whole > 1 && token[at - whole] == '0'))
        return false;
    size_t fraction = 0;
    if (at < token.size() && token[at] == '.') {
        ++at;
        fraction = digits(at);
        if (fraction == 0 || whole + fraction > 19)
            return false;
    }
    integer = fraction == 0 && at == token.size();
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        const size_t exponent = digits(at);
        if (exponent == 0 || exponent > 2)
            return false;
    }
    return at == token.size();
}

// Checks a number, appending its value text to `text` when one is given. The usual numbers are
// judged here; the rest (long or far-out fractions, integers near the 64-bit limits, anything
// malformed) by the tree parser that reads the category lists, as the streaming number reader of
// this simdjson gets some of them wrong. The value is not consumed: the walk skips it.
void readNumber(od::value &value, std::string *text)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    bool integer = false;
    if (isOrdinaryNumber(token, integer) && (!text || integer)) {
        if (text) {
            std::int64_t number = 0;
            std::from_chars(token.data(), token.data() + token.size(), number);
            detail::appendInteger(*text, number);
        }
        return;
    }
    std::string checked;
    appendTreeText(text ? *text : checked, token, 0);
}

// The value text of an entry's identifier or category, `depth` containers deep.
void appendValueText(std::string &out, od::value value, size_t depth)
{
    switch (take(value.type())) {
    case od::json_type::string:
        out.append(stringText(value));
        return;
    case od::json_type::number:
        readNumber(value, &out);
        return;
    case od::json_type::boolean:
        out.push_back(take(value.get_bool()) ? '1' : '0');
        return;
    case od::json_type::null:
        if (!take(value.is_null()))
            notJson(simdjson::N_ATOM_ERROR);
        out.append("null");
        return;
    case od::json_type::array:
        appendTreeText(out, take(take(value.get_array()).raw_json()), depth);
        return;
    case od::json_type::object:
        appendTreeText(out, take(take(value.get_object()).raw_json()), depth);
        return;
    }
}

// The fields of one entry that make its Media. A key given twice counts with its last value.
struct EntryFields
{
    std::optional<std::string> id; // value text of "stream_id", or of "series_id" when there is none
    bool idIsStream = false;
    std::optional<std::string_view> name; // set when "name" is a string
    std::optional<std::string> category;
    bool hasIcon = false;
    std::optional<std::string_view> icon; // set when "stream_icon" is a string
    std::optional<std::string_view> cover; // set when "cover" is a string
    std::optional<std::string_view> extension; // set when "container_extension" is a string
};

// An entry's fields lie inside the list and the entry.
constexpr size_t kFieldDepth = 2;

std::optional<std::string_view> stringOrNothing(od::value value)
{
    if (take(value.type()) == od::json_type::string)
        return stringText(value);
    checkValue(value, kFieldDepth);
    return std::nullopt;
}

std::string valueTextOf(od::value value)
{
    std::string text;
    appendValueText(text, value, kFieldDepth);
    return text;
}

EntryFields readEntry(od::object entry)
{
    EntryFields fields;
    for (auto result : entry) {
        od::field field = take(std::move(result));
        const std::string_view key = keyText(field);
        od::value value = field.value();
        if (key == "stream_id") {
            fields.id = valueTextOf(value);
            fields.idIsStream = true;
        } else if (key == "series_id") {
            std::string text = valueTextOf(value);
            if (!fields.idIsStream)
                fields.id = std::move(text);
        } else if (key == "name") {
            fields.name = stringOrNothing(value);
        } else if (key == "category_id") {
            fields.category = valueTextOf(value);
        } else if (key == "stream_icon") {
            fields.icon = stringOrNothing(value);
            fields.hasIcon = true;
        } else if (key == "cover") {
            fields.cover = stringOrNothing(value);
        } else if (key == "container_extension") {
            fields.extension = stringOrNothing(value);
        } else {
            checkValue(value, kFieldDepth);
        }
    }
    return fields;
}

// Appends the entries of a list. An item that is not an object makes the list unusable, but the
// rest is still read to the end: a reply that is not JSON says so first.
void readEntries(od::array &list, const QString &kind, const CategoryMap &categories, MediaList &out,
                 bool &isListOfObjects)
{
    const Texts &t = texts();
    Interner extensions;
    for (auto result : list) {
        od::value item = take(std::move(result));
        if (take(item.type()) != od::json_type::object) {
            isListOfObjects = false;
            checkValue(item, 1);
            continue;
        }
        const EntryFields fields = readEntry(take(item.get_object()));
        if (!isListOfObjects || !fields.id)
            continue;
        Media &media = out.emplaceBack();
        media.id = detail::toQString(*fields.id);
        media.name = fields.name ? detail::toQString(*fields.name) : t.untitled;
        media.kind = kind;
        const auto group = categories.find(fields.category ? std::string_view(*fields.category) : std::string_view());
        media.group = group != categories.end() ? group->second : t.other;
        // "cover" counts only when there is no "stream_icon" at all.
        if (fields.hasIcon)
            media.image = fields.icon ? detail::toQString(*fields.icon) : QString();
        else if (fields.cover)
            media.image = detail::toQString(*fields.cover);
        media.ext = fields.extension ? extensions(*fields.extension) : t.mp4;
    }
}

} // namespace

void ReplyReader::appendEntries(QByteArray body, const QString &kind, const CategoryMap &categories, MediaList &out)
{
    // The list is read in one pass straight from the body: no tree of the whole reply is built,
    // so beside the body there is only the parser's index of it and the entries themselves.
    detail::requireBody(body);
    if (!detail::hasParsePadding(body))
        body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    const qsizetype kept = out.size();
    bool isListOfObjects = false;
    try {
        od::parser &stream = m_parser->stream;
        const size_t length = size_t(body.size());
        // With headroom (up to the largest reply the transport accepts), so that a somewhat larger
        // list next reuses the index pages this one touched instead of faulting in a new index;
        // only touched pages take memory. The walk
        // enforces the nesting limit itself; the parser counts the document as one more level.
        if (stream.capacity() < length || stream.max_depth() <= kMaxDepth) {
            const size_t headroom = std::min(length + length / 2, std::max(length, size_t(Transport::kMaxBodyBytes)));
            const size_t capacity = std::min(std::max(headroom, stream.capacity()), stream.max_capacity());
            if (const simdjson::error_code error = stream.allocate(capacity, kMaxDepth + 1))
                notJson(error);
        }
        od::document document = take(stream.iterate(body.constData(), length, size_t(body.capacity())));
        if (take(document.is_scalar())) {
            // A lone string, number, boolean or null: the tree parser checks it (this simdjson's
            // streaming reader refuses a valid number followed by much white space).
            (void)detail::parseReply(m_parser->json, body);
        } else {
            if (take(document.type()) == od::json_type::array) {
                isListOfObjects = true;
                // No reserve(): QList's reserve copies every entry already there, while growing
                // by appending moves the (relocatable) entries with realloc.
                od::array list = take(document.get_array());
                readEntries(list, kind, categories, out, isListOfObjects);
            } else {
                checkValue(take(document.get_value()), 0);
            }
            if (!document.current_location().error()) // something follows the top-level value
                notJson(simdjson::TRAILING_CONTENT);
        }
    } catch (...) {
        out.resize(kept);
        throw;
    }
    if (!isListOfObjects) {
        out.resize(kept);
        invalidCatalogue();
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
