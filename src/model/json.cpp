// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <string_view>
#include <unordered_map>

namespace talvo {

namespace {

// RapidJSON output stream that appends straight into a QByteArray.
struct ByteArrayStream
{
    using Ch = char;
    QByteArray &out;
    void Put(char c) { out.append(c); }
    void Flush() {}
};

using Writer = rapidjson::Writer<ByteArrayStream>;

void writeText(Writer &writer, const char *key, const QString &value)
{
    writer.Key(key);
    const QByteArray utf8 = value.toUtf8();
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

void writeMedia(Writer &writer, const Media &media)
{
    writer.StartObject();
    writeText(writer, "id", media.id);
    writeText(writer, "name", media.name);
    writeText(writer, "kind", media.kind);
    writeText(writer, "group", media.group);
    writeText(writer, "image", media.image);
    if (media.url) // an absent value is left out, never written as null
        writeText(writer, "url", *media.url);
    writeText(writer, "ext", media.ext);
    if (media.season)
        writeText(writer, "season", *media.season);
    writer.EndObject();
}

void writeSource(Writer &writer, const Source &source)
{
    writer.StartObject();
    writeText(writer, "name", source.name);
    writeText(writer, "type", source.type);
    writeText(writer, "address", source.address);
    writeText(writer, "username", source.username);
    writeText(writer, "password", source.password);
    writer.EndObject();
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Repeated texts (kind, ext, group) share one QString, so a large library holds each once.
class Interner
{
public:
    const QString &operator()(std::string_view text)
    {
        auto it = m_texts.find(text);
        if (it == m_texts.end())
            it = m_texts.emplace(text, toQString(text)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string_view, QString> m_texts;
};

bool readRequired(simdjson::dom::object object, std::string_view key, QString &out)
{
    std::string_view text;
    if (object[key].get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = toQString(text);
    return true;
}

bool readRequired(simdjson::dom::object object, std::string_view key, QString &out, Interner &intern)
{
    std::string_view text;
    if (object[key].get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = intern(text);
    return true;
}

// Missing or null reads as absent; a string (the empty one too) as present; anything else fails.
bool readOptional(simdjson::dom::object object, std::string_view key, std::optional<QString> &out)
{
    simdjson::dom::element value;
    if (object[key].get(value) != simdjson::SUCCESS || value.is_null()) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = toQString(text);
    return true;
}

std::optional<Media> mediaFrom(simdjson::dom::element element, Interner &intern)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    Media media;
    if (!readRequired(object, "id", media.id) || !readRequired(object, "name", media.name) ||
        !readRequired(object, "kind", media.kind, intern) ||
        !readRequired(object, "group", media.group, intern) || !readRequired(object, "image", media.image) ||
        !readOptional(object, "url", media.url) || !readRequired(object, "ext", media.ext, intern) ||
        !readOptional(object, "season", media.season))
        return std::nullopt;
    return media;
}

std::optional<Source> sourceFrom(simdjson::dom::element element)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    Source source;
    if (!readRequired(object, "name", source.name) || !readRequired(object, "type", source.type) ||
        !readRequired(object, "address", source.address) ||
        !readRequired(object, "username", source.username) ||
        !readRequired(object, "password", source.password))
        return std::nullopt;
    return source;
}

} // namespace

QByteArray writeJson(const Media &media)
{
    QByteArray out;
    ByteArrayStream stream{out};
    Writer writer(stream);
    writeMedia(writer, media);
    return out;
}

QByteArray writeJson(const Source &source)
{
    QByteArray out;
    ByteArrayStream stream{out};
    Writer writer(stream);
    writeSource(writer, source);
    return out;
}

QByteArray writeJson(const LibrarySnapshot &snapshot)
{
    QByteArray out;
    out.reserve(64 + snapshot.items.size() * 192);
    ByteArrayStream stream{out};
    Writer writer(stream);
    writer.StartObject();
    writer.Key("source");
    writeSource(writer, snapshot.source);
    writer.Key("items");
    writer.StartArray();
    for (const Media &media : snapshot.items)
        writeMedia(writer, media);
    writer.EndArray();
    writer.EndObject();
    return out;
}

struct RecordReader::Parser
{
    simdjson::dom::parser dom;

    // `padded`: the bytes after the text may be read, so the parser needs no copy of it.
    std::optional<simdjson::dom::element> parse(QByteArrayView json, bool padded = false)
    {
        if (json.isEmpty()) // not JSON; and the parser must not be handed a null buffer
            return std::nullopt;
        simdjson::dom::element root;
        if (dom.parse(json.data(), size_t(json.size()), !padded).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        return root;
    }
};

RecordReader::RecordReader() : m_parser(std::make_unique<Parser>()) {}
RecordReader::~RecordReader() = default;

void RecordReader::releaseBuffers()
{
    m_parser = std::make_unique<Parser>();
}

std::optional<Media> RecordReader::readMedia(QByteArrayView json)
{
    auto root = m_parser->parse(json);
    if (!root)
        return std::nullopt;
    Interner intern;
    return mediaFrom(*root, intern);
}

std::optional<Source> RecordReader::readSource(QByteArrayView json)
{
    auto root = m_parser->parse(json);
    if (!root)
        return std::nullopt;
    return sourceFrom(*root);
}

std::optional<LibrarySnapshot> RecordReader::readSnapshot(const QByteArray &json)
{
    const bool padded = json.capacity() - json.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    auto root = m_parser->parse(json, padded);
    if (!root)
        return std::nullopt;
    simdjson::dom::object object;
    simdjson::dom::element sourceElement;
    simdjson::dom::array items;
    if (root->get_object().get(object) != simdjson::SUCCESS ||
        object["source"].get(sourceElement) != simdjson::SUCCESS ||
        object["items"].get_array().get(items) != simdjson::SUCCESS)
        return std::nullopt;
    auto source = sourceFrom(sourceElement);
    if (!source)
        return std::nullopt;
    LibrarySnapshot snapshot{*source, {}};
    snapshot.items.reserve(qsizetype(items.size()));
    Interner intern;
    for (simdjson::dom::element element : items) {
        auto media = mediaFrom(element, intern);
        if (!media)
            return std::nullopt; // one bad entry fails the whole snapshot
        snapshot.items.append(std::move(*media));
    }
    return snapshot;
}

} // namespace talvo
